// Web links and emote tokens inside chat text, split into plain pieces that
// the views render as text nodes, links and images. Nothing here builds HTML.
import { openUrl } from '../../shell/api';

/** One piece of a message text. */
export type Piece =
  | { tur: 'metin'; metin: string }
  | { tur: 'link'; metin: string; href: string }
  | { tur: 'emote'; id: string; ad: string };

// A start, then at least one character that is neither blank nor "<", then a
// last character that is not trailing punctuation. Greedy, so the longest run
// wins and punctuation inside the address stays in it.
const LINK_KALIBI = /(?:https?:\/\/|www\.)[^\s<]+[^\s<.,!?:;)\]}'"]/gi;

const EMOTE_START = '[emote:';

const SEMA = /^https?:\/\//i;

/**
 * The absolute address a link opens: "https://" in front when the text has no
 * http(s) scheme of its own. Only http and https addresses with a host come
 * back; anything else (an unparsable text, another scheme) is none, so it is
 * never made a link and never opened.
 */
export function linkTarget(metin: string): string | null {
  const mutlak = SEMA.test(metin) ? metin : `https://${metin}`;
  try {
    const u = new URL(mutlak);
    if ((u.protocol !== 'https:' && u.protocol !== 'http:') || !u.hostname) return null;
    return u.href;
  } catch {
    return null;
  }
}

/** Splits a text into plain pieces and links, left to right without overlap. */
export function linkify(metin: string): Piece[] {
  const out: Piece[] = [];
  let son = 0;
  const metinEkle = (s: string) => {
    if (!s) return;
    const onceki = out[out.length - 1];
    if (onceki && onceki.tur === 'metin') onceki.metin += s;
    else out.push({ tur: 'metin', metin: s });
  };
  for (const m of metin.matchAll(LINK_KALIBI)) {
    const i = m.index ?? 0;
    const href = linkTarget(m[0]);
    if (!href) continue;
    metinEkle(metin.slice(son, i));
    out.push({ tur: 'link', metin: m[0], href });
    son = i + m[0].length;
  }
  metinEkle(metin.slice(son));
  return out;
}

/**
 * A message text as pieces: emote tokens become emotes, the rest goes through
 * `linkify` (or stays plain text when `links` is false, as in reply quotes,
 * whose click opens the chain).
 */
export function messagePieces(content: string, links = true): Piece[] {
  if (!content) return [];
  const out: Piece[] = [];
  const appendText = (s: string) => {
    if (!s) return;
    if (links) for (const p of linkify(s)) out.push(p);
    else out.push({ tur: 'metin', metin: s });
  };
  let end = 0;
  for (const token of emoteTokens(content)) {
    appendText(content.slice(end, token.start));
    out.push({ tur: 'emote', id: token.id, ad: token.name });
    end = token.end;
  }
  appendText(content.slice(end));
  return out;
}

/**
 * The emote tokens of a text, left to right without overlap: "[emote:", the
 * id's digits, ":", a name up to the first "]", and that "]". The name may be
 * empty: the platform sends "[emote:37244:]" for some emotes.
 *
 * One pass over the text. A pattern with the name as "any run without ]"
 * tries the name again at every "[emote:" and reads to the end of the text
 * each time when no "]" follows, which makes a text of many unclosed tokens
 * quadratic; here a start without a "]" after it ends the search, as no later
 * start can have one either.
 */
function* emoteTokens(text: string): Generator<{ start: number; end: number; id: string; name: string }> {
  let start = text.indexOf(EMOTE_START);
  while (start >= 0) {
    const idStart = start + EMOTE_START.length;
    let idEnd = idStart;
    while (idEnd < text.length && text.charCodeAt(idEnd) >= 0x30 && text.charCodeAt(idEnd) <= 0x39) idEnd++;
    if (idEnd > idStart && text.charCodeAt(idEnd) === 0x3a) {
      const close = text.indexOf(']', idEnd + 1);
      if (close < 0) return;
      yield { start, end: close + 1, id: text.slice(idStart, idEnd), name: text.slice(idEnd + 1, close) };
      start = text.indexOf(EMOTE_START, close + 1);
    } else {
      // No start can lie inside "[emote:" and the digits after it.
      start = text.indexOf(EMOTE_START, idEnd);
    }
  }
}

/**
 * Opens an address in the system browser; "https://" is put in front when it
 * has no http(s) scheme. When the opener fails the page tries a new window
 * (the shell refuses navigation of the app window itself), and a failure of
 * that is ignored. Addresses that are not http(s) are not opened at all.
 */
export function openExternal(adres: string): void {
  const url = linkTarget(adres);
  if (!url) return;
  openUrl(url).catch(() => {
    try {
      window.open(url, '_blank', 'noopener,noreferrer');
    } catch {
      /* nothing more to try */
    }
  });
}

/** Web search for a text, opened in the system browser. */
export function searchWeb(metin: string): void {
  openExternal(`https://www.google.com/search?q=${encodeURIComponent(metin)}`);
}
