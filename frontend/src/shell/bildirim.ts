// Notifications for events that matter while the user looks elsewhere: a
// short tone, a desktop notification and an attention request, each as the
// settings allow. Every function here swallows its errors.
import { appWindow, notification } from './api';

export type BildirimTuru = 'patlama' | 'cekilis' | 'sadik' | 'bilgi' | (string & {});

export interface BildirimAyarlari {
  bildirimSes?: boolean;
  bildirimMasaustu?: boolean;
}

type AudioCtor = typeof AudioContext;

// One context for the page's life, made at the first tone.
let sesBaglami: AudioContext | null = null;

const TON_ARASI = 0.13;
const TONLAR: Record<string, number[]> = { patlama: [880, 1174], cekilis: [660, 880] };

export function sesCal(tur: BildirimTuru = 'bilgi'): void {
  try {
    const w = window as unknown as { AudioContext?: AudioCtor; webkitAudioContext?: AudioCtor };
    const Ctor = w.AudioContext ?? w.webkitAudioContext;
    if (!Ctor) return;
    const ctx = (sesBaglami ??= new Ctor());
    if (ctx.state === 'suspended') {
      try {
        ctx.resume().catch(() => {});
      } catch {
        /* the tones are still scheduled */
      }
    }
    const t = ctx.currentTime;
    (TONLAR[tur] ?? [740]).forEach((frekans, k) => {
      const start = t + TON_ARASI * k;
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.type = 'sine';
      osc.frequency.setValueAtTime(frekans, start);
      gain.gain.setValueAtTime(0.0001, start);
      gain.gain.exponentialRampToValueAtTime(0.13, start + 0.015);
      gain.gain.exponentialRampToValueAtTime(0.0001, start + 0.12);
      osc.connect(gain);
      gain.connect(ctx.destination);
      osc.start(start);
      osc.stop(start + 0.14);
    });
  } catch {
    /* no sound */
  }
}

/** Resolves true when a desktop notification was handed to the shell. */
export async function masaustuBildir(title: string, body: string): Promise<boolean> {
  try {
    let izin = await notification.isPermissionGranted();
    if (!izin) izin = (await notification.requestPermission()) === 'granted';
    if (!izin) return false;
    await notification.sendNotification({ title, body });
    return true;
  } catch {
    return false;
  }
}

/** Asks for the user's attention when the window does not have the focus. */
export async function dikkatIste(): Promise<void> {
  try {
    if (!(await appWindow.isFocused())) await appWindow.requestUserAttention();
  } catch {
    /* nothing to do */
  }
}

export async function bildir(
  settings: BildirimAyarlari | null | undefined,
  tur: BildirimTuru,
  title: string,
  body: string,
): Promise<void> {
  const ses = settings?.bildirimSes === true;
  const masaustu = settings?.bildirimMasaustu === true;
  if (ses) sesCal(tur);
  if (masaustu) await masaustuBildir(title, body);
  if (ses || masaustu) await dikkatIste();
}
