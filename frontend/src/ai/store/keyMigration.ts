// The custom AI key once lived in the settings record (`aiCustomApiKey`).
// It belongs in the keyring: moved there once, then removed from local
// storage whether the move worked or not, so no secret stays on disk.
import { commands } from '../../shell/commands';
import { defaultSettings, SETTINGS_KEY } from '../../shell/settings';

const OBSOLETE_KEY = 'aiCustomApiKey';

function storedRecordWithKey(): Record<string, unknown> | null {
  try {
    const raw = localStorage.getItem(SETTINGS_KEY);
    if (!raw) return null;
    const parsed: unknown = JSON.parse(raw);
    if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
    return Object.hasOwn(parsed, OBSOLETE_KEY) ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

function removeStoredKey(): void {
  try {
    const record = storedRecordWithKey();
    if (!record) return;
    delete record[OBSOLETE_KEY];
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(record));
  } catch {
    /* nothing more to do */
  }
}

/** Runs before the first render; resolves when the move has ended. */
export function migrateAiAnahtar(): Promise<void> {
  const record = storedRecordWithKey();
  if (!record) return Promise.resolve();
  const value = record[OBSOLETE_KEY];
  const anahtar = typeof value === 'string' ? value.trim() : '';
  if (!anahtar) {
    removeStoredKey();
    return Promise.resolve();
  }
  const stored = record.aiCustomEndpoint;
  const endpoint = typeof stored === 'string' && stored !== '' ? stored : defaultSettings.aiCustomEndpoint;
  return commands
    .aiAnahtarKaydet(anahtar, endpoint)
    .then(
      () => undefined,
      (e: unknown) => console.warn('AI anahtarı anahtarlığa taşınamadı:', e),
    )
    .then(removeStoredKey);
}
