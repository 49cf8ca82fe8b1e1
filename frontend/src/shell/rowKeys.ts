// Row keys for lists whose ids come from outside (the account service, the
// platform, a bot). Such ids may repeat within one answer; React keeps one
// row per key, and rows of a repeated key are never matched again, so a list
// fed with repeats grows on the page with every answer. Each row's key is its
// id made unique within the list: the id itself the first time, then the id
// with its occurrence (`id#2`, `id#3`, …). A row whose id does not repeat keeps
// its id as its key from one answer to the next, wherever it moves.

/** An id from outside as text; nothing (undefined, null) as an empty text. */
const idText = (v: unknown) => (v === undefined || v === null ? '' : String(v));

/**
 * The keys of `items`, in order, one each, all different: the id of an item
 * (`idOf`) the first time it occurs, `id#n` for its n-th occurrence. An
 * occurrence's key that another item already has as its own id takes the
 * next free number, so no two keys of the list are ever equal.
 */
export function rowKeys<T>(items: readonly T[], idOf: (item: T) => unknown): string[] {
  const keys = new Array<string>(items.length);
  const used = new Set<string>();
  // The next occurrence number to try for an id that came before.
  let next: Map<string, number> | undefined;
  for (let i = 0; i < items.length; i++) {
    const id = idText(idOf(items[i]));
    let key = id;
    if (used.has(key)) {
      next ??= new Map();
      let n = next.get(id) ?? 2;
      while (used.has((key = `${id}#${n}`))) n++;
      next.set(id, n + 1);
    }
    used.add(key);
    keys[i] = key;
  }
  return keys;
}
