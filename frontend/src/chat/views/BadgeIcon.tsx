// The platform's badge icons, drawn in a 24×24 box, and the channel's
// subscriber badge images.
import { memo } from 'react';
import { foldCase } from '../../shell/text';
import type { SubscriberBadge } from '../platform/channel';
import type { MessageBadge } from '../platform/message';
import { subscriberBadgeImage } from '../platform/messages';

const YESIL = '#53fc18';
// The square with its corners cut 7 units deep.
const sekizgen = (renk: string) => `<polygon points="7,0 17,0 24,7 24,17 17,24 7,24 0,17 0,7" fill="${renk}"/>`;

const mikrofon =
  '<g fill="none" stroke="#fff" stroke-width="1.8" stroke-linecap="round">' +
  '<rect x="9.5" y="5" width="5" height="9" rx="2.5" fill="#fff" stroke="none"/>' +
  '<path d="M7.5 11.5a4.5 4.5 0 0 0 9 0M12 16v3M9.5 19h5"/></g>';

const kilic =
  '<g fill="none" stroke="#fff" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">' +
  '<path d="M17.5 5.5 10 13M17.5 5.5v2.5M17.5 5.5H15M8 12.5l3.5 3.5M9.5 14.5l-3 3"/></g>';

const hediyeKutusu =
  `<g fill="none" stroke="${YESIL}" stroke-width="1.8" stroke-linejoin="round">` +
  '<rect x="4" y="10" width="16" height="10"/><rect x="3" y="7" width="18" height="3"/>' +
  '<path d="M12 7v13M12 7c-1.5-3-5-3.5-5-1.5S10 7 12 7c1.5-3 5-3.5 5-1.5S14 7 12 7"/></g>';

const yazi = (metin: string | number, boyut: number, kalinlik: number, renk: string) =>
  `<text x="12" y="16" text-anchor="middle" font-size="${boyut}" font-weight="${kalinlik}" fill="${renk}" font-family="sans-serif">${metin}</text>`;

/** The founder rank the icon shows: a number from the platform; anything else is 1. */
function founderRank(count: unknown): number {
  return typeof count === 'number' && Number.isFinite(count) && count !== 0 ? count : 1;
}

interface IkonTanimi {
  baslik: string;
  yesil: boolean;
  /** The icon's SVG content in a 24×24 box. */
  ciz: (count: number | undefined) => string;
}

/** Badge icons by platform badge type. */
export const badgeIcons: Readonly<Record<string, IkonTanimi>> = {
  broadcaster: { baslik: 'Yayıncı', yesil: false, ciz: () => sekizgen('#9147ff') + mikrofon },
  moderator: { baslik: 'Moderatör', yesil: false, ciz: () => sekizgen('#1e7fe8') + kilic },
  global_moderator: { baslik: 'Global Moderatör', yesil: false, ciz: () => sekizgen('#00c7ac') + kilic },
  vip: {
    baslik: 'VIP',
    yesil: false,
    ciz: () => sekizgen('#241a02') + '<path d="M5 16.5 6.5 8l3.5 4 2-5.5 2 5.5 3.5-4 1.5 8.5z" fill="#f5b800"/>',
  },
  og: { baslik: 'OG', yesil: false, ciz: () => sekizgen('#eb0e8c') + yazi('OG', 10, 900, '#f5b800') },
  founder: {
    baslik: 'Kurucu',
    yesil: false,
    ciz: (count) => '<circle cx="12" cy="12" r="12" fill="#f5b800"/>' + yazi(founderRank(count), 11, 700, '#1a1a1a'),
  },
  verified: {
    baslik: 'Doğrulanmış',
    yesil: true,
    ciz: () =>
      `<g fill="none" stroke="${YESIL}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">` +
      '<circle cx="12" cy="12" r="10"/><path d="m7.5 12.5 3 3 6-6.5"/></g>',
  },
  staff: {
    baslik: 'Kick Ekibi',
    yesil: true,
    ciz: () => sekizgen(YESIL) + '<path d="M8 6h3v4.5L14.5 6H18l-4.5 6 4.5 6h-3.5L11 13.5V18H8z" fill="#0a0a0a"/>',
  },
  gift: { baslik: 'Hediye Abonelik', yesil: true, ciz: () => hediyeKutusu },
  sub_gift: { baslik: 'Hediye Abonelik', yesil: true, ciz: () => hediyeKutusu },
  subscriber: {
    baslik: 'Abone',
    yesil: true,
    ciz: () => `<path d="m12 2 2.9 6.3 6.9.8-5.1 4.7 1.4 6.8L12 17.2l-6.1 3.4 1.4-6.8L2.2 9.1l6.9-.8z" fill="${YESIL}"/>`,
  },
};

// Each icon is one image, made once per type (and founder rank) and shared by
// every row: an inline drawing would put half a dozen elements in each row of
// a busy list.
const iconImages = new Map<string, string>();

/** The icon of a badge type as an image address (an SVG document in a data address). */
export function badgeIconImage(tur: string, count: number | undefined): string {
  // Keyed by what the icon shows, so odd ranks share the image they draw as.
  const key = tur === 'founder' ? `${tur}:${founderRank(count)}` : tur;
  let src = iconImages.get(key);
  if (src === undefined) {
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">${badgeIcons[tur].ciz(count)}</svg>`;
    src = `data:image/svg+xml,${encodeURIComponent(svg)}`;
    iconImages.set(key, src);
  }
  return src;
}

/** Other platform type names that share a row of the table. */
export const badgeAliases: Readonly<Record<string, string>> = {
  sub_gifter: 'gift',
  subgifter: 'gift',
  gifter: 'gift',
  founders: 'founder',
};

export function badgeType(type: string): string {
  const t = foldCase(type);
  return Object.hasOwn(badgeAliases, t) ? badgeAliases[t] : t;
}

/** The tooltip of a badge: counted titles for gifts, months and founder rank. */
export function badgeTitle(tur: string, count: number | undefined): string {
  if (count) {
    if (tur === 'gift') return `${count} hediye abonelik`;
    if (tur === 'subscriber') return `${count} ay abone`;
    if (tur === 'founder') return `${count}. kurucu`;
  }
  return Object.hasOwn(badgeIcons, tur) ? badgeIcons[tur].baslik : '';
}

interface BadgeIconProps {
  badge: MessageBadge;
  subscriberBadges: SubscriberBadge[];
}

export const BadgeIcon = memo(function BadgeIcon({ badge, subscriberBadges }: BadgeIconProps) {
  const tur = badgeType(badge.type);
  if (tur === 'subscriber') {
    const img = subscriberBadgeImage(subscriberBadges, badge.count);
    if (img) {
      const ay = img.months ?? badge.count;
      return (
        <img
          className="badge-img"
          src={img.src}
          alt={ay !== undefined && ay !== null ? `${ay} ay abone` : ' ay abone'}
          title={badge.count !== undefined ? `${badge.count} ay abone` : 'Abone'}
          draggable={false}
        />
      );
    }
  }
  if (!Object.hasOwn(badgeIcons, tur)) return null;
  const baslik = badgeTitle(tur, badge.count);
  return (
    <img
      className={badgeIcons[tur].yesil ? 'badge-svg kick-yesil' : 'badge-svg'}
      src={badgeIconImage(tur, badge.count)}
      alt={baslik}
      title={baslik}
      data-rozet={tur}
      draggable={false}
    />
  );
});
