// The limits of the connect screen's inputs. The name's is one value for the
// screen, its manual form and the copy of its input that index.html paints
// before the front end runs (the build writes it there, into the attribute
// that holds the placeholder below).

/**
 * The longest text the connect screen's input takes, in UTF-16 units. The
 * platform's channel names are at most 25 characters; 64 leaves room for
 * blanks pasted around one, and the lookup address made from it stays short.
 */
export const CONNECT_INPUT_LIMIT = 64;

/**
 * The longest text the manual form's chat-room id takes: the digits of the
 * largest id the page reads exactly (Number.MAX_SAFE_INTEGER, 16 digits), a
 * sign and blanks pasted around it.
 */
export const MANUAL_ID_LIMIT = String(Number.MAX_SAFE_INTEGER).length + 4;

export const CONNECT_LIMIT_PLACEHOLDER = '__MORVANE_CONNECT_LIMIT__';

/** The page with the limit written in; it must hold the placeholder exactly once. */
export function fillConnectLimit(html: string): string {
  const parts = html.split(CONNECT_LIMIT_PLACEHOLDER);
  if (parts.length !== 2) throw new Error(`index.html must name ${CONNECT_LIMIT_PLACEHOLDER} once`);
  return parts.join(String(CONNECT_INPUT_LIMIT));
}

/** The text cut to the limit, without leaving half of a surrogate pair at its end. */
export function cutToConnectLimit(text: string): string {
  if (text.length <= CONNECT_INPUT_LIMIT) return text;
  const end = CONNECT_INPUT_LIMIT;
  const last = text.charCodeAt(end - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? end - 1 : end);
}
