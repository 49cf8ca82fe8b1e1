import { beforeEach, describe, expect, it, vi } from 'vitest';

const api = vi.hoisted(() => ({
  isPermissionGranted: vi.fn<() => Promise<boolean>>(),
  requestPermission: vi.fn<() => Promise<string>>(),
  sendNotification: vi.fn<(o: { title: string; body?: string }) => Promise<null>>(),
  isFocused: vi.fn<() => Promise<boolean>>(),
  requestUserAttention: vi.fn<() => Promise<null>>(),
}));
vi.mock('./api', () => ({
  notification: {
    isPermissionGranted: api.isPermissionGranted,
    requestPermission: api.requestPermission,
    sendNotification: api.sendNotification,
  },
  appWindow: { isFocused: api.isFocused, requestUserAttention: api.requestUserAttention },
}));

// A recording stand-in for the Web Audio interface.
type Call = [string, ...unknown[]];
let audioLog: Call[];
let contexts: number;
class FakeAudioContext {
  state = 'suspended';
  currentTime = 10;
  destination = { name: 'out' };
  constructor() {
    contexts++;
  }
  resume() {
    audioLog.push(['resume']);
    return Promise.reject(new Error('not allowed'));
  }
  createOscillator() {
    const osc = {
      type: '',
      frequency: { setValueAtTime: (v: number, t: number) => audioLog.push(['freq', v, t]) },
      connect: () => {},
      start: (t: number) => audioLog.push(['start', t]),
      stop: (t: number) => audioLog.push(['stop', t]),
    };
    return osc;
  }
  createGain() {
    return {
      gain: {
        setValueAtTime: (v: number, t: number) => audioLog.push(['gain', v, t]),
        exponentialRampToValueAtTime: (v: number, t: number) => audioLog.push(['ramp', v, t]),
      },
      connect: (d: unknown) => audioLog.push(['to-output', d === undefined ? 'none' : 'dest']),
    };
  }
}

async function freshModule() {
  vi.resetModules();
  return import('./bildirim');
}

const round = (c: Call) => c.map((x) => (typeof x === 'number' ? Math.round(x * 1000) / 1000 : x));

describe('bildir', () => {
  beforeEach(() => {
    audioLog = [];
    contexts = 0;
    vi.stubGlobal('AudioContext', FakeAudioContext);
    for (const f of Object.values(api)) f.mockReset();
    api.isPermissionGranted.mockResolvedValue(true);
    api.requestPermission.mockResolvedValue('granted');
    api.sendNotification.mockResolvedValue(null);
    api.isFocused.mockResolvedValue(false);
    api.requestUserAttention.mockResolvedValue(null);
  });

  const cases = [
    { name: 'both off: nothing at all', settings: { bildirimSes: false, bildirimMasaustu: false }, focused: false, tones: 0, shown: false, attention: false },
    { name: 'no settings count as off', settings: undefined, focused: false, tones: 0, shown: false, attention: false },
    { name: 'sound only', settings: { bildirimSes: true, bildirimMasaustu: false }, focused: false, tones: 2, shown: false, attention: true },
    { name: 'desktop only', settings: { bildirimSes: false, bildirimMasaustu: true }, focused: false, tones: 0, shown: true, attention: true },
    { name: 'both on, window focused: no attention request', settings: { bildirimSes: true, bildirimMasaustu: true }, focused: true, tones: 2, shown: true, attention: false },
  ];
  it.each(cases)('$name', async ({ settings, focused, tones, shown, attention }) => {
    api.isFocused.mockResolvedValue(focused);
    const { bildir } = await freshModule();
    await bildir(settings, 'patlama', 'Başlık', 'Gövde');
    expect(audioLog.filter((c) => c[0] === 'start')).toHaveLength(tones);
    expect(api.sendNotification.mock.calls).toEqual(shown ? [[{ title: 'Başlık', body: 'Gövde' }]] : []);
    expect(api.requestUserAttention).toHaveBeenCalledTimes(attention ? 1 : 0);
    if (!settings?.bildirimSes && !settings?.bildirimMasaustu) expect(api.isFocused).not.toHaveBeenCalled();
  });

  it('asks for permission when not granted and shows nothing when refused; a failing shell is swallowed', async () => {
    const { masaustuBildir, bildir } = await freshModule();
    api.isPermissionGranted.mockResolvedValue(false);
    api.requestPermission.mockResolvedValue('denied');
    await expect(masaustuBildir('a', 'b')).resolves.toBe(false);
    await expect(masaustuBildir('a', 'b')).resolves.toBe(false);
    expect(api.requestPermission).toHaveBeenCalledTimes(2);
    expect(api.sendNotification).not.toHaveBeenCalled();

    api.requestPermission.mockResolvedValue('granted');
    await expect(masaustuBildir('a', 'b')).resolves.toBe(true);

    api.isPermissionGranted.mockRejectedValue('notification.is_permission_granted not allowed');
    api.isFocused.mockRejectedValue('no window');
    await expect(masaustuBildir('a', 'b')).resolves.toBe(false);
    await expect(bildir({ bildirimMasaustu: true }, 'bilgi', 'a', 'b')).resolves.toBeUndefined();
  });
});

describe('sesCal', () => {
  beforeEach(() => {
    audioLog = [];
    contexts = 0;
    vi.stubGlobal('AudioContext', FakeAudioContext);
  });

  it.each([
    ['patlama', [880, 1174]],
    ['cekilis', [660, 880]],
    ['sadik', [740]],
    ['bilgi', [740]],
  ] as const)('%s plays %j with the blip envelope', async (tur, freqs) => {
    const { sesCal } = await freshModule();
    sesCal(tur);
    const want: Call[] = [['resume']];
    freqs.forEach((f, k) => {
      const s = 10 + 0.13 * k;
      want.push(['freq', f, s], ['gain', 0.0001, s], ['ramp', 0.13, s + 0.015], ['ramp', 0.0001, s + 0.12], ['to-output', 'dest'], ['start', s], ['stop', s + 0.14]);
    });
    expect(audioLog.map(round)).toEqual(want.map(round));
  });

  it('shares one context and does nothing without an audio interface', async () => {
    const { sesCal } = await freshModule();
    sesCal();
    sesCal('patlama');
    expect(contexts).toBe(1);
    vi.stubGlobal('AudioContext', undefined);
    const fresh = await freshModule();
    audioLog = [];
    expect(() => fresh.sesCal('patlama')).not.toThrow();
    expect(audioLog).toEqual([]);
  });
});
