// The strip of the pinned message and the featured messages, scrolling left
// endlessly at 95 px/s. The movement is a CSS animation; the strip measures
// itself only on layout changes of its track and on a change of its entries.
import { memo, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { trimText } from '../../shell/text';
import { chatStore, useChatStore } from '../../chatStore';
import { safeColor } from './senderLook';

export const TICKER_SPEED = 95;
export const TICKER_MIN_S = 4;

interface Giris {
  id: string;
  ad: string;
  username: string;
  color: string;
  content: string;
  pinli: boolean;
}

export interface TickerMeasure {
  kopya: number;
  kayma: number;
  sure: number;
}

/** Copies, shift and duration for a track of width T and a group of width W; none below 1 px. */
export function measureTicker(T: number, W: number): TickerMeasure | null {
  if (!(W >= 1)) return null;
  return {
    kopya: Math.max(2, Math.ceil(T / W) + 2),
    kayma: W,
    sure: Math.max(TICKER_MIN_S, W / TICKER_SPEED),
  };
}

function PinIkon() {
  return (
    <svg className="ticker-pin" viewBox="0 0 24 24" width="12" height="12" aria-hidden="true">
      <path d="M9 3h6l-1 6 3 3v2h-4v6l-1 1-1-1v-6H7v-2l3-3z" fill="currentColor" />
    </svg>
  );
}

export const PinnedTicker = memo(function PinnedTicker() {
  const pinned = useChatStore((s) => s.pinnedMessage);
  const featured = useChatStore((s) => s.featuredMessages);

  const girisler = useMemo(() => {
    const out: Giris[] = [];
    if (pinned && trimText(pinned.content) !== '')
      out.push({
        id: pinned.id,
        ad: pinned.displayName || pinned.username,
        username: pinned.username,
        color: safeColor(pinned),
        content: pinned.content,
        pinli: true,
      });
    for (const f of featured) {
      if (trimText(f.content) === '') continue;
      out.push({
        id: f.id,
        ad: f.displayName || f.username,
        username: f.username,
        color: safeColor(f),
        content: f.content,
        pinli: false,
      });
    }
    return out;
  }, [pinned, featured]);

  const idAnahtari = girisler.map((g) => (g.pinli ? `p:${g.id}` : g.id)).join('\n');

  const trackRef = useRef<HTMLDivElement>(null);
  const grupRef = useRef<HTMLDivElement>(null);
  const [olcu, setOlcu] = useState<TickerMeasure>({ kopya: 2, kayma: 0, sure: 10 });

  useLayoutEffect(() => {
    const track = trackRef.current;
    if (!track) return;
    const olc = () => {
      const grup = grupRef.current;
      if (!grup) return;
      const yeni = measureTicker(track.getBoundingClientRect().width, grup.getBoundingClientRect().width);
      if (!yeni) return;
      setOlcu((o) => (o.kopya === yeni.kopya && o.kayma === yeni.kayma && o.sure === yeni.sure ? o : yeni));
    };
    olc();
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(olc);
    ro.observe(track);
    return () => ro.disconnect();
  }, [idAnahtari]);

  if (girisler.length === 0) return null;

  const grup = (k: number) => (
    <div className="ticker-group" key={k} ref={k === 0 ? grupRef : undefined} aria-hidden={k > 0 ? true : undefined}>
      {girisler.map((g) => (
        <span className="ticker-entry" key={`${g.pinli ? 'p' : 'f'}:${g.id}`}>
          {g.pinli && <PinIkon />}
          <b className="kullanici-renk" style={{ '--kullanici-renk': g.color } as CSSProperties}>
            {g.ad}:
          </b>{' '}
          {g.content}
        </span>
      ))}
    </div>
  );

  const runStil = {
    '--ticker-shift': `${olcu.kayma}px`,
    animationDuration: `${olcu.sure}s`,
  } as CSSProperties;

  return (
    <div className="pinned-ticker" data-testid="pinned-ticker">
      <PinIkon />
      <div className="ticker-track" ref={trackRef}>
        <div className="ticker-run" style={runStil}>
          {Array.from({ length: olcu.kopya }, (_, k) => grup(k))}
        </div>
      </div>
      <button
        type="button"
        className="btn-icon ticker-close"
        title="Şeridi temizle"
        aria-label="Şeridi temizle"
        onClick={() => {
          const s = chatStore.getState();
          s.clearFeatured();
          s.clearPinnedMessage();
        }}
      >
        ×
      </button>
    </div>
  );
});
