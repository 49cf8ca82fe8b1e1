import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

vi.mock('../shell/api', () => ({ invoke: vi.fn(() => Promise.reject('unexpected')), openUrl: vi.fn() }));
vi.mock('../shell/hesapServisi', async (asil) => (await import('../../test/hesapServisiSahtesi')).sahteHesapServisi(asil));

import { servisiYonlendir } from '../../test/hesapServisiSahtesi';
import { hesapServisi, type PanoOgesi } from '../shell/hesapServisi';
import type { AkisDegeri } from './pano';
import { WidgetCercevesi } from './WidgetCercevesi';
import { yayinModulunuSifirla } from './store/yayinSlice';

const akis: AkisDegeri = { olaylar: null, modlog: null };
const oge = (i: string, tur: string): PanoOgesi => ({ i, tur, x: 0, y: 0, w: 4, h: 4 });

beforeEach(() => {
  yayinModulunuSifirla();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

it('a widget that cannot draw what the service sent fails alone; its neighbour and the page stay', async () => {
  servisiYonlendir(hesapServisi, async ({ ad }) => {
    // A note that is an object, not a text: React cannot draw it.
    if (ad === 'klipIsaretleri') return { isaretler: [{ id: 1, saniye: 5, not_metni: { kotu: true } }] };
    throw new Error('beklenmedik istek');
  });
  await act(async () => {
    render(
      <div>
        <WidgetCercevesi oge={oge('a', 'klipler')} akis={akis} duzenleme={false} onCikar={() => {}} />
        <WidgetCercevesi oge={oge('b', 'olaylar')} akis={{ olaylar: [], modlog: null }} duzenleme={false} onCikar={() => {}} />
      </div>,
    );
  });
  expect(await screen.findByText("Bu widget'ın verisi gösterilemedi.")).toBeTruthy();
  const cerceveler = document.querySelectorAll('.ymp-widget');
  expect(cerceveler).toHaveLength(2);
  expect(cerceveler[1].textContent).not.toContain('gösterilemedi');
  expect(cerceveler[1].querySelector('.ymp-govde')?.childElementCount).toBeGreaterThan(0);
});
