// The account service as the page sees it: one typed function per service
// path, each with the record it answers. Every request travels through the
// back end's proxy (`commands.morvaneIstek`); this is the only file on the
// page that spells a service path, so a path, a query key or a body shape is
// written once and the compiler checks every caller. Answers are outside data
// typed as the service sends them; callers still read them defensively (any
// member may be missing, and a few answers are handed to a reader as unknown).
import { commands } from './commands';

// ---------------------------------------------------------------- records

/** A stream category of the platform. */
export interface Kategori {
  id: string | number;
  ad: string;
  gorsel?: string | null;
}

export interface SeriDakika {
  sayi?: number;
  tekil?: number;
  ts?: unknown;
}

/** The own stream's status; every member may be missing. */
export interface YayinDurumu {
  slug?: string;
  canli?: boolean;
  baslik?: string;
  kategori?: Kategori | null;
  izleyici?: number;
  basladi?: string | number;
  aboneSayisi?: number;
  nabizVar?: boolean;
  mesajDk?: number;
  seri?: Array<SeriDakika | number>;
  sohbetci5dk?: number;
  patlama?: { patlama?: boolean; kat?: number };
  cekilis?: { durum?: string; kazanan?: string; katilimci?: number };
  yetki?: true | string;
  [alan: string]: unknown;
}

/** One item of a dashboard layout; unknown fields travel back on save. */
export interface PanoOgesi {
  i: string;
  tur: string;
  x: number;
  y: number;
  w: number;
  h: number;
  [alan: string]: unknown;
}

export interface Duzen {
  id: string;
  ad: string;
  ogeler: PanoOgesi[];
  [alan: string]: unknown;
}

/** The dashboard record the service stores. */
export interface Pano {
  aktif: string;
  duzenler: Duzen[];
  [alan: string]: unknown;
}

/** The stored dashboard and the widget catalogue, both made safe by the page before use. */
export interface PanoCevabi {
  pano?: unknown;
  katalog?: unknown;
}

export interface AkisOlayi {
  id: string | number;
  tur: string;
  ts?: number | string;
  ad?: string;
  hediye?: boolean;
  adet?: number;
  ay?: number;
  kademe?: string | number;
  odul?: string;
  miktar?: number;
  [alan: string]: unknown;
}

/** One moderation action of the feed; the moderation widget reads it. */
export type ModLogKaydi = Record<string, unknown>;

/** The live feed: recent channel events and moderation actions, with the feed's version. */
export interface Akis {
  versiyon?: number;
  olaylar?: AkisOlayi[];
  modlog?: ModLogKaydi[];
}

/** The bot's switches. */
export interface BotAyarlari {
  games_enabled?: boolean;
  seviye_duyuru?: boolean;
  hosgeldin_aktif?: boolean;
  sarki_aktif?: boolean;
  sarki_yetki?: string;
  sarki_onay?: boolean;
  [diger: string]: unknown;
}

export interface RaporOturumu {
  id?: string | number | null;
  devamEdiyor?: boolean | null;
  baslangic?: string | number | null;
  kategori?: string | null;
  kanal?: string | null;
  baslik?: string | null;
  tepeIzleyici?: number | null;
}

export interface RaporOzeti {
  sureDk?: number | null;
  mesaj?: number | null;
  sohbetci?: number | null;
  ilkKezGelen?: number | null;
  geriDonen?: number | null;
  dakikaBasiMesaj?: number | null;
  kismiKayit?: boolean | null;
  kacirilanDk?: number | null;
  kayitDk?: number | null;
}

export interface DakikaGirdisi {
  dakika: number | string;
  adet: number;
}

export interface KlipAni {
  offset: string;
  mesaj?: number | null;
  kat?: number | null;
}

/** The last stream's report. Every member may be missing. */
export interface YayinRaporu {
  oturum?: RaporOturumu | null;
  ozet?: RaporOzeti | null;
  dakikaSerisi?: DakikaGirdisi[] | null;
  klipAnlari?: KlipAni[] | null;
  topChatter?: { username: string; adet: number }[] | null;
  kelimeler?: { kelime: string; adet: number }[] | null;
}

/** The stored summary of one stream. */
export interface YayinOzeti {
  ozet_md: string;
  oneriler_md: string | null;
  model?: string | null;
  olusturuldu?: string | null;
}

/** A summary to store, with the figures it was written from. */
export interface YayinOzetiKaydi {
  stream_id: string | number | null | undefined;
  ozet_md: string;
  oneriler_md: string | null;
  istatistik: Record<string, unknown>;
  model: string;
}

export interface Kalip {
  desen: string;
  kat?: number;
  kanal?: number;
  gozlem?: number;
}

/** Title patterns measured in a category, and the channel's own best titles. */
export interface BaslikOnerisi {
  yeterliVeri?: boolean;
  ornek?: number;
  gerekli?: number;
  kanalSayisi?: number;
  kelimeKaliplari?: Kalip[];
  bicimKaliplari?: Kalip[];
  kendiEnIyi?: Array<{ baslik: string; ortalama?: number }>;
}

/** A change of the stream's title or category; only the changed fields travel. */
export interface YayinBilgisi {
  baslik?: string;
  kategoriId?: Kategori['id'];
}

/** The channel's chat modes as the bot holds them; every field may be missing. */
export interface KanalAyar {
  slow_mode?: boolean;
  message_interval?: number;
  subscribers_mode?: boolean;
  emotes_mode?: boolean;
  followers_mode?: boolean;
  account_age_mode?: boolean;
  allow_link?: boolean;
  [k: string]: unknown;
}

export type ModAction = 'ban' | 'timeout' | 'mesaj-sil';

/** A moderation step; `dakika` with "timeout" only, `mesajId` with "mesaj-sil" only. */
export interface ModerasyonIstegi {
  islem: ModAction;
  kanal: string;
  hedef: string;
  dakika?: number;
  mesajId?: string;
}

// ---------------------------------------------------------------- wire

const panel = '/api/panel';

/** Each path once; the query is added by the function that uses it. */
const yollar = {
  yayinDurum: `${panel}/yayin-durum`,
  akis: `${panel}/akis`,
  pano: `${panel}/pano`,
  overlay: `${panel}/overlay`,
  ayarlar: `${panel}/settings`,
  rapor: `${panel}/report`,
  yayinOzet: `${panel}/yayin-ozet`,
  baslikOneri: `${panel}/baslik-oneri`,
  kategoriAra: `${panel}/kategori-ara`,
  yayinBilgi: `${panel}/yayin-bilgi`,
  klipIsaret: `${panel}/klip-isaret`,
  xpLiderlik: `${panel}/xp-liderlik`,
  muzikDurum: `${panel}/muzik-durum`,
  muzikKontrol: `${panel}/muzik-kontrol`,
  oduller: `${panel}/oduller`,
  kanalAyar: `${panel}/kanal-ayar`,
  kullaniciGecmis: `${panel}/kullanici-gecmis`,
  sohbetGonder: `${panel}/sohbet/gonder`,
  sohbetRozet: `${panel}/sohbet-rozet`,
  botKanalEkle: `${panel}/bot-kanal-ekle`,
  moderasyon: `${panel}/moderasyon`,
  modKayitlari: '/api/public/modlogs',
  arsivAra: '/api/public/v1/search',
} as const;

const q = (v: string | number) => encodeURIComponent(String(v));

/**
 * One request through the proxy. `yontem` travels only when given; `govde`
 * travels whenever a body value is given (anything but undefined), as that
 * value's JSON text, so a null body is sent as "null". Resolves with the
 * parsed answer, rejects with the back end's error text.
 */
function istek<T>(yol: string, yontem?: 'POST' | 'DELETE', govde?: unknown): Promise<T> {
  const args: { yol: string; yontem?: string; govde?: string } = { yol };
  if (yontem) args.yontem = yontem;
  if (govde !== undefined) args.govde = JSON.stringify(govde);
  return commands.morvaneIstek<T>(args);
}

export const hesapServisi = {
  // stream centre
  yayinDurumu: () => istek<YayinDurumu | null>(yollar.yayinDurum),
  /** The feed; with `bekle` (the last version seen) the service holds the request until the feed moves on. */
  akis: (bekle?: number) => istek<Akis | null>(bekle === undefined ? yollar.akis : `${yollar.akis}?bekle=${q(bekle)}`),
  pano: () => istek<PanoCevabi | null>(yollar.pano),
  /** Stores the whole record, unknown fields included; answers the record as stored. */
  panoKaydet: (pano: Pano) => istek<PanoCevabi | null>(yollar.pano, 'POST', pano),
  overlay: () => istek<{ token?: unknown }>(yollar.overlay),
  botAyarlari: () => istek<BotAyarlari>(yollar.ayarlar),
  /** Writes the given switches; answers the whole record as stored. */
  botAyarlariYaz: (degisiklik: BotAyarlari) => istek<BotAyarlari>(yollar.ayarlar, 'POST', degisiklik),
  rapor: () => istek<YayinRaporu>(yollar.rapor),
  yayinOzeti: (streamId: string | number) => istek<{ ozet?: YayinOzeti | null }>(`${yollar.yayinOzet}?stream_id=${q(streamId)}`),
  yayinOzetiKaydet: (kayit: YayinOzetiKaydi) => istek<{ ok?: unknown }>(yollar.yayinOzet, 'POST', kayit),

  // dashboard widgets
  baslikOnerisi: (kategoriId: Kategori['id']) => istek<BaslikOnerisi>(`${yollar.baslikOneri}?kategori_id=${q(kategoriId)}`),
  kategoriAra: (aranan: string) => istek<{ kategoriler?: unknown }>(`${yollar.kategoriAra}?q=${q(aranan)}`),
  /** Answers what the platform now holds; `dogrulanamadi` when it cannot read it back (channel offline). */
  yayinBilgisiKaydet: (degisiklik: YayinBilgisi) =>
    istek<{ baslik?: string; kategori?: Kategori; dogrulanamadi?: boolean } | null>(yollar.yayinBilgi, 'POST', degisiklik),
  /** Marks this moment of the live stream. */
  klipIsaretle: (not: string | null) => istek<{ isaret?: { saniye?: number } } | null>(yollar.klipIsaret, 'POST', { not }),
  /** The clip markers of a stream ("aktif": the current or last one). */
  klipIsaretleri: (streamId: string) => istek<{ isaretler?: unknown }>(`${yollar.klipIsaret}?stream_id=${q(streamId)}`),
  klipIsaretiSil: (id: string | number) => istek<unknown>(`${yollar.klipIsaret}?id=${q(id)}`, 'DELETE'),
  xpLiderlik: () => istek<{ liderlik?: unknown }>(yollar.xpLiderlik),
  /** The song queue; older services answer it as `sarkilar`. */
  muzikDurumu: () => istek<{ kuyruk?: unknown; sarkilar?: unknown }>(yollar.muzikDurum),
  muzikKontrol: (komut: { atla: true }) => istek<unknown>(yollar.muzikKontrol, 'POST', komut),
  oduller: () => istek<{ talepler?: unknown }>(yollar.oduller),
  /** Answers `{ ayar: KanalAyar }`; the widget checks it. */
  kanalAyari: () => istek<unknown>(yollar.kanalAyar),
  kanalAyariYaz: (degisiklik: KanalAyar) => istek<unknown>(yollar.kanalAyar, 'POST', degisiklik),

  // chat
  /** A channel's public moderation log: a list, or `{ logs: [...] }`; read by `readModLog`. */
  modKayitlari: (kanal: string, limit: number) => istek<unknown>(`${yollar.modKayitlari}/${q(kanal)}?limit=${limit}`),
  /** The messages the bot kept of one user in a channel: a list of records, checked by the caller. */
  kullaniciGecmisi: (kanal: string, kullanici: string) =>
    istek<unknown>(`${yollar.kullaniciGecmis}?kanal=${q(kanal)}&kullanici=${q(kullanici)}`),
  /** Sends a chat message as the paired account. */
  sohbetGonder: (kanal: string, icerik: string) => istek<unknown>(yollar.sohbetGonder, 'POST', { kanal, icerik }),
  /** Loyalty badges of chat users, keyed by name. */
  sohbetRozetleri: (kanal: string, kullanicilar: readonly string[]) =>
    istek<{ rozetler?: unknown } | null>(`${yollar.sohbetRozet}?kanal=${q(kanal)}&kullanicilar=${q(kullanicilar.join(','))}`),
  /** The channel's archive of the last 7 days, at most 50 entries: `{ veri: [...] }`, read by the caller. */
  sohbetArsivi: (kanal: string) => istek<unknown>(`${yollar.arsivAra}?kanal=${q(kanal)}&limit=50&gun=7`),
  /** Asks the bot to join a channel's chat. */
  botKanalEkle: (channelSlug: string, chatroomId: number) => istek<unknown>(yollar.botKanalEkle, 'POST', { channelSlug, chatroomId }),
  /** Ban, timeout or message deletion carried out as the paired account. */
  moderasyon: (govde: ModerasyonIstegi) => istek<unknown>(yollar.moderasyon, 'POST', govde),
} as const;

// A trailing status in parentheses: "(404)" or "(404 Not Found)", with any
// white space after it. The white space before it is trimmed apart, which
// keeps the match linear on long runs of blanks.
const sondakiDurum = /\(\d{3}[^)]*\)\s*$/;

/** The error's text for display, without a trailing HTTP status in parentheses. */
export function hataMetni(hata: unknown): string {
  const metin = String(hata);
  const m = sondakiDurum.exec(metin);
  return m ? metin.slice(0, m.index).trimEnd() : metin;
}
