// The dialogs a message row opens (a user's profile, the timeout length).
// They are drawn by the panel, not by the row: a busy chat drops a row from
// its kept messages within seconds, and a dialog the user opened stays open,
// with what was typed into it, until the user closes it.
import { createContext, useCallback, useContext, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { chatStore, type ChatStore } from '../../chatStore';
import { errorText } from '../../shell/text';
import { durationText } from './chatUiText';
import { modIslem } from '../store/modIslem';
import { ProfileDialog } from './ProfileDialog';
import { TimeoutDialog } from './TimeoutDialog';

const toast = (mesaj: string, tur: 'success' | 'error' | 'warning' | 'info') =>
  chatStore.getState().addToast(mesaj, tur);

/** The channel moderation acts on: the active watched tab, else the main channel. */
export const modKanali = (s: ChatStore) => s.aktifIzleme || s.channelSlug;

/** Who a dialog was opened for: what it needs of the message, kept when the row goes. */
export interface DialogHedefi {
  username: string;
  slug?: string;
  color: string;
}

export type RowDialog = { tur: 'profil' | 'timeout'; hedef: DialogHedefi };

/** Opens a row's dialog; given by the panel around its list. */
export const RowDialogContext = createContext<((d: RowDialog) => void) | null>(null);

/** Bans `username` for good after the user confirms; `mesgul` follows the request. */
export async function banla(username: string, mesgul?: (v: boolean) => void) {
  const s = chatStore.getState();
  if (!s.chatroomId) return;
  if (!window.confirm(`${username} kullanıcısını kalıcı olarak banlıyorsunuz. Emin misiniz?`)) return;
  mesgul?.(true);
  try {
    await modIslem('ban', { kanal: modKanali(s), hedef: username });
    toast(`${username} banlandı`, 'warning');
  } catch (e) {
    toast(`Ban işlemi başarısız: ${errorText(e)}`, 'error');
  } finally {
    mesgul?.(false);
  }
}

function timeoutVer(username: string, saniye: number) {
  const s = chatStore.getState();
  if (!s.chatroomId) return;
  const dakika = Math.max(1, Math.round(saniye / 60));
  modIslem('timeout', { kanal: modKanali(s), hedef: username, dakika }).then(
    () => toast(`${username} ${durationText(saniye)} timeout aldı`, 'warning'),
    (e: unknown) => toast(`Timeout başarısız: ${errorText(e)}`, 'error'),
  );
}

/** Holds the open row dialog for the rows inside it and draws it over the page. */
export function RowDialogHost({ children }: { children: ReactNode }) {
  // A counter with the dialog, so each opening starts the dialog afresh.
  const [acik, setAcik] = useState<(RowDialog & { n: number }) | null>(null);
  const ac = useCallback((d: RowDialog) => setAcik((o) => ({ ...d, n: (o?.n ?? 0) + 1 })), []);
  const kapat = () => setAcik(null);

  let dialog: ReactNode = null;
  if (acik?.tur === 'timeout') {
    const { username } = acik.hedef;
    dialog = (
      <TimeoutDialog
        key={acik.n}
        username={username}
        onConfirm={(saniye) => {
          timeoutVer(username, saniye);
          kapat();
        }}
        onClose={kapat}
      />
    );
  } else if (acik?.tur === 'profil') {
    const { hedef } = acik;
    dialog = (
      <ProfileDialog
        key={acik.n}
        username={hedef.username}
        color={hedef.color}
        slug={hedef.slug}
        onClose={kapat}
        onBan={() => void banla(hedef.username)}
        onTimeout={() => ac({ tur: 'timeout', hedef })}
      />
    );
  }
  return (
    <RowDialogContext.Provider value={ac}>
      {children}
      {dialog && createPortal(dialog, document.body)}
    </RowDialogContext.Provider>
  );
}

/** The dialog opener of the panel around a row. */
export function useRowDialog() {
  const ac = useContext(RowDialogContext);
  if (!ac) throw new Error('a message row is drawn outside a RowDialogHost');
  return ac;
}
