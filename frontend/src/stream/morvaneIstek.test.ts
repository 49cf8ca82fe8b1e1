import { beforeEach, describe, expect, it, vi } from 'vitest';
import { hataMetni, morvaneIstek } from './morvaneIstek';

const invoke = vi.hoisted(() => vi.fn());
vi.mock('../shell/api', () => ({ invoke }));

beforeEach(() => {
  invoke.mockReset();
});

describe('hataMetni', () => {
  it.each([
    ['İstek başarısız (404 Not Found)', 'İstek başarısız'],
    ['Kanal bulunamadı (404)', 'Kanal bulunamadı'],
    ['İstek başarısız (599 <unknown status code>)', 'İstek başarısız'],
    ['Yayın kapalı (409 Conflict)  ', 'Yayın kapalı'],
    ['Eşleştirme başlatılamadı(500 Internal Server Error)', 'Eşleştirme başlatılamadı'],
    // Not a status: kept whole.
    ['Oturum süresi doldu — yeniden giriş yap', 'Oturum süresi doldu — yeniden giriş yap'],
    ['Bilinmeyen ayar (sarki_onay)', 'Bilinmeyen ayar (sarki_onay)'],
    ['Kod (42)', 'Kod (42)'],
    ['Hata (404 Not Found) sonra', 'Hata (404 Not Found) sonra'],
    ['(404) başta', '(404) başta'],
    // Only the last one goes.
    ['A (404) B (500)', 'A (404) B'],
  ])('%j → %j', (girdi, beklenen) => {
    expect(hataMetni(girdi)).toBe(beklenen);
  });

  it('converts any error value to text first', () => {
    expect(hataMetni(new Error('Bağlantı hatası (502 Bad Gateway)'))).toBe('Error: Bağlantı hatası');
    expect(hataMetni(404)).toBe('404');
  });
});

describe('morvaneIstek', () => {
  it.each<[string, Parameters<typeof morvaneIstek>, Record<string, unknown>]>([
    ['path alone', ['/api/panel/report'], { yol: '/api/panel/report' }],
    ['empty method, with a body', ['/api/panel/pano', '', { a: 1 }], { yol: '/api/panel/pano', govde: '{"a":1}' }],
    ['POST with a null body', ['/api/panel/klip-isaret', 'POST', null], { yol: '/api/panel/klip-isaret', yontem: 'POST', govde: 'null' }],
    ['method without a body', ['/api/panel/klip-isaret?id=3', 'DELETE'], { yol: '/api/panel/klip-isaret?id=3', yontem: 'DELETE' }],
    ['explicit undefined body', ['/api/panel/x', 'POST', undefined], { yol: '/api/panel/x', yontem: 'POST' }],
    ['false and text bodies', ['/api/panel/x', 'POST', false], { yol: '/api/panel/x', yontem: 'POST', govde: 'false' }],
    ['a text body is JSON-quoted', ['/api/panel/x', 'POST', 'a"b'], { yol: '/api/panel/x', yontem: 'POST', govde: '"a\\"b"' }],
  ])('%s', async (_ad, args, beklenen) => {
    invoke.mockResolvedValue({ ok: true });
    await expect(morvaneIstek(...args)).resolves.toEqual({ ok: true });
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke.mock.calls[0][0]).toBe('morvane_istek');
    // Exact keys: nothing absent may travel as an undefined member.
    expect(Object.keys(invoke.mock.calls[0][1]).sort()).toEqual(Object.keys(beklenen).sort());
    expect(invoke.mock.calls[0][1]).toEqual(beklenen);
  });

  it("rejects with the back end's text unchanged", async () => {
    invoke.mockRejectedValue('Oturum süresi doldu — yeniden giriş yap');
    await expect(morvaneIstek('/api/panel/settings')).rejects.toBe('Oturum süresi doldu — yeniden giriş yap');
  });
});
