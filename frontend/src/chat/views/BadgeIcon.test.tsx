import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { BadgeIcon } from './BadgeIcon';
import type { MessageBadge } from '../platform/message';

/** The SVG document inside a badge image's data address. */
function svgOf(img: HTMLImageElement): Document {
  const src = img.getAttribute('src') ?? '';
  const prefix = 'data:image/svg+xml,';
  expect(src.startsWith(prefix)).toBe(true);
  return new DOMParser().parseFromString(decodeURIComponent(src.slice(prefix.length)), 'image/svg+xml');
}

function draw(badge: MessageBadge): HTMLImageElement {
  const { container } = render(<BadgeIcon badge={badge} subscriberBadges={[]} />);
  const img = container.querySelector('img');
  expect(img).not.toBeNull();
  return img!;
}

describe('badge icons', () => {
  it.each([
    // type, count, title, green, what the drawing holds
    ['moderator', undefined, 'Moderatör', false, 'polygon'],
    ['Sub_Gifter', 5, '5 hediye abonelik', true, 'rect'],
    ['subscriber', 7, '7 ay abone', true, 'path'],
    ['founders', 3, '3. kurucu', false, 'text'],
  ] as const)('%s (%s) is one image titled "%s"', (type, count, title, green, shape) => {
    const img = draw({ type, count } as MessageBadge);
    expect(img.alt).toBe(title);
    expect(img.title).toBe(title);
    expect(img.classList.contains('kick-yesil')).toBe(green);
    const svg = svgOf(img);
    expect(svg.querySelector('parsererror')).toBeNull();
    expect(svg.documentElement.getAttribute('viewBox')).toBe('0 0 24 24');
    expect(svg.querySelector(shape)).not.toBeNull();
  });

  it('draws the founder rank as its number, and anything else the platform sends as 1 (never as markup)', () => {
    expect(svgOf(draw({ type: 'founder', count: 12 })).querySelector('text')?.textContent).toBe('12');
    const hostile = draw({ type: 'founder', count: '</text><image href="https://x.test/a"/>' as unknown as number });
    const svg = svgOf(hostile);
    expect(svg.querySelector('image')).toBeNull();
    expect(svg.querySelector('text')?.textContent).toBe('1');
  });

  it('gives every row with the same badge the same image address, and draws nothing for an unknown type', () => {
    const a = draw({ type: 'vip' }).getAttribute('src');
    const b = draw({ type: 'vip' }).getAttribute('src');
    expect(a).toBe(b);
    const { container } = render(<BadgeIcon badge={{ type: 'no_such_badge' }} subscriberBadges={[]} />);
    expect(container.innerHTML).toBe('');
  });
});
