import { describe, expect, it } from 'vitest';
import { append, clear, deleteById, deleteByUser } from './lists';
import type { ChatMessage } from './message';

const m = (id: string, username = 'u', deleted = false): ChatMessage => ({
  id,
  content: id,
  username,
  displayName: username,
  color: '#fff',
  badges: [],
  timestamp: new Date(0),
  deleted,
  type: 'message',
  metadata: null,
});
const ids = (list: ChatMessage[]) => list.map((x) => `${x.id}${x.deleted ? '×' : ''}`);

describe('list operations', () => {
  const base = [m('a', 'Ali'), m('b', 'veli'), m('c', 'ALI', true), m('d', 'ali')];

  const empty: ChatMessage[] = [];

  // [what, input, operation, resulting ids (× = deleted), same list object as the input]
  it.each<[string, ChatMessage[], (l: ChatMessage[]) => ChatMessage[], string[], boolean]>([
    ['append within the cap', base, (l) => append(l, [m('e')], 10), ['a', 'b', 'c×', 'd', 'e'], false],
    ['append drops the oldest beyond the cap', base, (l) => append(l, [m('e'), m('f')], 3), ['d', 'e', 'f'], false],
    ['append of nothing under the cap', base, (l) => append(l, [], 10), ['a', 'b', 'c×', 'd'], true],
    ['delete by id', base, (l) => deleteById(l, 'b'), ['a', 'b×', 'c×', 'd'], false],
    ['delete of an unknown id', base, (l) => deleteById(l, 'x'), ['a', 'b', 'c×', 'd'], true],
    ['delete of a deleted message', base, (l) => deleteById(l, 'c'), ['a', 'b', 'c×', 'd'], true],
    ['delete by user in any letter case', base, (l) => deleteByUser(l, 'aLi'), ['a×', 'b', 'c×', 'd×'], false],
    ['delete by a user without messages', base, (l) => deleteByUser(l, 'yok'), ['a', 'b', 'c×', 'd'], true],
    ['clear', base, clear, [], false],
    ['clear of the empty list', empty, clear, [], true],
  ])('%s', (_what, input, op, expected, same) => {
    const before = ids(input);
    const out = op(input);
    expect(ids(out)).toEqual(expected);
    expect(out === input).toBe(same);
    expect(ids(input)).toEqual(before); // the input list is never changed
  });
});
