// Realtime credentials of the page: the last accepted key lives for the life
// of the page and stands in whenever the credential command fails.
import { commands, type RealtimeKey } from '../../shell/commands';
import { defaultRealtimeKey } from './kickPlatform';

export type { RealtimeKey };

/** What the page keeps of a key. */
export interface KeyRecord {
  app_key: string;
  cluster: string;
}

/** Forced key refreshes are at least this far apart. */
export const KEY_REFRESH_GAP_MS = 300_000;

/** Page-wide key state; never cleared, not even by a disconnect. */
export const keyState: { keyCache: KeyRecord | null; lastKeyRefresh: number } = {
  keyCache: null,
  lastKeyRefresh: 0,
};

const CLUSTER = /^[a-z0-9-]{2,20}$/;

/** The realtime key: cached unless `force`; never rejects. */
export async function getPusherKey(force: boolean): Promise<KeyRecord> {
  if (keyState.keyCache && !force) return keyState.keyCache;
  try {
    const reply = await commands.kickRealtimeAnahtar();
    const appKey = reply && typeof reply.app_key === 'string' ? reply.app_key : '';
    const cluster = reply && typeof reply.cluster === 'string' ? reply.cluster : '';
    if (appKey && CLUSTER.test(cluster)) {
      keyState.keyCache = { app_key: appKey, cluster };
      return keyState.keyCache;
    }
  } catch (e) {
    console.warn('Pusher anahtarı alınamadı, eldeki kullanılıyor:', e);
  }
  return keyState.keyCache ?? { ...defaultRealtimeKey };
}
