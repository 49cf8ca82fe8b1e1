// The account-service client as page tests see it: the module as it is
// (records, `hataMetni`) with every service call replaced by a mock that stays
// unanswered until the test says otherwise. A test file replaces the module
// with it and sets or reads the calls on `vi.mocked(hesapServisi)`, or routes
// them all through one answering function with `servisiYonlendir`:
//
//   vi.mock('../shell/hesapServisi', async (asil) => (await import('../../test/hesapServisiSahtesi')).sahteHesapServisi(asil));
//
// What each call puts on the wire is tested once, in shell/hesapServisi.test.ts.
import { vi } from 'vitest';
import type * as HesapServisi from '../src/shell/hesapServisi';

export async function sahteHesapServisi(asil: () => Promise<unknown>): Promise<typeof HesapServisi> {
  const modul = (await asil()) as typeof HesapServisi;
  const sahte = Object.fromEntries(Object.keys(modul.hesapServisi).map((ad) => [ad, vi.fn(() => new Promise<never>(() => {}))]));
  return { ...modul, hesapServisi: sahte as unknown as typeof modul.hesapServisi };
}

type Servis = typeof HesapServisi.hesapServisi;

/** One call as the page made it: the client's function and its arguments. */
export interface ServisIstegi {
  ad: keyof Servis;
  args: unknown[];
}

/**
 * Routes every call of the (replaced) client to `cevap`, which answers it
 * with a value or a promise; a throw rejects the call with its text. The
 * calls are recorded in order in the list returned.
 */
export function servisiYonlendir(servis: Servis, cevap: (i: ServisIstegi) => unknown): ServisIstegi[] {
  const istekler: ServisIstegi[] = [];
  for (const ad of Object.keys(servis) as Array<keyof Servis>) {
    vi.mocked(servis[ad])
      .mockReset()
      .mockImplementation(((...args: unknown[]) => {
        const i = { ad, args };
        istekler.push(i);
        try {
          return Promise.resolve(cevap(i));
        } catch (e) {
          return Promise.reject(e instanceof Error ? e.message : e);
        }
      }) as never);
  }
  return istekler;
}

/** A call with its body as the text that travels, so the order of its fields counts. */
export const telde = (i: ServisIstegi) => [i.ad, ...i.args.map((a) => (typeof a === 'object' ? JSON.stringify(a) : a))];
