// The page's alert, confirm and prompt in the real window: the program's own
// dialogs, titled with its name, with buttons in the interface's language and
// the page's dark or light look; the button pressed answers the page. The
// dialogs are read and pressed through the accessibility layer (e2e/lib/dialogs.py).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, fakes } from '../lib/app.mjs';
import { luminance, noDialog, oneDialog, pressDialogButton } from '../lib/dialogs.mjs';

let app;
before(async () => {
  await fakes.reset();
  app = await startApp();
});
after(async () => {
  await app?.stop();
  await app?.profile.remove();
});

/**
 * Calls window[kind](...args) once this command has returned (the dialog
 * holds the page until it is answered); the answer, [its type, its value],
 * lands in window.__answer.
 */
function ask(session, kind, ...args) {
  return session.exec(
    `const [kind, args] = arguments;
     window.__answer = null;
     setTimeout(() => { const v = window[kind](...args); window.__answer = [typeof v, v ?? null]; }, 0);
     return true;`,
    [kind, args],
  );
}

/** The page's answer, once the dialog has let it go. */
const answerOf = (session) => session.waitFor('return window.__answer', { what: 'the page got its answer' });

const shown = ({ title, texts, buttons, entries }) => ({ title, texts, buttons, entries });

test('the ban confirmation: the program name, Turkish buttons, dark like the page; each button answers', async () => {
  const { session } = app;
  const text = 'Kotu_Biri kullanıcısını kalıcı olarak banlıyorsunuz. Emin misiniz?';
  for (const [button, answer] of [['Tamam', true], ['İptal', false]]) {
    await ask(session, 'confirm', text);
    const dialog = await oneDialog('the confirmation');
    assert.deepEqual(shown(dialog), { title: 'MORVANE', texts: [text], buttons: ['İptal', 'Tamam'], entries: [] });
    assert.ok((await luminance(dialog.box)) < 0.35, 'a dark dialog over the dark theme');
    await pressDialogButton(button);
    assert.deepEqual(await answerOf(session), ['boolean', answer]);
    await noDialog('the confirmation closed');
  }
});

test('after switching to English and a light theme: an alert and a prompt follow', async () => {
  const { session } = app;
  await session.find('#settings-btn').then((b) => b.click());
  await session.find('.language-picker button[title="English"]').then((b) => b.click());
  await session.find('.theme-swatch[title="Nane"]').then((b) => b.click());
  await session.waitFor(
    'return document.documentElement.lang === "en" && document.documentElement.classList.contains("theme-pastel-nane")',
    { what: 'English and the light theme applied' },
  );

  await ask(session, 'alert', 'Saved.');
  const alert = await oneDialog('the alert');
  assert.deepEqual(shown(alert), { title: 'MORVANE', texts: ['Saved.'], buttons: ['OK'], entries: [] });
  assert.ok((await luminance(alert.box)) > 0.65, 'a light dialog over the light theme');
  await pressDialogButton('OK');
  assert.deepEqual(await answerOf(session), ['undefined', null]);
  await noDialog('the alert closed');

  for (const [button, typed, answer] of [
    ['OK', 'başka kanal', ['string', 'başka kanal']],
    ['Cancel', 'ignored', ['object', null]],
  ]) {
    await ask(session, 'prompt', 'Channel?', 'testkanal');
    const prompt = await oneDialog('the prompt');
    assert.deepEqual(shown(prompt), { title: 'MORVANE', texts: ['Channel?'], buttons: ['Cancel', 'OK'], entries: ['testkanal'] });
    await pressDialogButton(button, typed);
    assert.deepEqual(await answerOf(session), answer);
    await noDialog('the prompt closed');
  }
});

test('a close the page asks for in the same turn as a dialog still closes the program', async () => {
  // Which of the two the window hears first varies from run to run, so a few
  // windows try it; each must end, whether its dialog showed for a moment or not.
  for (let run = 0; run < 4; run++) {
    const closing = await startApp();
    try {
      await closing.session.exec(
        `setTimeout(() => {
           // Calls still on their way keep the window busy, so the dialog
           // comes in while the close is pending, as on a loaded machine.
           for (let i = 0; i < 2000; i++) window.__MORVANE__.invoke('app|version', {}).catch(() => {});
           window.__MORVANE__.invoke('window|close', {}).catch(() => {});
           alert('Kapanıyor');
         }, 0);
         return true;`,
      // The window may be gone before the driver has carried this script's
      // own answer back; whether it closed is what the exit status says.
      ).catch(() => {});
      let status = await closing.exitStatus(5000);
      if (status === null) {
        // The dialog won: the user answers it, and the close must still happen.
        await pressDialogButton('Tamam').catch(() => {});
        status = await closing.exitStatus(10000);
      }
      assert.equal(status, 0, `run ${run}: the program is still open`);
    } finally {
      await closing.stop().catch(() => {});
      await closing.profile.remove();
    }
  }
});
