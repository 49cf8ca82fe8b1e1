// The chat list of the active tab: its entries (the history note, the live
// separator and the messages), drawn in the range `useChatListView` keeps,
// and the button back to the newest message.
import { useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useChatStore } from '../../chatStore';
import { rowKeys } from '../../shell/rowKeys';
import type { ChatMessage } from '../platform/message';
import { ListedMessageRow, rowLook, rowStore } from './MessageRow';
import { useShallow } from 'zustand/react/shallow';
import { aktifListe, countAppended, filterMessages } from './activeTab';
import { EntranceContext, EntranceGate } from './entrance';
import { useChatListView } from './useChatListView';
import { RowHoldContext } from './virtualWindow';

// Some history times of this window came from a server with the wrong time zone.
const NOT_BASI = Date.parse('2026-10-24T14:30:00+03:00');
const NOT_SONU = Date.parse('2026-10-25T22:22:00+03:00');

/** One entry of the list: the history note, the live separator or a message. */
type Entry =
  | { key: string; kind: 'note' }
  | { key: string; kind: 'separator' }
  | { key: string; kind: 'message'; m: ChatMessage };

// Entries are made once (per message object, for a message and the
// separator before it): a busy list is built anew every frame, and the list
// knows the heights of its rows by their entries. A message's key is its id
// made unique in the list (history from outside may hold an id twice); a
// message whose key changes that way gets a new entry.
const NOTE: Entry = { key: 'note', kind: 'note' };
const messageEntries = new WeakMap<ChatMessage, Entry>();
const separatorEntries = new WeakMap<ChatMessage, Entry>();
function entryOf(m: ChatMessage, cache: WeakMap<ChatMessage, Entry>, key: string, make: (key: string) => Entry): Entry {
  let e = cache.get(m);
  if (!e || e.key !== key) {
    e = make(key);
    cache.set(m, e);
  }
  return e;
}

function buildEntries(goster: readonly ChatMessage[]): Entry[] {
  const out: Entry[] = [];
  const notVar = goster.some((m) => {
    if (!m.gecmis) return false;
    const t = m.timestamp instanceof Date ? m.timestamp.getTime() : NaN;
    return t >= NOT_BASI && t <= NOT_SONU;
  });
  if (notVar) out.push(NOTE);
  const keys = rowKeys(goster, (m) => m.id);
  for (let i = 0; i < goster.length; i++) {
    const m = goster[i];
    if (i > 0 && !m.gecmis && goster[i - 1].gecmis)
      out.push(entryOf(m, separatorEntries, `canli:${keys[i]}`, (key) => ({ key, kind: 'separator' })));
    out.push(entryOf(m, messageEntries, keys[i], (key) => ({ key, kind: 'message', m })));
  }
  return out;
}

/** One entry of the list, its element carrying the entry's key (`data-vkey`). */
function EntryContent({ g, held = false, store }: { g: Entry; held?: boolean; store: ReturnType<typeof rowStore> }) {
  if (g.kind === 'message') return <ListedMessageRow message={g.m} vkey={g.key} held={held} {...rowLook(store, g.m)} />;
  if (g.kind === 'separator')
    return (
      <div className="chat-live-separator" data-testid="live-separator" data-vkey={g.key}>
        <span>Canlı sohbet</span>
      </div>
    );
  return (
    <div className="chat-history-note" role="note" data-vkey={g.key}>
      ⓘ 24 Eki 15:30 – 25 Eki 22:20 arası bazı mesajların saati 1–2 saat erken görünebilir (sunucu saat dilimi hatası,
      düzeltildi).
    </div>
  );
}

/** What the list shows with no message: none came yet, or none matches the filter. */
function ListeBos({ filterText }: { filterText: string }) {
  const { t } = useTranslation();
  return (
    <div className="chat-empty">
      {filterText ? (
        <>
          <div className="chat-empty-title">{t('chat.no_match', 'Eşleşen mesaj bulunamadı')}</div>
          <div className="chat-empty-desc">{t('chat.try_different', 'Farklı bir arama deneyin.')}</div>
        </>
      ) : (
        <>
          <div className="chat-empty-title">{t('chat.empty_title', 'Chat mesajları burada görünecek')}</div>
          <div className="chat-empty-desc">{t('chat.empty_desc', 'Yayın aktifse mesajlar otomatik gelecek.')}</div>
        </>
      )}
    </div>
  );
}

export function MessageList() {
  const aktif = useChatStore(aktifListe);
  const aktifIzleme = useChatStore((s) => s.aktifIzleme);
  const filterText = useChatStore((s) => s.filterText);
  const store = useChatStore(useShallow(rowStore));
  const goster = useMemo(() => filterMessages(aktif, filterText), [aktif, filterText]);
  const entries = useMemo(() => buildEntries(goster), [goster]);

  // Whether the rows this list value adds may slide in; rows read it when
  // they are first drawn, so it is decided before they render.
  const [gate] = useState(() => new EntranceGate());
  const oncekiGoster = useRef(goster);
  if (oncekiGoster.current !== goster) {
    gate.decide(countAppended(oncekiGoster.current, goster), performance.now());
    oncekiGoster.current = goster;
  }

  const view = useChatListView(aktif, aktifIzleme, filterText, entries);
  const { listeRef, icerikRef, belowRef, altta, gorulmemis, inAlta, held, hold } = view;
  const { first, end, above, below } = view.range;
  const drawn: ReactNode[] = [];
  const heldEntry = (g: Entry) => <EntryContent key={g.key} g={g} held store={store} />;
  if (held.size > 0) for (let i = 0; i < first; i++) if (held.has(entries[i].key)) drawn.push(heldEntry(entries[i]));
  for (let i = first; i < end; i++)
    drawn.push(<EntryContent key={entries[i].key} g={entries[i]} store={store} />);
  if (held.size > 0)
    for (let i = end; i < entries.length; i++) if (held.has(entries[i].key)) drawn.push(heldEntry(entries[i]));

  return (
    <div className="chat-list-wrap">
      <div className="chat-list" ref={listeRef} data-testid="chat-list">
        <div className="chat-messages" ref={icerikRef}>
          {goster.length === 0 ? (
            <ListeBos filterText={filterText} />
          ) : (
            <EntranceContext.Provider value={gate}>
              <RowHoldContext.Provider value={hold}>
                <div className="chat-spacer" style={{ height: above }} aria-hidden="true" />
                {drawn}
              </RowHoldContext.Provider>
            </EntranceContext.Provider>
          )}
          <div className="chat-spacer" ref={belowRef} style={{ height: below }} aria-hidden="true" />
        </div>
      </div>
      {!altta && (
        <button type="button" className="chat-jump" data-testid="new-messages-button" onClick={inAlta}>
          {gorulmemis > 0 ? `${gorulmemis} yeni mesaj` : 'En alta in'}
        </button>
      )}
    </div>
  );
}
