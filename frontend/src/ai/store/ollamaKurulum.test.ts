import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// A fake bridge: commands answer from `cevaplar`, events reach the handlers
// that are listening at that moment.
const bridge = vi.hoisted(() => {
  const dinleyiciler = new Map<string, Set<(p: unknown) => void>>();
  const cagrilar: string[] = [];
  const cevaplar: Record<string, () => Promise<unknown>> = {};
  return {
    dinleyiciler,
    cagrilar,
    cevaplar,
    invoke: (cmd: string, args: Record<string, unknown> = {}) => {
      cagrilar.push(Object.keys(args).length ? `${cmd} ${JSON.stringify(args)}` : cmd);
      const f = cevaplar[cmd];
      return f ? f() : Promise.reject(`bilinmeyen komut ${cmd}`);
    },
    listen: async (event: string, handler: (p: unknown) => void) => {
      if (!dinleyiciler.has(event)) dinleyiciler.set(event, new Set());
      dinleyiciler.get(event)!.add(handler);
      return () => dinleyiciler.get(event)!.delete(handler);
    },
    yay(event: string, payload: unknown) {
      for (const h of [...(dinleyiciler.get(event) ?? [])]) h(payload);
    },
    dinleyen: (event: string) => dinleyiciler.get(event)?.size ?? 0,
  };
});
vi.mock('../../shell/api', () => ({ invoke: bridge.invoke, listen: bridge.listen }));

import { chatStore } from '../../chatStore';
import { OLLAMA_YOKLAMA_MS } from './ollamaKurulum';

const st = () => chatStore.getState();
// Every toast raised, in order (toasts close by themselves under the fake clock).
const eklenen: string[] = [];
const toastlar = () => eklenen;
const durum = () => [st().isDownloadingOllama, st().ollamaDownloadProgress, st().ollamaDownloadText] as const;

/** A promise the test settles by hand, for a command that is still running. */
function bekleyen<T>() {
  let coz!: (v: T) => void;
  let reddet!: (e: unknown) => void;
  const p = new Promise<T>((a, b) => {
    coz = a;
    reddet = b;
  });
  return { p, coz, reddet };
}
const akit = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  bridge.dinleyiciler.clear();
  bridge.cagrilar.length = 0;
  for (const k of Object.keys(bridge.cevaplar)) delete bridge.cevaplar[k];
  eklenen.length = 0;
  chatStore.setState({
    isDownloadingOllama: false,
    ollamaDownloadProgress: 0,
    ollamaDownloadText: '',
    addToast: (message, type = 'success') => {
      eklenen.push(`${type}: ${message}`);
      return eklenen.length;
    },
  });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('pullLlamaModel', () => {
  it('shows status lines and percentages while the pull runs, listening only then', async () => {
    const pull = bekleyen<null>();
    bridge.cevaplar.pull_ollama_model = () => pull.p;
    const bitis = st().pullLlamaModel();
    await akit();
    expect(durum()).toEqual([true, 0, 'Llama3 İndiriliyor...']);
    expect(bridge.dinleyen('pull_progress')).toBe(1);
    const adimlar: [unknown, ReturnType<typeof durum>][] = [
      [{ status: 'pulling manifest', completed: 0, total: 1 }, [true, 0, 'Durum: pulling manifest']],
      [{ status: 'pulling 6a0746a1ec1a', completed: 1000000, total: 4000000 }, [true, 25, 'Llama3 İndiriliyor: %25']],
      [{ status: 'pulling 6a0746a1ec1a', completed: 1, total: 8 }, [true, 13, 'Llama3 İndiriliyor: %13']],
      [{ status: 'verifying sha256 digest', completed: 0, total: 1 }, [true, 13, 'Durum: verifying sha256 digest']],
    ];
    for (const [olay, beklenen] of adimlar) {
      bridge.yay('pull_progress', olay);
      expect(durum()).toEqual(beklenen);
    }
    pull.coz(null);
    await bitis;
    expect(durum()).toEqual([false, 100, 'Durum: verifying sha256 digest']);
    expect(bridge.dinleyen('pull_progress')).toBe(0);
    expect(bridge.cagrilar).toEqual(['pull_ollama_model {"model":"llama3"}']);
    expect(toastlar()).toEqual([
      'success: Llama3 modeli çekiliyor, bu işlem internet hızınıza bağlı olarak birkaç dakika sürebilir...',
      'success: Llama3 modeli başarıyla yüklendi! Artık yapay zeka özelliklerini kullanabilirsiniz.',
    ]);
  });

  it('a failed pull (such as an error inside the stream) ends with the failure toast', async () => {
    bridge.cevaplar.pull_ollama_model = () => Promise.reject('Model çekme hatası: pull model manifest: file does not exist');
    await st().pullLlamaModel();
    expect(durum()).toEqual([false, 0, 'Llama3 İndiriliyor...']);
    expect(toastlar().at(-1)).toBe('error: Model indirme hatası: Model çekme hatası: pull model manifest: file does not exist');
    expect(bridge.dinleyen('pull_progress')).toBe(0);
  });
});

describe('startOllamaDownload', () => {
  it('pulls at once when the server already answers', async () => {
    bridge.cevaplar.check_ollama_status = () => Promise.resolve(true);
    bridge.cevaplar.pull_ollama_model = () => Promise.resolve(null);
    await st().startOllamaDownload();
    expect(bridge.cagrilar).toEqual(['check_ollama_status', 'pull_ollama_model {"model":"llama3"}']);
    expect(durum()[1]).toBe(100);
  });

  it('downloads, installs, polls every 3 s until the server answers, then pulls', async () => {
    let cevap = false;
    bridge.cevaplar.check_ollama_status = () => Promise.resolve(cevap);
    const indirme = bekleyen<string>();
    bridge.cevaplar.download_ollama = () => indirme.p;
    bridge.cevaplar.install_ollama = () => Promise.resolve(null);
    bridge.cevaplar.pull_ollama_model = () => Promise.resolve(null);

    const bitis = st().startOllamaDownload();
    await akit();
    expect(durum()).toEqual([true, 0, 'Ollama İndiriliyor...']);
    bridge.yay('download_progress', { downloaded: 10, total: 0 });
    expect(durum()).toEqual([true, 0, 'Ollama İndiriliyor...']);
    bridge.yay('download_progress', { downloaded: 100, total: 200 });
    expect(durum()).toEqual([true, 50, 'Ollama İndiriliyor: %50']);
    indirme.coz('/home/u/.local/share/com.dovra.morvane/ollama/ollama-linux-amd64.tar.zst');
    await bitis;
    expect(bridge.dinleyen('download_progress')).toBe(0);
    expect(durum()).toEqual([true, 50, 'Kurulumun bitmesi bekleniyor...']);
    expect(bridge.cagrilar).toEqual(['check_ollama_status', 'download_ollama', 'install_ollama']);

    await vi.advanceTimersByTimeAsync(OLLAMA_YOKLAMA_MS * 2);
    expect(bridge.cagrilar.filter((c) => c === 'check_ollama_status')).toHaveLength(3);
    cevap = true;
    await vi.advanceTimersByTimeAsync(OLLAMA_YOKLAMA_MS);
    await vi.advanceTimersByTimeAsync(OLLAMA_YOKLAMA_MS * 3);
    expect(bridge.cagrilar.filter((c) => c === 'check_ollama_status')).toHaveLength(4);
    expect(bridge.cagrilar.at(-1)).toBe('pull_ollama_model {"model":"llama3"}');
    expect(bridge.dinleyen('ollama_exited')).toBe(0);
    expect(toastlar()).toEqual([
      'success: Ollama indirmesi başladı...',
      'success: İndirme tamamlandı. Arşiv size özel bir klasöre kuruluyor ve Ollama sunucusu (ollama serve) başlatılıyor...',
      'success: Ollama başlatıldı! Llama3 modeli indiriliyor...',
      'success: Llama3 modeli çekiliyor, bu işlem internet hızınıza bağlı olarak birkaç dakika sürebilir...',
      'success: Llama3 modeli başarıyla yüklendi! Artık yapay zeka özelliklerini kullanabilirsiniz.',
    ]);
    expect(durum()[0]).toBe(false);
  });

  it('a server that ends without answering stops the wait with the failure toast', async () => {
    bridge.cevaplar.check_ollama_status = () => Promise.resolve(false);
    bridge.cevaplar.download_ollama = () => Promise.resolve('/x/ollama-linux-amd64.tgz');
    bridge.cevaplar.install_ollama = () => Promise.resolve(null);
    await st().startOllamaDownload();
    await vi.advanceTimersByTimeAsync(OLLAMA_YOKLAMA_MS);
    bridge.yay('ollama_exited', { code: 1, log: '/x/sunucu.log' });
    expect(durum()).toEqual([false, 0, 'Kurulumun bitmesi bekleniyor...']);
    expect(toastlar().at(-1)).toBe(
      'error: İndirme/Kurulum hatası: Ollama sunucusu yanıt vermeden kapandı (çıkış kodu 1); ayrıntılar: /x/sunucu.log',
    );
    const kontroller = bridge.cagrilar.length;
    await vi.advanceTimersByTimeAsync(OLLAMA_YOKLAMA_MS * 5);
    expect(bridge.cagrilar).toHaveLength(kontroller);
    expect(bridge.dinleyen('ollama_exited')).toBe(0);
  });

  it.each([
    ['download', 'download_ollama', 'Dosya bulunamadı: HTTP 404 Not Found', ['check_ollama_status', 'download_ollama']],
    [
      'install (wrong checksum)',
      'install_ollama',
      'Kurulum başlatılamadı: SHA-256 sağlama toplamı uyuşmuyor',
      ['check_ollama_status', 'download_ollama', 'install_ollama'],
    ],
  ])('a failed %s ends the sequence without a poll', async (_adim, komut, hata, cagrilar) => {
    bridge.cevaplar.check_ollama_status = () => Promise.reject('bağlanılamadı');
    bridge.cevaplar.download_ollama = () => Promise.resolve('/x/a.tgz');
    bridge.cevaplar.install_ollama = () => Promise.resolve(null);
    bridge.cevaplar[komut] = () => Promise.reject(hata);
    await st().startOllamaDownload();
    await vi.advanceTimersByTimeAsync(OLLAMA_YOKLAMA_MS * 3);
    expect(bridge.cagrilar).toEqual(cagrilar);
    expect(durum().slice(0, 2)).toEqual([false, 0]);
    expect(toastlar().at(-1)).toBe('error: İndirme/Kurulum hatası: ' + hata);
    expect(bridge.dinleyen('download_progress') + bridge.dinleyen('ollama_exited')).toBe(0);
  });
});
