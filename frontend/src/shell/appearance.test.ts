import { describe, expect, it, vi } from 'vitest';

vi.mock('../config', () => ({ hosts: { fontCssHost: 'https://fonts.example' } }));

import { ensureWebFont } from './appearance';

describe('web font', () => {
  it('never applies the font sheet before it has loaded, and adds it once', () => {
    ensureWebFont();
    ensureWebFont();
    const links = document.head.querySelectorAll('link[rel="stylesheet"]');
    expect(links).toHaveLength(1);
    const link = links[0] as HTMLLinkElement;
    expect(link.href).toBe('https://fonts.example/css2?family=Inter:wght@300;400;500;600;700&display=swap');
    // A sheet for another medium holds back nothing; a slow host only delays the font.
    expect(link.media).toBe('print');
    link.dispatchEvent(new Event('load'));
    expect(link.media).toBe('all');
  });
});
