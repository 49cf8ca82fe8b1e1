// The eight colour themes in the order the settings popover shows them. The
// palettes themselves live in theme.css; this list carries what the page
// needs outside the stylesheet (names, swatch colours, the valid ids).

export const themes = [
  { id: 'terminal', name: 'Terminal', bg: '#000000', accent: '#53fc18' },
  { id: 'gece', name: 'Gece', bg: '#0d1320', accent: '#6ea1ff' },
  { id: 'komur', name: 'Kömür', bg: '#161514', accent: '#ffb454' },
  { id: 'pastel-mor', name: 'Mor', bg: '#f3eefb', accent: '#9b7bd4' },
  { id: 'pastel-pembe', name: 'Pembe', bg: '#fbeef3', accent: '#e07ba6' },
  { id: 'pastel-nane', name: 'Nane', bg: '#e9f7f0', accent: '#4cb98c' },
  { id: 'pastel-mavi', name: 'Mavi', bg: '#eaf2fb', accent: '#5b9bd5' },
  { id: 'pastel-seftali', name: 'Şeftali', bg: '#fdf0e9', accent: '#e88c5a' },
] as const;

export type ThemeId = (typeof themes)[number]['id'];

export function isThemeId(v: unknown): v is ThemeId {
  return typeof v === 'string' && themes.some((t) => t.id === v);
}

/** A swatch is light when its background is not black and its red part is above 0x80. */
export function isLightSwatch(bg: string): boolean {
  return bg.toLowerCase() !== '#000000' && parseInt(bg.slice(1, 3), 16) > 0x80;
}
