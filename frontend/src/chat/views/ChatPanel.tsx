// The chat view: tabs of the main and the watched channels, the add form, the
// pinned strip, the filter, the message list that follows its newest message,
// the footer and the message input with its slash-command popup.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type FormEvent,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { useTranslation } from 'react-i18next';
import { chatStore, useChatStore, type ChatStore } from '../../chatStore';
import { hesapServisi } from '../../shell/hesapServisi';
import { foldCase, trimText } from '../../shell/text';
import { MAX_WATCHED } from '../store/chatSlice';
import { setFramePace } from '../store/messageBatching';
import { sendErrorText } from './chatUiText';
import { siteHost } from '../platform/kickPlatform';
import type { ChatMessage } from '../store/message';
import { MessageRow } from './MessageRow';
import { PinnedTicker } from './PinnedTicker';
import { chatUiSlots } from './uiSlots';
import { EntranceContext, EntranceGate } from './entrance';
import { drawnRange, RowHoldContext, RowHeights, type RowHold } from './virtualWindow';
import './chat-ui.css';

export const NEAR_BOTTOM_PX = 60;
export const INPUT_LIMIT = 500;

// Some history times of this window came from a server with the wrong time zone.
const NOT_BASI = Date.parse('2026-10-24T14:30:00+03:00');
const NOT_SONU = Date.parse('2026-10-25T22:22:00+03:00');

export interface SlashCommand {
  komut: string;
  argumanlar: string;
  aciklama: string;
}

export const slashCommands: readonly SlashCommand[] = [
  { komut: '/clear', argumanlar: '', aciklama: 'Ekrandaki sohbeti temizle' },
];

const BOS: readonly ChatMessage[] = Object.freeze([]) as readonly ChatMessage[];

/** The list of the active tab: the watched channel's (empty when gone), else the main channel's. */
const aktifListe = (s: ChatStore): readonly ChatMessage[] =>
  s.aktifIzleme ? (s.izlenenler.find((k) => k.slug === s.aktifIzleme)?.mesajlar ?? BOS) : s.messages;

/** The channel the panel acts on: the active watched tab, else the main channel. */
const hedefKanal = (s: ChatStore) => s.aktifIzleme || s.channelSlug;

/** The main channel is for subscribers only and we are neither its moderator nor its owner. */
const aboneEngeli = (s: ChatStore) => s.subscribersMode && !s.canModerate && !s.isSubscriber;

/** Anything can be sent: the main channel's chat room is known and not closed to us. */
export const canWrite = (s: ChatStore) => s.chatroomId !== null && s.chatroomId !== 0 && !aboneEngeli(s);

/** Empties the active tab's list. */
function aktifSekmeyiTemizle() {
  const s = chatStore.getState();
  if (s.aktifIzleme) s.izlemeTemizle(s.aktifIzleme);
  else s.clearMessages();
}

export function filterMessages(liste: readonly ChatMessage[], filtre: string): readonly ChatMessage[] {
  if (!filtre) return liste;
  const f = foldCase(filtre);
  return liste.filter((m) => foldCase(m.content).includes(f) || foldCase(m.username).includes(f));
}

/**
 * How many messages of `yeni` are new at its end compared with `eski`. The
 * store applies a burst of messages as one new list, so one change can bring
 * several messages.
 */
export function countAppended(eski: readonly ChatMessage[], yeni: readonly ChatMessage[]): number {
  if (yeni.length === 0) return 0;
  if (eski.length > 0) {
    const sonId = eski[eski.length - 1].id;
    for (let i = yeni.length - 1; i >= 0; i--) if (yeni[i].id === sonId) return yeni.length - 1 - i;
  }
  const eskiIdler = new Set(eski.map((m) => m.id));
  let n = 0;
  for (let i = yeni.length - 1; i >= 0 && !eskiIdler.has(yeni[i].id); i--) n++;
  return n;
}

// ---------------------------------------------------------------- tabs

function KanalSekmeleri() {
  const channelSlug = useChatStore((s) => s.channelSlug);
  const izlenenler = useChatStore((s) => s.izlenenler);
  const aktifIzleme = useChatStore((s) => s.aktifIzleme);
  const [formAcik, setFormAcik] = useState(false);
  const [metin, setMetin] = useState('');
  const [ekleniyor, setEkleniyor] = useState(false);

  const ekle = async (e: FormEvent) => {
    e.preventDefault();
    if (ekleniyor) return;
    setEkleniyor(true);
    try {
      const sonuc = await chatStore.getState().izlemeEkle(metin);
      if (sonuc.ok) {
        setMetin('');
        setFormAcik(false);
      } else chatStore.getState().addToast(sonuc.hata || 'Kanal eklenemedi', 'error');
    } catch {
      chatStore.getState().addToast('Kanal eklenemedi', 'error');
    } finally {
      setEkleniyor(false);
    }
  };

  return (
    <>
      <div className="chat-tabs" role="tablist" aria-label="İzlenen kanallar">
        <button
          type="button"
          role="tab"
          aria-selected={aktifIzleme === ''}
          className={aktifIzleme === '' ? 'chat-tab active' : 'chat-tab'}
          title={channelSlug}
          data-testid="watch-tab-main"
          onClick={() => chatStore.getState().izlemeSec('')}
        >
          <span className="chat-tab-label">{channelSlug || 'ana kanal'}</span>
        </button>
        {izlenenler.map((k) => {
          const aktif = k.slug === aktifIzleme;
          return (
            <div key={k.slug} className={aktif ? 'chat-tab watched active' : 'chat-tab watched'}>
              <button
                type="button"
                role="tab"
                aria-selected={aktif}
                className="chat-tab-select"
                title={k.slug}
                data-testid="watch-tab"
                data-slug={k.slug}
                onClick={() => chatStore.getState().izlemeSec(k.slug)}
              >
                <span className="chat-tab-label">{k.slug}</span>
                {k.okunmamis > 0 && !aktif && (
                  <span className="chat-tab-unread" data-testid="watch-unread">
                    {k.okunmamis}
                  </span>
                )}
              </button>
              <button
                type="button"
                className="chat-tab-close"
                title={`${k.slug} izlemeyi bırak`}
                aria-label={`${k.slug} izlemeyi bırak`}
                data-testid="watch-tab-close"
                onClick={() => chatStore.getState().izlemeKaldir(k.slug)}
              >
                ×
              </button>
            </div>
          );
        })}
        {izlenenler.length < MAX_WATCHED && (
          <button
            type="button"
            className={formAcik ? 'chat-tab-add active' : 'chat-tab-add'}
            title="Başka bir kanalın sohbetini de izle"
            aria-label="Başka bir kanalın sohbetini de izle"
            data-testid="watch-add-toggle"
            onClick={() => setFormAcik((v) => !v)}
          >
            +
          </button>
        )}
      </div>
      {formAcik && (
        <form className="watch-add-form" onSubmit={(e) => void ekle(e)}>
          <input
            className="terminal-input"
            data-testid="watch-add-input"
            value={metin}
            placeholder={`kanal adı ya da ${siteHost} linki`}
            autoFocus
            spellCheck={false}
            autoComplete="off"
            onChange={(e) => setMetin(e.target.value)}
          />
          <button type="submit" className="terminal-btn primary" data-testid="watch-add-button" disabled={ekleniyor}>
            {ekleniyor ? '…' : 'İzle'}
          </button>
        </form>
      )}
    </>
  );
}

// ---------------------------------------------------------------- filter bar

function FiltreCubugu({ onKapat }: { onKapat: () => void }) {
  const filterText = useChatStore((s) => s.filterText);
  const sonuc = useChatStore((s) => (s.filterText ? filterMessages(aktifListe(s), s.filterText).length : 0));
  return (
    <div className="chat-filter-bar">
      <FiltreIkon />
      <input
        className="chat-filter-input"
        data-testid="chat-filter-input"
        value={filterText}
        placeholder="Kullanıcı adı veya mesaj filtrele..."
        autoFocus
        spellCheck={false}
        onChange={(e) => chatStore.getState().setFilterText(e.target.value)}
      />
      {filterText !== '' && <span className="chat-filter-count">{sonuc} sonuç</span>}
      <button
        type="button"
        className="btn-icon"
        title="Filtreyi kapat"
        aria-label="Filtreyi kapat"
        onClick={() => {
          chatStore.getState().setFilterText('');
          onKapat();
        }}
      >
        ×
      </button>
    </div>
  );
}

function FiltreIkon() {
  return (
    <svg viewBox="0 0 24 24" width="13" height="13" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2">
      <path d="M3 5h18l-7 8v6l-4 2v-8z" strokeLinejoin="round" />
    </svg>
  );
}

// ---------------------------------------------------------------- message list

interface Anchor {
  key: string;
  /** Distance of the row's top from the list's visible top, in px. */
  offset: number;
}

// Rows remembered from the reader's position: when the first of them is
// dropped from the top of a capped list, the next one still holds the place.
const ANCHOR_COUNT = 8;

/** One entry of the list: the history note, the live separator or a message. */
type Entry =
  | { key: string; kind: 'note' }
  | { key: string; kind: 'separator' }
  | { key: string; kind: 'message'; m: ChatMessage };

function buildEntries(goster: readonly ChatMessage[]): Entry[] {
  const out: Entry[] = [];
  const notVar = goster.some((m) => {
    if (!m.gecmis) return false;
    const t = m.timestamp instanceof Date ? m.timestamp.getTime() : NaN;
    return t >= NOT_BASI && t <= NOT_SONU;
  });
  if (notVar) out.push({ key: 'note', kind: 'note' });
  for (let i = 0; i < goster.length; i++) {
    const m = goster[i];
    if (i > 0 && !m.gecmis && goster[i - 1].gecmis) out.push({ key: `canli:${m.id}`, kind: 'separator' });
    out.push({ key: m.id, kind: 'message', m });
  }
  return out;
}

/** One entry of the list, its element carrying the entry's key (`data-vkey`). */
function EntryContent({ g, held = false }: { g: Entry; held?: boolean }) {
  if (g.kind === 'message') return <MessageRow message={g.m} vkey={g.key} held={held} />;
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

/** The drawn entries in list order (hidden ones are rows kept mounted outside the drawn range). */
function drawnEntries(liste: HTMLElement): HTMLElement[] {
  return Array.from(liste.querySelectorAll<HTMLElement>('.chat-messages > [data-vkey]:not([data-held])'));
}

/** The rows from the first one whose bottom lies below the list's visible top. */
function findAnchors(liste: HTMLElement): Anchor[] {
  const rows = drawnEntries(liste);
  if (rows.length === 0) return [];
  const top = liste.getBoundingClientRect().top;
  let lo = 0;
  let hi = rows.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (rows[mid].getBoundingClientRect().bottom > top) hi = mid;
    else lo = mid + 1;
  }
  return rows
    .slice(lo, lo + ANCHOR_COUNT)
    .map((row) => ({ key: row.dataset.vkey ?? '', offset: row.getBoundingClientRect().top - top }));
}

const NO_KEYS: ReadonlySet<string> = new Set();

function MesajListesi() {
  const { t } = useTranslation();
  const aktif = useChatStore(aktifListe);
  const aktifIzleme = useChatStore((s) => s.aktifIzleme);
  const filterText = useChatStore((s) => s.filterText);
  const goster = useMemo(() => filterMessages(aktif, filterText), [aktif, filterText]);
  const entries = useMemo(() => buildEntries(goster), [goster]);
  const entriesRef = useRef(entries);
  entriesRef.current = entries;

  const listeRef = useRef<HTMLDivElement>(null);
  const icerikRef = useRef<HTMLDivElement>(null);
  const belowRef = useRef<HTMLDivElement>(null);
  const takip = useRef(true);
  const anchors = useRef<Anchor[]>([]);
  const oncekiListe = useRef(aktif);
  const oncekiSekme = useRef(aktifIzleme);
  const [altta, setAltta] = useState(true);
  const [gorulmemis, setGorulmemis] = useState(0);

  // The list's size at the last scroll we saw or made: a scroll that comes
  // with another size was made by the layout, not by the reader.
  const boyut = useRef({ h: 0, c: 0 });

  // Which rows are drawn: the visible area as last seen, the heights of the
  // rows measured so far (a new measurement redraws), and the rows the user
  // is working with.
  const heights = useRef(new RowHeights());
  const [view, setView] = useState({ top: 0, h: 0 });
  const [, setMeasured] = useState(0);
  const [held, setHeld] = useState(NO_KEYS);
  const hold = useCallback<RowHold>((id, keep) => {
    setHeld((prev) => {
      if (prev.has(id) === keep) return prev;
      const next = new Set(prev);
      if (keep) next.add(id);
      else next.delete(id);
      return next;
    });
  }, []);

  // Whether the rows this list value adds may slide in; rows read it when
  // they are first drawn, so it is decided before they render.
  const [gate] = useState(() => new EntranceGate());
  const oncekiGoster = useRef(goster);
  if (oncekiGoster.current !== goster) {
    gate.decide(countAppended(oncekiGoster.current, goster), performance.now());
    oncekiGoster.current = goster;
  }

  const saveView = useCallback((el: HTMLElement) => {
    const top = takip.current ? 0 : el.scrollTop;
    const h = el.clientHeight;
    setView((v) => (v.top === top && v.h === h ? v : { top, h }));
  }, []);

  const enAlta = useCallback(() => {
    const el = listeRef.current;
    if (!el) return;
    el.scrollTop = el.scrollHeight;
    boyut.current = { h: el.scrollHeight, c: el.clientHeight };
  }, []);

  const saveAnchors = useCallback(() => {
    const el = listeRef.current;
    anchors.current = el && !takip.current ? findAnchors(el) : [];
  }, []);

  // The scroll position last set by restoreAnchors: the scroll event it
  // causes is not the reader's, and must not move the anchors.
  const ownScrollTop = useRef<number | null>(null);

  // Keeps the row the reader looks at in its place after rows above it were
  // removed (the list is capped), changed height, or were drawn for the first
  // time in place of an estimate. The anchors stay as the reader left them
  // (scroll positions are whole pixels: re-taking them after every correction
  // would let the rounding add up). False when no anchor row is drawn.
  const restoreAnchors = useCallback((): boolean => {
    const el = listeRef.current;
    if (!el || anchors.current.length === 0) return false;
    const byKey = new Map<string, HTMLElement>();
    for (const r of drawnEntries(el)) if (r.dataset.vkey) byKey.set(r.dataset.vkey, r);
    for (const c of anchors.current) {
      const row = byKey.get(c.key);
      if (!row) continue;
      const fark = row.getBoundingClientRect().top - el.getBoundingClientRect().top - c.offset;
      if (Math.abs(fark) >= 0.5) {
        el.scrollTop += fark;
        ownScrollTop.current = el.scrollTop;
      }
      return true;
    }
    return false;
  }, []);

  /** Puts the reader's rows back in place, or takes them anew when none of them is drawn any more. */
  const holdReaderRows = useCallback(() => {
    if (!restoreAnchors()) saveAnchors();
  }, [restoreAnchors, saveAnchors]);

  // Measures the drawn entries (from one top to the next, so the gap between
  // rows is counted); true when a height changed.
  const measureRows = useCallback((): boolean => {
    const icerik = icerikRef.current;
    const below = belowRef.current;
    if (!icerik || !below) return false;
    const rows = drawnEntries(icerik);
    let changed = false;
    for (let i = 0; i < rows.length; i++) {
      const key = rows[i].dataset.vkey;
      if (!key) continue;
      const h = (i + 1 < rows.length ? rows[i + 1] : below).getBoundingClientRect().top - rows[i].getBoundingClientRect().top;
      // No layout (a hidden list): nothing to learn.
      if (h > 0 && heights.current.set(key, h)) changed = true;
    }
    return changed;
  }, []);

  // Whether the heights just measured call for drawing other rows. While
  // following, the drawn rows only have to fill the visible area: the block
  // above stands in for rows nobody sees, and a margin that came out short or
  // long is put right by the next change (a busy chat would otherwise be drawn
  // twice a frame). Only rows that turned out shorter than estimated, leaving
  // part of the view empty, are worth a second drawing now.
  const drawnNow = useRef({ first: 0, end: 0 });
  const rangeChanges = useCallback((): boolean => {
    if (!takip.current) return true;
    const { first, end } = drawnNow.current;
    if (first === 0) return false;
    const el = listeRef.current;
    const viewHeight = el && el.clientHeight > 0 ? el.clientHeight : window.innerHeight;
    const entries = entriesRef.current;
    let filled = 0;
    for (let i = first; i < end && i < entries.length && filled < viewHeight; i++) filled += heights.current.get(entries[i].key);
    return filled < viewHeight;
  }, []);

  // Scrolling decides whether the list follows its newest message.
  useEffect(() => {
    const el = listeRef.current;
    if (!el) return;
    const kaydirildi = () => {
      const h = el.scrollHeight;
      const c = el.clientHeight;
      const onceki = boyut.current;
      boyut.current = { h, c };
      const yakin = h - el.scrollTop - c < NEAR_BOTTOM_PX;
      // Rows or the list changed size (font size, timestamps, compact mode,
      // theme, images, rows drawn in place of an estimate): the engine moved
      // the view, the reader did not. While following, stay at the newest message.
      if (takip.current && !yakin && onceki.h > 0 && (onceki.h !== h || onceki.c !== c)) {
        enAlta();
        return;
      }
      takip.current = yakin;
      setAltta(yakin);
      if (yakin) setGorulmemis(0);
      const own = ownScrollTop.current !== null && ownScrollTop.current === el.scrollTop;
      ownScrollTop.current = null;
      if (!own) saveAnchors();
      saveView(el);
    };
    el.addEventListener('scroll', kaydirildi, { passive: true });
    return () => el.removeEventListener('scroll', kaydirildi);
  }, [saveAnchors, enAlta, saveView]);

  // The list opens at its newest message.
  useLayoutEffect(() => enAlta(), [enAlta]);

  // A new list value, or another tab.
  useLayoutEffect(() => {
    const onceki = oncekiListe.current;
    oncekiListe.current = aktif;
    if (oncekiSekme.current !== aktifIzleme) {
      oncekiSekme.current = aktifIzleme;
      takip.current = true;
      setAltta(true);
      setGorulmemis(0);
      enAlta();
      anchors.current = [];
      return;
    }
    if (onceki === aktif) return;
    if (takip.current) {
      enAlta();
      setGorulmemis(0);
    } else {
      holdReaderRows();
      const yeni = countAppended(onceki, aktif);
      if (yeni > 0) setGorulmemis((n) => n + yeni);
    }
  }, [aktif, aktifIzleme, enAlta, holdReaderRows]);

  // After every drawing: learn the heights of the drawn rows (another drawing
  // follows when one changed) and put the view back where it belongs, since
  // the blocks standing in for undrawn rows may have changed height (after a
  // scroll far away, the rows the reader now sees are taken as the anchors).
  useLayoutEffect(() => {
    if (measureRows() && rangeChanges()) setMeasured((n) => n + 1);
    if (takip.current) enAlta();
    else holdReaderRows();
    heights.current.prune(entries.map((g) => g.key));
    setFramePace(rowsInView());
  });
  // A layout effect, so a list that goes lifts its limit before one that comes sets its own.
  useLayoutEffect(() => () => setFramePace(Infinity), []);

  // While the main list follows its newest message unfiltered, the rows of
  // the usual height that fit its view (inside its padding): a frame that
  // brought more would push some out before they were ever on screen. Before
  // any row was measured, rows are taken as twice the estimate, so a first
  // burst is not lost either.
  const rowsInView = (): number => {
    const el = listeRef.current;
    if (!el || !takip.current || aktifIzleme || filterText || el.clientHeight <= 0) return Infinity;
    const cs = getComputedStyle(el);
    const inner = el.clientHeight - parseFloat(cs.paddingTop) - parseFloat(cs.paddingBottom);
    const h = heights.current.estimate();
    return inner / (heights.current.size > 0 ? h : 2 * h);
  };

  // Content that changes height (images loading, a reply chain opening):
  // stay at the bottom while following, else keep the reader's row in place.
  useEffect(() => {
    const icerik = icerikRef.current;
    const liste = listeRef.current;
    if (!icerik || !liste || typeof ResizeObserver === 'undefined') return;
    let genislik = liste.clientWidth;
    const ro = new ResizeObserver(() => {
      // At another width every row wraps differently: heights measured
      // before no longer hold.
      if (liste.clientWidth !== genislik) {
        genislik = liste.clientWidth;
        heights.current.clear();
      }
      if (measureRows() && rangeChanges()) setMeasured((n) => n + 1);
      saveView(liste);
      if (takip.current) enAlta();
      else holdReaderRows();
    });
    ro.observe(icerik);
    // The list's own height changes too when the bars around it change size.
    ro.observe(liste);
    return () => ro.disconnect();
  }, [enAlta, holdReaderRows, measureRows, rangeChanges, saveView]);

  const inAlta = () => {
    takip.current = true;
    setAltta(true);
    setGorulmemis(0);
    anchors.current = [];
    enAlta();
  };

  // Before the list was ever measured, the window is the limit of its height.
  const viewHeight = view.h > 0 ? view.h : window.innerHeight;
  const { first, end, above, below } = drawnRange({
    heights: entries.map((g) => heights.current.get(g.key)),
    viewTop: view.top,
    viewHeight,
    following: takip.current,
  });
  drawnNow.current = { first, end };
  const drawn: ReactNode[] = [];
  const heldEntry = (g: Entry) => <EntryContent key={g.key} g={g} held />;
  if (held.size > 0) for (let i = 0; i < first; i++) if (held.has(entries[i].key)) drawn.push(heldEntry(entries[i]));
  for (let i = first; i < end; i++)
    drawn.push(<EntryContent key={entries[i].key} g={entries[i]} />);
  if (held.size > 0)
    for (let i = end; i < entries.length; i++) if (held.has(entries[i].key)) drawn.push(heldEntry(entries[i]));

  return (
    <div className="chat-list-wrap">
      <div className="chat-list" ref={listeRef} data-testid="chat-list">
        <div className="chat-messages" ref={icerikRef}>
          {goster.length === 0 ? (
            <div className="chat-empty">
              {filterText ? (
                <>
                  <div className="chat-empty-title">{t('chat.no_match', 'Eşleşen mesaj bulunamadı')}</div>
                  <div className="chat-empty-desc">{t('chat.try_different', 'Farklı bir arama deneyin.')}</div>
                </>
              ) : (
                <>
                  <div className="chat-empty-title">{t('chat.empty_title', 'Chat mesajları burada görünecek')}</div>
                  <div className="chat-empty-desc">
                    {t('chat.empty_desc', 'Yayın aktifse mesajlar otomatik gelecek.')}
                  </div>
                </>
              )}
            </div>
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

// ---------------------------------------------------------------- footer

function Altbilgi({ filtreAcik, onFiltre }: { filtreAcik: boolean; onFiltre: () => void }) {
  const { t } = useTranslation();
  const sayi = useChatStore((s) => aktifListe(s).length);
  const kanal = useChatStore(hedefKanal);
  const [modAcik, setModAcik] = useState(false);
  const { ModEkip } = chatUiSlots;
  return (
    <div className="chat-footer">
      <span className="chat-count" data-testid="chat-count">
        {t('chat.msg_count', '{{count}} mesaj', { count: sayi })}
      </span>
      <span className="chat-footer-gap" />
      {ModEkip && <ModEkip kanal={kanal} acik={modAcik} onAcKapat={() => setModAcik((v) => !v)} />}
      <button
        type="button"
        className={filtreAcik ? 'btn-icon chat-footer-btn active' : 'btn-icon chat-footer-btn'}
        title="Filtrele"
        aria-label="Filtrele"
        aria-pressed={filtreAcik}
        data-testid="chat-filter-toggle"
        onClick={onFiltre}
      >
        <FiltreIkon />
      </button>
      <button
        type="button"
        className="btn-icon chat-footer-btn"
        title="Geçmişi Temizle"
        aria-label="Geçmişi Temizle"
        data-testid="chat-clear"
        onClick={() => {
          if (window.confirm('Chat geçmişini temizle?')) aktifSekmeyiTemizle();
        }}
      >
        <svg viewBox="0 0 24 24" width="13" height="13" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2">
          <path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13" strokeLinejoin="round" />
        </svg>
      </button>
    </div>
  );
}

// ---------------------------------------------------------------- input

function MesajGirisi() {
  const { t } = useTranslation();
  const yazilabilir = useChatStore(canWrite);
  const subscribersMode = useChatStore((s) => s.subscribersMode);
  const engelli = useChatStore(aboneEngeli);
  const [metin, setMetin] = useState('');
  const [gonderiliyor, setGonderiliyor] = useState(false);
  const [popup, setPopup] = useState<readonly SlashCommand[]>([]);
  const [secim, setSecim] = useState(0);
  const gonderiyor = useRef(false);

  const popupAcik = popup.length > 0;

  const degisti = (deger: string) => {
    setMetin(deger);
    if (deger.startsWith('/') && !/\s/.test(deger)) {
      const kucuk = foldCase(deger);
      const eslesen = slashCommands.filter((k) => k.komut.startsWith(kucuk));
      setPopup(eslesen);
      setSecim(0);
    } else setPopup([]);
  };

  const uygula = (k: SlashCommand) => {
    setMetin(k.argumanlar ? `${k.komut} ` : k.komut);
    setPopup([]);
  };

  const gonder = async (e?: FormEvent) => {
    e?.preventDefault();
    if (popupAcik && popup[secim]) {
      uygula(popup[secim]);
      return;
    }
    const yazi = trimText(metin);
    const s = chatStore.getState();
    if (!yazi || !s.chatroomId || gonderiyor.current) return;
    if (foldCase(yazi) === '/clear') {
      aktifSekmeyiTemizle();
      setMetin('');
      return;
    }
    if (yazi.startsWith('/')) {
      s.addToast('Bu komut desteklenmiyor', 'warning');
      return;
    }
    gonderiyor.current = true;
    setGonderiliyor(true);
    try {
      await hesapServisi.sohbetGonder(hedefKanal(s), yazi);
      setMetin('');
    } catch (err) {
      chatStore.getState().addToast(sendErrorText(err), 'error');
    } finally {
      gonderiyor.current = false;
      setGonderiliyor(false);
    }
  };

  const tus = (e: KeyboardEvent<HTMLInputElement>) => {
    if (!popupAcik) return;
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setSecim((i) => Math.min(popup.length - 1, i + 1));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setSecim((i) => Math.max(0, i - 1));
    } else if (e.key === 'Tab' || e.key === 'Enter') {
      e.preventDefault();
      if (popup[secim]) uygula(popup[secim]);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      setPopup([]);
    }
  };

  const sinif = ['chat-input'];
  if (subscribersMode) sinif.push('sub-mode');
  if (engelli) sinif.push('blocked');

  return (
    <form className="chat-input-form" onSubmit={(e) => void gonder(e)}>
      {popupAcik && (
        <div className="slash-popup" role="listbox">
          <div className="slash-popup-help">⌨️ ↑↓ ile seç · Tab/Enter ile uygula · Esc ile kapat</div>
          {popup.map((k, i) => (
            <div
              key={k.komut}
              role="option"
              aria-selected={i === secim}
              className={i === secim ? 'slash-entry selected' : 'slash-entry'}
              onMouseEnter={() => setSecim(i)}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => uygula(k)}
            >
              <span className="slash-command">{k.komut}</span>
              {k.argumanlar && <span className="slash-args"> {k.argumanlar}</span>}
              <span className="slash-desc">{k.aciklama}</span>
            </div>
          ))}
        </div>
      )}
      <input
        className={sinif.join(' ')}
        data-testid="chat-input"
        value={metin}
        maxLength={INPUT_LIMIT}
        placeholder={t('chat.placeholder', 'Mesaj gönder... (Komutlar için / yazın)')}
        disabled={!yazilabilir}
        spellCheck={false}
        autoComplete="off"
        onChange={(e) => degisti(e.target.value)}
        onKeyDown={tus}
      />
      <button
        type="submit"
        className="chat-send"
        data-testid="chat-send"
        disabled={trimText(metin) === '' || !yazilabilir || gonderiliyor}
      >
        {gonderiliyor ? <span className="mini-spinner" aria-hidden="true" /> : t('chat.send', 'Gönder')}
      </button>
    </form>
  );
}

// ---------------------------------------------------------------- panel

export function ChatPanel() {
  const anaSekme = useChatStore((s) => s.aktifIzleme === '');
  const [filtreAcik, setFiltreAcik] = useState(false);
  return (
    <div className="chat-panel" data-testid="chat-panel">
      <KanalSekmeleri />
      {anaSekme && <PinnedTicker />}
      {filtreAcik && <FiltreCubugu onKapat={() => setFiltreAcik(false)} />}
      <MesajListesi />
      <Altbilgi filtreAcik={filtreAcik} onFiltre={() => setFiltreAcik((v) => !v)} />
      <MesajGirisi />
    </div>
  );
}
