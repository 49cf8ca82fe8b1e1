// Answers the page reads from the platform itself (the fallback channel
// lookup, the chat history) are bounded in time and in size: a stalled or
// endless answer must neither leave a button waiting for good nor fill the
// page's memory.

/** The longest answer body read from the platform. */
export const MAX_ANSWER_BYTES = 16 * 1024 * 1024;

/** The page's own channel lookup gives up after this long, body included. */
export const PAGE_LOOKUP_TIMEOUT_MS = 15_000;

export const TOO_LARGE_TEXT = 'Cevap 16 MB sınırını aşıyor';

/** The body as text, refused (and its reading cancelled) beyond `limit` bytes. */
export async function readBoundedText(res: Response, limit = MAX_ANSWER_BYTES): Promise<string> {
  const declared = Number(res.headers.get('content-length'));
  if (Number.isFinite(declared) && declared > limit) {
    await res.body?.cancel().catch(() => {});
    throw new Error(TOO_LARGE_TEXT);
  }
  if (!res.body) return res.text();
  const reader = res.body.getReader();
  const parts: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.byteLength;
    if (total > limit) {
      await reader.cancel().catch(() => {});
      throw new Error(TOO_LARGE_TEXT);
    }
    parts.push(value);
  }
  const all = new Uint8Array(total);
  let at = 0;
  for (const p of parts) {
    all.set(p, at);
    at += p.byteLength;
  }
  return new TextDecoder().decode(all);
}

/** A GET whose whole exchange (answer and body) must end within `timeoutMs`; the JSON body, bounded. */
export async function fetchJsonWithin(
  url: string,
  timeoutMs: number,
  headers?: Record<string, string>,
): Promise<{ status: number; ok: boolean; json: () => unknown }> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new Error(`zaman aşımı (${timeoutMs / 1000} sn)`)), timeoutMs);
  try {
    const res = await fetch(url, { ...(headers ? { headers } : {}), signal: controller.signal });
    if (!res.ok) {
      void res.body?.cancel().catch(() => {});
      return { status: res.status, ok: false, json: () => null };
    }
    const text = await readBoundedText(res);
    return { status: res.status, ok: true, json: () => JSON.parse(text) as unknown };
  } finally {
    clearTimeout(timer);
  }
}
