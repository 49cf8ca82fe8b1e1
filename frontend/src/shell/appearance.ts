// Applies the settings' look to the document: chat variables, compact and
// time-stamp classes, the theme class. Run by the root on mount and on every
// change of the settings record.
import { hosts } from '../config';
import type { Settings } from './settings';

export function applyAppearance(s: Settings, root: HTMLElement = document.documentElement): void {
  root.style.setProperty('--chat-font-size', `${s.fontSize}px`);
  root.style.setProperty('--chat-line-height', String(s.lineHeight));
  root.style.setProperty('--chat-msg-gap', `${s.messageGap}px`);
  root.classList.toggle('appearance-compact', s.compact === true);
  root.classList.toggle('appearance-no-ts', s.timestamps === false);
  for (const c of Array.from(root.classList)) if (c.startsWith('theme-')) root.classList.remove(c);
  root.classList.add(`theme-${s.theme}`);
  // The pre-paint script's background gives way to the palette rules.
  root.style.removeProperty('background');
  root.style.removeProperty('background-color');
}

const FONT_LINK_ID = 'morvane-web-font';

/**
 * Adds the web font's stylesheet once; the system font serves until it
 * arrives. The sheet is loaded for another medium first, so that a slow or
 * unreachable font host can never hold back the page's rendering; it applies
 * once it has loaded.
 */
export function ensureWebFont(doc: Document = document): void {
  if (!hosts.fontCssHost || doc.getElementById(FONT_LINK_ID)) return;
  const link = doc.createElement('link');
  link.id = FONT_LINK_ID;
  link.rel = 'stylesheet';
  link.media = 'print';
  link.addEventListener('load', () => (link.media = 'all'), { once: true });
  link.href = `${hosts.fontCssHost}/css2?family=Inter:wght@300;400;500;600;700&display=swap`;
  doc.head.appendChild(link);
}
