import { describe, expect, it } from 'vitest';
import { errorText, timeText } from './text';

describe('timeText', () => {
  // Local times, so the table holds in any time zone.
  const at = (h: number, m: number) => new Date(2026, 0, 2, h, m, 59);
  it.each<[string, unknown, string]>([
    ['a Date', at(7, 5), '07:05'],
    ['a Date before midnight', at(23, 59), '23:59'],
    ['a Date at midnight', at(0, 0), '00:00'],
    ['epoch milliseconds', at(7, 5).getTime(), '07:05'],
    ['a date text', '2026-01-02T07:05:00', '07:05'],
    ['an invalid Date', new Date('olmaz'), ''],
    ['an unreadable text', 'olmaz', ''],
    ['an empty text', '', ''],
    ['a blank text', '  ', ''],
    ['NaN', NaN, ''],
    ['a number past the dates', 1e20, ''],
    ['nothing', undefined, ''],
    ['null', null, ''],
    ['an object', { ts: 1 }, ''],
  ])('%s', (_name, v, expected) => {
    expect(timeText(v)).toBe(expected);
  });
});

describe('errorText', () => {
  class OwnError extends Error {}
  it.each<[string, unknown, string]>([
    ['an Error', new Error('İstek başarısız (500)'), 'İstek başarısız (500)'],
    ['a subclass of Error', new OwnError('kendi'), 'kendi'],
    ['an Error without a message', new Error(), ''],
    ['a rejected text', 'Giriş yapılmamış', 'Giriş yapılmamış'],
    ['a number', 429, '429'],
    ['null', null, 'null'],
    ['nothing', undefined, 'undefined'],
    ['an object', { message: 'x' }, '[object Object]'],
  ])('%s', (_name, e, expected) => {
    expect(errorText(e)).toBe(expected);
  });
});
