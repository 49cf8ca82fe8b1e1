// The page's calls to the account service go through the back end's request
// proxy (`morvane_istek`); these two helpers shape its arguments and prepare
// its error texts for display.
import { commands } from '../shell/commands';

export type { LoginStatus, PairingStatus } from '../shell/commands';

/**
 * One request to the account service. `yontem` travels only when non-empty;
 * `govde` travels whenever a body value is given (anything but undefined), as
 * that value's JSON text, so a null body is sent as "null". Resolves with the
 * parsed answer, rejects with the back end's error text.
 */
export function morvaneIstek<T = unknown>(yol: string, yontem?: string, govde?: unknown): Promise<T> {
  const args: { yol: string; yontem?: string; govde?: string } = { yol };
  if (yontem) args.yontem = yontem;
  if (govde !== undefined) args.govde = JSON.stringify(govde);
  return commands.morvaneIstek<T>(args);
}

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
