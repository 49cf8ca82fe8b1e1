// The program's own toolkit dialogs (the page's alert, confirm and prompt),
// read and pressed through the accessibility layer by dialogs.py.
import { execFile } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { eventually } from './app.mjs';
import { scaled } from './time.mjs';

const APP = 'com.dovra.morvane';
const script = join(dirname(fileURLToPath(import.meta.url)), 'dialogs.py');
const run = promisify(execFile);

/** The program's open dialogs: [{ title, texts, buttons, entries, box }]. */
export async function openDialogs() {
  const { stdout } = await run('/usr/bin/python3', [script, APP, 'show'], { timeout: scaled(10000) });
  return JSON.parse(stdout);
}

/** Waits until exactly one dialog is open; returns it. */
export function oneDialog(what) {
  return eventually(async () => {
    const open = await openDialogs();
    return open.length === 1 && open[0];
  }, what);
}

/** Presses the open dialog's button `label`, after typing `text` into its entry when given. */
export async function pressDialogButton(label, text) {
  const args = [script, APP, 'press', label, ...(text === undefined ? [] : [text])];
  await run('/usr/bin/python3', args, { timeout: scaled(10000) });
}

/** Waits until no dialog of the program is open. */
export function noDialog(what) {
  return eventually(async () => (await openDialogs()).length === 0, what);
}

/** The mean luminance (0 black … 1 white) of a box of the screen. */
export async function luminance({ x, y, width, height }) {
  const { stdout } = await run(
    'import',
    ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '-resize', '1x1!', '-format', '%[fx:luminance]', 'info:'],
    { timeout: scaled(10000) },
  );
  return Number(stdout);
}
