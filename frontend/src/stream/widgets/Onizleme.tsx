// Dashboard widget `onizleme`: the platform's player for the own stream,
// opened on demand, muted, in a sandbox that keeps it from the page.
import { useState } from 'react';
import { useChatStore } from '../../chatStore';
import { hosts } from '../../config';
import { BosKutu } from '../bicim';
import { metin, type WidgetProps } from './ortak';

/** The platform's embedded player for a channel, muted. */
export function oynaticiAdresi(slug: string): string {
  return `${hosts.player}/${encodeURIComponent(slug)}?muted=true&autoplay=true`;
}

export function Onizleme(_: WidgetProps) {
  const d = useChatStore((s) => s.yayinDurumu);
  const [acik, setAcik] = useState(false);
  if (!d || d.canli !== true) return <BosKutu metin="Kanal kapalı — gösterilecek yayın yok." />;
  if (!acik)
    return (
      <div className="ymp-oniz-kapali">
        <button type="button" className="btn btn-primary" onClick={() => setAcik(true)}>
          Önizlemeyi aç
        </button>
        <div className="ymp-ipucu">sessiz · yayından birkaç saniye geride</div>
      </div>
    );
  return (
    <div className="ymp-oniz">
      {/* A sandbox without same-origin: the player runs in an opaque origin
          and can reach neither the page nor its bridge. */}
      <iframe
        title="Yayın önizleme"
        src={oynaticiAdresi(metin(d.slug))}
        sandbox="allow-scripts allow-presentation"
        allow="autoplay; encrypted-media; picture-in-picture; fullscreen"
        allowFullScreen
        referrerPolicy="no-referrer"
      />
      <button type="button" className="btn-icon ymp-oniz-kapat" onClick={() => setAcik(false)}>
        kapat
      </button>
    </div>
  );
}
