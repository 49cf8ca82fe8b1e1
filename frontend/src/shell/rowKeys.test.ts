import { describe, expect, it } from 'vitest';
import { rowKeys } from './rowKeys';

describe('rowKeys', () => {
  it.each<[string, unknown[], string[]]>([
    ['ids that do not repeat are the keys', ['a', 'b', 'c'], ['a', 'b', 'c']],
    ['a repeat takes its occurrence', ['a', 'a', 'b', 'a'], ['a', 'a#2', 'b', 'a#3']],
    ['a number and its text are one id', [7, '7', 7], ['7', '7#2', '7#3']],
    ['no id is an empty id', [undefined, null, ''], ['', '#2', '#3']],
    // An id that looks like another's occurrence still gets a key of its own.
    ['an id spelled as an occurrence, after', ['a', 'a', 'a#2'], ['a', 'a#2', 'a#2#2']],
    ['an id spelled as an occurrence, before', ['a#2', 'a', 'a'], ['a#2', 'a', 'a#3']],
    ['an empty list', [], []],
  ])('%s', (_ad, ids, keys) => {
    const out = rowKeys(ids, (v) => v);
    expect(out).toEqual(keys);
    expect(new Set(out).size).toBe(ids.length);
  });

  it('a row keeps its key when the rows around it change', () => {
    const once = rowKeys([{ id: 'x' }, { id: 'y' }, { id: 'z' }], (o) => o.id);
    const sonra = rowKeys([{ id: 'w' }, { id: 'w' }, { id: 'z' }, { id: 'x' }], (o) => o.id);
    expect([once[0], once[2]]).toEqual([sonra[3], sonra[2]]);
  });
});
