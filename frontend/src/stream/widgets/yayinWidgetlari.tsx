// Nine dashboard widgets: live figures, the stream preview, live events, the
// chat pulse with clip marking, clip markers, the XP leaderboard, the song
// queue, reward claims and the chat. Every outside text here is rendered as a
// text node; the only link (a clip's video page) is built from the platform's
// host and opens through the system opener.
import { useEffect, useRef, useState } from 'react';
import { ChatPanel } from '../../chat/views/ChatPanel';
import { useChatStore } from '../../chatStore';
import { hosts } from '../../config';
import { BosKutu, EN_FAZLA_SATIR, Yukleniyor, disAdresAc, gecenSure, ilkleri, saatDakika, sayiMetni, sureMetni } from '../bicim';
import { hataMetni, morvaneIstek } from '../morvaneIstek';
import type { AkisOlayi } from '../pano';
import type { WidgetProps } from '../widgetTurleri';
import type { SeriDakika } from '../yayinSlice';

const metin = (v: unknown) => (v === undefined || v === null ? '' : String(v));
const sayiMi = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const sayiya = (v: unknown) => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
};
const liste = <T,>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

/** Runs a load once on mount; a late answer after unmounting is dropped, a failure is an empty list. */
function useBirKezYukle<T>(yukle: () => Promise<T[]>): T[] | null {
  const [veri, setVeri] = useState<T[] | null>(null);
  useEffect(() => {
    let bitti = false;
    yukle().then(
      (v) => !bitti && setVeri(v),
      () => !bitti && setVeri([]),
    );
    return () => {
      bitti = true;
    };
    // Loaded once per mount by design.
  }, []);
  return veri;
}

export function Istatistik(_: WidgetProps) {
  const d = useChatStore((s) => s.yayinDurumu);
  if (!d) return <Yukleniyor />;
  const canli = d.canli === true;
  const hucreler: Array<[string, string]> = [
    ['İzleyici', canli ? sayiMetni(d.izleyici) : '—'],
    ['Süre', canli ? gecenSure(d.basladi) : '—'],
    ['Abone', d.aboneSayisi === undefined || d.aboneSayisi === null ? '—' : metin(d.aboneSayisi)],
    ['Mesaj/dk', d.nabizVar ? metin(d.mesajDk) : '—'],
  ];
  return (
    <div className="ymp-istat">
      <div className={canli ? 'ymp-istat-canli on' : 'ymp-istat-canli'}>
        <span className="ymp-canli-nokta" />
        {canli ? 'CANLI' : 'KAPALI'}
      </div>
      <div className="ymp-istat-satir">
        {hucreler.map(([et, deger]) => (
          <div key={et} className="ymp-istat-oge">
            <div className="ymp-istat-deger">{deger}</div>
            <div className="ymp-istat-et">{et}</div>
          </div>
        ))}
      </div>
    </div>
  );
}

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

/** Label, text and highlight of one live event. */
export function olaySatiri(o: AkisOlayi): { etiket: string; metin: string; vurgu: boolean } {
  const ad = metin(o.ad);
  const ek = (v: unknown, son = '') => (v !== undefined && v !== null && v !== '' ? ` · ${metin(v)}${son}` : '');
  switch (o.tur) {
    case 'takip':
      return { etiket: 'TAKİP', metin: ad, vurgu: false };
    case 'abone':
      return {
        etiket: 'ABONE',
        metin: o.hediye === true ? `${ad} · ${metin(o.adet)} hediye` : ad + ek(o.ay, ' ay'),
        vurgu: true,
      };
    case 'hediye':
      return { etiket: 'HEDİYE', metin: `${ad} · ${o.adet === undefined || o.adet === null || o.adet === 0 ? 1 : metin(o.adet)} abonelik`, vurgu: true };
    case 'seri':
      return { etiket: 'SERİ', metin: ad + ek(o.kademe), vurgu: false };
    case 'odul':
      return { etiket: 'ÖDÜL', metin: ad + ek(o.odul), vurgu: false };
    case 'kicks':
      return { etiket: 'KICKS', metin: `${ad} · ${o.miktar ?? 0} KICKs`, vurgu: true };
    case 'kanalodul':
      return { etiket: 'PUAN', metin: ad + ek(o.odul), vurgu: false };
    default:
      return { etiket: 'OLAY', metin: ad || '—', vurgu: false };
  }
}

export function Olaylar({ akis }: WidgetProps) {
  const olaylar = akis.olaylar;
  if (olaylar === null) return <Yukleniyor />;
  if (olaylar.length === 0) return <BosKutu metin="Henüz etkinlik yok." />;
  return (
    <div className="ymp-akis">
      {olaylar.map((o, k) => {
        const s = olaySatiri(o);
        return (
          <div key={metin(o.id) || `#${k}`} className={s.vurgu ? 'ymp-akis-satir vurgu' : 'ymp-akis-satir'}>
            <span className="ymp-akis-etiket">{s.etiket}</span>
            <span className="ymp-akis-ad">{s.metin}</span>
            <span className="ymp-akis-zaman">{saatDakika(o.ts)}</span>
          </div>
        );
      })}
    </div>
  );
}

export const NOT_SURESI_MS = 4000;
/** The pulse draws at most the last hour's minutes; the service sends five. */
export const NABIZ_DAKIKA = 60;

const seriSayisi = (e: SeriDakika | number) => (typeof e === 'number' ? e : sayiMi(e?.sayi) ? e.sayi : 0);

export function Nabiz(_: WidgetProps) {
  const d = useChatStore((s) => s.yayinDurumu);
  const [isaretleniyor, setIsaretleniyor] = useState(false);
  const [not, setNot] = useState<string | null>(null);
  const notZamani = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(notZamani.current), []);

  if (!d) return <Yukleniyor />;
  if (!d.nabizVar) return <BosKutu metin="Bu kanalın sohbetini henüz toplamıyoruz, nabız çizilemiyor." />;
  const canli = d.canli === true;
  const seri = liste<SeriDakika | number>(d.seri).slice(-NABIZ_DAKIKA);
  const sayilar = seri.map(seriSayisi);
  const tepe = Math.max(0, ...sayilar);
  const patlama = d.patlama && typeof d.patlama === 'object' ? d.patlama : undefined;

  const isaretle = async () => {
    setIsaretleniyor(true);
    try {
      const c = await morvaneIstek<{ isaret?: { saniye?: number } } | null>('/api/panel/klip-isaret', 'POST', { not: null });
      setNot(`İşaretlendi — ${sureMetni(c?.isaret?.saniye)}`);
    } catch (e) {
      setNot(hataMetni(e));
    }
    setIsaretleniyor(false);
    clearTimeout(notZamani.current);
    notZamani.current = setTimeout(() => setNot(null), NOT_SURESI_MS);
  };

  return (
    <div className="ymp-dikey">
      <div className="ymp-nabiz-ust">
        <span className="ymp-nabiz-dk">{metin(d.mesajDk)}</span>
        <span className="ymp-nabiz-birim">mesaj/dk</span>
        {patlama?.patlama === true && <span className="ymp-patla">PATLIYOR {metin(patlama.kat)}×</span>}
      </div>
      <div className="ymp-cubuklar" aria-label={`Son 5 dakika mesaj yoğunluğu, tepe ${tepe}`} role="img">
        {seri.map((e, k) => {
          const sayi = sayilar[k];
          const tekil = typeof e === 'object' && e !== null ? e.tekil : undefined;
          return (
            <div
              key={k}
              className={k >= seri.length - 3 ? 'ymp-cubuk son' : 'ymp-cubuk'}
              style={{ height: `${tepe > 0 ? Math.max(3, (sayi / tepe) * 100) : 3}%` }}
              title={`${sayi} mesaj${tekil !== undefined && tekil !== null ? ` · ${tekil} kişi` : ''}`}
            />
          );
        })}
      </div>
      <div className="ymp-nabiz-alt">
        <button
          type="button"
          className="btn btn-primary"
          disabled={isaretleniyor || !canli}
          title={canli ? 'Şu anı işaretle' : 'Yalnız yayın açıkken'}
          onClick={() => void isaretle()}
        >
          {isaretleniyor ? '…' : 'Klip anı işaretle'}
        </button>
        <span className="ymp-ipucu">{not ?? `son 5 dk · ${d.sohbetci5dk ?? '—'} sohbetçi`}</span>
      </div>
    </div>
  );
}

interface KlipIsareti {
  id: string | number;
  saniye?: number;
  not_metni?: string | null;
  vod_uuid?: string | null;
}

/** The platform's video page of a recording at a second. */
export function vodAdresi(slug: string, vod: string, saniye: unknown): string {
  return `${hosts.site}/${encodeURIComponent(slug)}/videos/${encodeURIComponent(vod)}?t=${encodeURIComponent(metin(saniye))}`;
}

export function Klipler(_: WidgetProps) {
  const slug = useChatStore((s) => s.yayinDurumu?.slug);
  const yuklenen = useBirKezYukle<KlipIsareti>(() =>
    morvaneIstek<{ isaretler?: unknown }>('/api/panel/klip-isaret?stream_id=aktif').then((c) => ilkleri<KlipIsareti>(c?.isaretler, EN_FAZLA_SATIR)),
  );
  const [silinen, setSilinen] = useState<Set<string>>(() => new Set());
  const [hata, setHata] = useState<string | null>(null);
  const bitti = useRef(false);
  useEffect(() => {
    bitti.current = false;
    return () => {
      bitti.current = true;
    };
  }, []);

  if (yuklenen === null) return <Yukleniyor />;
  const isaretler = yuklenen.filter((k) => !silinen.has(metin(k.id)));
  if (isaretler.length === 0) return <BosKutu metin="Bu yayında işaret yok." />;

  const sil = async (id: string | number) => {
    try {
      await morvaneIstek(`/api/panel/klip-isaret?id=${encodeURIComponent(metin(id))}`, 'DELETE');
      if (!bitti.current) setSilinen((s) => new Set(s).add(metin(id)));
    } catch (e) {
      if (!bitti.current) setHata(hataMetni(e));
    }
  };

  return (
    <div className="ymp-dikey">
      {hata && <div className="ymp-hata">{hata}</div>}
      <div className="ymp-isaretler">
        {isaretler.map((k) => {
          const vod = typeof k.vod_uuid === 'string' && k.vod_uuid && typeof slug === 'string' && slug ? vodAdresi(slug, k.vod_uuid, k.saniye) : null;
          return (
            <div key={metin(k.id)} className="ymp-isaret">
              <span className="ymp-damga">{sureMetni(k.saniye)}</span>
              <span className="ymp-isaret-not">{k.not_metni || '—'}</span>
              {vod && (
                <a
                  href={vod}
                  target="_blank"
                  rel="noopener noreferrer"
                  referrerPolicy="no-referrer"
                  onClick={(e) => {
                    // The window never navigates: the system browser opens it.
                    e.preventDefault();
                    disAdresAc(vod);
                  }}
                >
                  VOD
                </a>
              )}
              <button type="button" className="btn-icon" onClick={() => void sil(k.id)}>
                Sil
              </button>
            </div>
          );
        })}
      </div>
    </div>
  );
}

interface LiderlikSatiri {
  kick_username?: string;
  xp?: number | string;
}

export function Liderlik(_: WidgetProps) {
  const veri = useBirKezYukle<LiderlikSatiri>(() =>
    morvaneIstek<{ liderlik?: unknown }>('/api/panel/xp-liderlik').then((c) => liste<LiderlikSatiri>(c?.liderlik)),
  );
  if (veri === null) return <Yukleniyor />;
  if (veri.length === 0) return <BosKutu metin="Henüz veri yok." />;
  return (
    <ol className="ymp-lider">
      {veri.slice(0, 12).map((s, k) => (
        <li key={metin(s.kick_username) || `#${k}`}>
          <span className="ymp-sira">{k + 1}</span>
          <span className="ymp-lider-ad">{metin(s.kick_username)}</span>
          <span className="ymp-lider-deger">{sayiMetni(sayiya(s.xp))}</span>
        </li>
      ))}
    </ol>
  );
}

interface Sarki {
  id: string | number;
  link?: string;
  isteyen?: string;
}

export const MUZIK_YENILEME_MS = 10_000;

/** A song link for display: without its http(s) scheme and a "www." right after it. */
export const sarkiMetni = (link: unknown) =>
  typeof link === 'string' && link ? link.replace(/^https?:\/\//i, '').replace(/^www\./i, '') : '—';

export function Muzik(_: WidgetProps) {
  const [kuyruk, setKuyruk] = useState<Sarki[] | null>(null);
  const yukle = useRef<() => void>(() => {});
  useEffect(() => {
    let bitti = false;
    yukle.current = () => {
      morvaneIstek<{ kuyruk?: unknown; sarkilar?: unknown }>('/api/panel/muzik-durum').then(
        (c) => !bitti && setKuyruk(liste<Sarki>(Array.isArray(c?.kuyruk) ? c?.kuyruk : c?.sarkilar)),
        () => !bitti && setKuyruk([]),
      );
    };
    yukle.current();
    const id = setInterval(() => yukle.current(), MUZIK_YENILEME_MS);
    return () => {
      bitti = true;
      clearInterval(id);
    };
  }, []);

  const atla = async () => {
    await morvaneIstek('/api/panel/muzik-kontrol', 'POST', { atla: true }).catch(() => {});
    yukle.current();
  };

  if (kuyruk === null) return <Yukleniyor />;
  return (
    <div className="ymp-dikey">
      {kuyruk.length === 0 ? (
        <BosKutu metin="Kuyruk boş." />
      ) : (
        <div className="ymp-satirlar">
          {kuyruk.slice(0, 10).map((s, k) => (
            <div key={metin(s.id) || `#${k}`}>
              <span title={metin(s.link)}>{sarkiMetni(s.link)}</span>
              <small>{metin(s.isteyen)}</small>
            </div>
          ))}
        </div>
      )}
      <button type="button" className="btn" onClick={() => void atla()}>
        Sıradakine geç
      </button>
    </div>
  );
}

interface OdulTalebi {
  id: string | number;
  kullanici?: string;
  odul_ad?: string;
  maliyet?: number | string;
}

export function Talepler(_: WidgetProps) {
  const veri = useBirKezYukle<OdulTalebi>(() =>
    morvaneIstek<{ talepler?: unknown }>('/api/panel/oduller').then((c) => liste<OdulTalebi>(c?.talepler)),
  );
  if (veri === null) return <Yukleniyor />;
  if (veri.length === 0) return <BosKutu metin="Bekleyen talep yok." />;
  return (
    <div className="ymp-satirlar">
      {veri.slice(0, 14).map((t, k) => {
        const maliyet = sayiya(t.maliyet);
        return (
          <div key={metin(t.id) || `#${k}`}>
            <span>{metin(t.kullanici)}</span>
            <small>
              {metin(t.odul_ad)}
              {maliyet !== 0 && ` · ${sayiMetni(maliyet)} XP`}
            </small>
          </div>
        );
      })}
    </div>
  );
}

export function Sohbet(_: WidgetProps) {
  return (
    <div className="ymp-sohbet">
      <ChatPanel />
    </div>
  );
}
