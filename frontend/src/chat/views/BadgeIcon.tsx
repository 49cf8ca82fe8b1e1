// The platform's badge icons, drawn in a 24×24 box, and the channel's
// subscriber badge images.
import { memo, type ReactNode } from 'react';
import { foldCase } from '../../shell/text';
import type { SubscriberBadge } from '../platform/channel';
import type { MessageBadge } from '../store/message';
import { subscriberBadgeImage } from '../platform/messages';

const YESIL = '#53fc18';
// The square with its corners cut 7 units deep.
const SEKIZGEN = '7,0 17,0 24,7 24,17 17,24 7,24 0,17 0,7';

const sekizgen = (renk: string) => <polygon points={SEKIZGEN} fill={renk} />;

const mikrofon = (
  <g fill="none" stroke="#fff" strokeWidth="1.8" strokeLinecap="round">
    <rect x="9.5" y="5" width="5" height="9" rx="2.5" fill="#fff" stroke="none" />
    <path d="M7.5 11.5a4.5 4.5 0 0 0 9 0M12 16v3M9.5 19h5" />
  </g>
);

const kilic = (
  <g fill="none" stroke="#fff" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round">
    <path d="M17.5 5.5 10 13M17.5 5.5v2.5M17.5 5.5H15M8 12.5l3.5 3.5M9.5 14.5l-3 3" />
  </g>
);

const hediyeKutusu = (
  <g fill="none" stroke={YESIL} strokeWidth="1.8" strokeLinejoin="round">
    <rect x="4" y="10" width="16" height="10" />
    <rect x="3" y="7" width="18" height="3" />
    <path d="M12 7v13M12 7c-1.5-3-5-3.5-5-1.5S10 7 12 7c1.5-3 5-3.5 5-1.5S14 7 12 7" />
  </g>
);

interface IkonTanimi {
  baslik: string;
  yesil: boolean;
  ciz: (count: number | undefined) => ReactNode;
}

/** Badge icons by platform badge type. */
export const badgeIcons: Readonly<Record<string, IkonTanimi>> = {
  broadcaster: { baslik: 'Yayıncı', yesil: false, ciz: () => <>{sekizgen('#9147ff')}{mikrofon}</> },
  moderator: { baslik: 'Moderatör', yesil: false, ciz: () => <>{sekizgen('#1e7fe8')}{kilic}</> },
  global_moderator: { baslik: 'Global Moderatör', yesil: false, ciz: () => <>{sekizgen('#00c7ac')}{kilic}</> },
  vip: {
    baslik: 'VIP',
    yesil: false,
    ciz: () => (
      <>
        {sekizgen('#241a02')}
        <path d="M5 16.5 6.5 8l3.5 4 2-5.5 2 5.5 3.5-4 1.5 8.5z" fill="#f5b800" />
      </>
    ),
  },
  og: {
    baslik: 'OG',
    yesil: false,
    ciz: () => (
      <>
        {sekizgen('#eb0e8c')}
        <text x="12" y="16" textAnchor="middle" fontSize="10" fontWeight="900" fill="#f5b800" fontFamily="sans-serif">
          OG
        </text>
      </>
    ),
  },
  founder: {
    baslik: 'Kurucu',
    yesil: false,
    ciz: (count) => (
      <>
        <circle cx="12" cy="12" r="12" fill="#f5b800" />
        <text x="12" y="16" textAnchor="middle" fontSize="11" fontWeight="700" fill="#1a1a1a" fontFamily="sans-serif">
          {count || 1}
        </text>
      </>
    ),
  },
  verified: {
    baslik: 'Doğrulanmış',
    yesil: true,
    ciz: () => (
      <g fill="none" stroke={YESIL} strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
        <circle cx="12" cy="12" r="10" />
        <path d="m7.5 12.5 3 3 6-6.5" />
      </g>
    ),
  },
  staff: {
    baslik: 'Kick Ekibi',
    yesil: true,
    ciz: () => (
      <>
        {sekizgen(YESIL)}
        <path d="M8 6h3v4.5L14.5 6H18l-4.5 6 4.5 6h-3.5L11 13.5V18H8z" fill="#0a0a0a" />
      </>
    ),
  },
  gift: { baslik: 'Hediye Abonelik', yesil: true, ciz: () => hediyeKutusu },
  sub_gift: { baslik: 'Hediye Abonelik', yesil: true, ciz: () => hediyeKutusu },
  subscriber: {
    baslik: 'Abone',
    yesil: true,
    ciz: () => (
      <path d="m12 2 2.9 6.3 6.9.8-5.1 4.7 1.4 6.8L12 17.2l-6.1 3.4 1.4-6.8L2.2 9.1l6.9-.8z" fill={YESIL} />
    ),
  },
};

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
  const ikon = badgeIcons[tur];
  const baslik = badgeTitle(tur, badge.count);
  return (
    <svg
      className={ikon.yesil ? 'badge-svg kick-yesil' : 'badge-svg'}
      viewBox="0 0 24 24"
      role="img"
      aria-label={baslik}
      data-rozet={tur}
    >
      <title>{baslik}</title>
      {ikon.ciz(badge.count)}
    </svg>
  );
});
