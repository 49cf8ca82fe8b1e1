import { describe, expect, it } from 'vitest';
import type { BannedUser, ChatMessage } from '../platform/message';
import { append, clear, deleteById, deleteByUser } from './lists';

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

describe('a ban strikes the banned user\'s messages only', () => {
  // Real platform data: the name keeps its case while the slug is lower case
  // with "_" turned into "-".
  const sent = (id: string, username: string, extra: Partial<ChatMessage> = {}) => ({ ...m(id, username), ...extra });
  const list = [
    sent('live', '2PAC_SHAKUR', { userId: '77', slug: '2pac-shakur' }),
    sent('history', '2PAC_SHAKUR'), // history entries carry no id or slug
    sent('other', '2pac_shakur_fan', { userId: '78', slug: '2pac-shakur-fan' }),
    sent('renamed', 'old_name', { userId: '77', slug: 'old-name' }), // same account, older name
    sent('twin', '2pac-shakur', { userId: '79', slug: '2pac-shakur-2' }), // a name equal to the slug
  ];
  const ids = (l: ChatMessage[]) => l.filter((x) => x.deleted).map((x) => x.id);

  it.each<[string, BannedUser, string[]]>([
    ['id, slug and name as the platform sends them', { id: '77', slug: '2pac-shakur', username: '2PAC_SHAKUR' }, ['live', 'history', 'renamed']],
    ['slug and name, no id', { slug: '2pac-shakur', username: '2PAC_SHAKUR' }, ['live', 'history']],
    ['slug only', { slug: '2pac-shakur' }, ['live']],
    ['name only, other letter case', { username: '2pac_Shakur' }, ['live', 'history']],
    ['an id nobody has', { id: '1', slug: 'x', username: 'y' }, []],
  ])('%s', (_what, banned, struck) => {
    expect(ids(deleteByUser(list, banned))).toEqual(struck);
  });
});
