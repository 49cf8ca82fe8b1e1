// Runs the shell's page script and its relay (the raw strings inside
// src/shell/page_script.cpp, the one copy there is) in a DOM and checks which
// clicks reach the opener, which presses move the window, and which calls
// are posted. The DOM has one script world: the relay runs beside the page
// script here, in a world of its own in the shell.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';

const source = readFileSync(resolve(import.meta.dirname, '../../../src/shell/page_script.cpp'), 'utf8');
// The limits are filled in from the back end's bridge header, as the shell does.
const header = readFileSync(resolve(import.meta.dirname, '../../../src/shell/bridge.hpp'), 'utf8');
const [, units, shift] = /kMaxBridgeMessageBytes = size_t\{(\d+)\} << (\d+);/.exec(header)!;
const tooLarge = /kBridgeMessageTooLarge = (".*?");/.exec(header)![1];
const busy = /kBridgeBusy = (".*?");/.exec(header)![1];
const [, perMessage] = /kMaxBridgeBytesInFlight = (\d+) \* kMaxBridgeMessageBytes;/.exec(header)!;
const maxMessage = Number(units) * 2 ** Number(shift);
const [fits, pageTemplate, relayTemplate] = [...source.matchAll(/R"JS\(([\s\S]*?)\)JS"/g)].map((m) => m[1]);
const script = pageTemplate
  .replace('@FITS@', fits)
  .replace('@TOKEN@', 'tok')
  .replace('@MAX_MESSAGE@', String(maxMessage))
  .replace('@TOO_LARGE@', tooLarge)
  .replace('@MAX_IN_FLIGHT@', String(Number(perMessage) * maxMessage))
  .replace('@BUSY@', busy);
const relay = relayTemplate
  .replace('@FITS@', fits)
  .replace('@MAX_MESSAGE@', String(maxMessage))
  .replace('@CALL@', 'morvane')
  .replace('@LOOK@', 'morvaneLook');

const posted: { cmd: string; args: unknown }[] = [];
let messages = 0;
// Calls are posted once the turn's script has run.
const turnEnds = () => new Promise((r) => setTimeout(r, 0));
// What the back end answers the next calls with: the JSON text of the envelope.
const replies: string[] = [];
// While set, answers wait here until the test sends them.
let heldAnswers: (() => void)[] | null = null;

type AnswerFn = (id: string, text: string) => void;
const answerCall = (id: string, text: string) =>
  (window as unknown as { __MORVANE_ANSWER__: AnswerFn }).__MORVANE_ANSWER__(id, text);

beforeAll(() => {
  (window as unknown as { webkit: unknown }).webkit = {
    messageHandlers: {
      morvane: {
        // A call is one text: token, call id, the name as JSON, the arguments
        // as JSON; the calls of one turn come as one message, joined by NUL.
        postMessage: (message: string) => {
          messages++;
          for (const m of message.split('\0')) {
            const [token, id, name, ...rest] = m.split('\n');
            expect(token).toBe('tok');
            posted.push({ cmd: JSON.parse(name) as string, args: JSON.parse(rest.join('\n')) });
            const reply = replies.length > 0 ? replies.shift()! : '{"ok":true,"value":null}';
            // The back end answers later, by running a script in the page.
            const send = () => answerCall(id, reply);
            if (heldAnswers) heldAnswers.push(send);
            else setTimeout(send, 0);
          }
        },
      },
    },
  };
  new Function(relay)();
  new Function(script)();
  // Stands for the web view: whatever the script leaves alone would navigate.
  window.addEventListener('click', (e) => e.preventDefault());
});

beforeEach(() => {
  posted.length = 0;
  messages = 0;
  document.body.innerHTML = '';
});

function link(attrs: Record<string, string>, inner = false): Element {
  const a = document.createElement('a');
  for (const [k, v] of Object.entries(attrs)) a.setAttribute(k, v);
  a.textContent = 'bağlantı';
  document.body.appendChild(a);
  if (!inner) return a;
  const span = document.createElement('span');
  a.appendChild(span);
  return span;
}

describe('link clicks', () => {
  type Case = {
    name: string;
    attrs: Record<string, string>;
    init?: MouseEventInit;
    inner?: boolean;
    pageHandles?: boolean;
    opens: string | null;
  };
  const blank = (href: string) => ({ href, target: '_blank' });
  const cases: Case[] = [
    { name: 'https link with target _blank', attrs: blank('https://kick.com/abc'), opens: 'https://kick.com/abc' },
    { name: 'click inside the link', attrs: blank('https://kick.com/x'), inner: true, opens: 'https://kick.com/x' },
    { name: 'http link', attrs: blank('http://example.org/a b'), opens: 'http://example.org/a%20b' },
    { name: 'mailto', attrs: blank('mailto:a@b.c'), opens: 'mailto:a@b.c' },
    { name: 'tel', attrs: blank('tel:+905551112233'), opens: 'tel:+905551112233' },
    { name: 'same-window link with Ctrl', attrs: { href: 'https://a.test/' }, init: { ctrlKey: true }, opens: 'https://a.test/' },
    { name: 'same-window link with Shift', attrs: { href: 'https://a.test/' }, init: { shiftKey: true }, opens: 'https://a.test/' },
    { name: 'same-window link without a modifier', attrs: { href: 'https://a.test/' }, opens: null },
    { name: 'Meta held', attrs: blank('https://a.test/'), init: { metaKey: true }, opens: null },
    { name: 'Alt held', attrs: blank('https://a.test/'), init: { altKey: true }, opens: null },
    { name: 'middle button', attrs: blank('https://a.test/'), init: { button: 1 }, opens: null },
    { name: 'already handled by the page', attrs: blank('https://a.test/'), pageHandles: true, opens: null },
    { name: 'file address', attrs: blank('file:///etc/passwd'), opens: null },
    { name: 'javascript address', attrs: blank('javascript:alert(1)'), opens: null },
    { name: 'link without an address', attrs: { target: '_blank' }, opens: null },
  ];
  it.each(cases)('$name', async ({ attrs, init, inner, pageHandles, opens }) => {
    const el = link(attrs, inner);
    if (pageHandles) el.addEventListener('click', (e) => e.preventDefault());
    const ev = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init });
    el.dispatchEvent(ev);
    await turnEnds();
    const opened = posted.filter((p) => p.cmd === 'opener|open_url').map((p) => (p.args as { url: string }).url);
    expect(opened).toEqual(opens ? [opens] : []);
  });
});

describe('the drag region', () => {
  it.each([
    { name: 'single press on the bar', on: 'bar', detail: 1, button: 0, cmd: 'window|start_dragging' },
    { name: 'double press on the bar', on: 'bar', detail: 2, button: 0, cmd: 'window|internal_toggle_maximize' },
    { name: 'press on a clickable child', on: 'child', detail: 1, button: 0, cmd: null },
    { name: 'secondary button', on: 'bar', detail: 1, button: 2, cmd: null },
  ])('$name', async ({ on, detail, button, cmd }) => {
    const bar = document.createElement('div');
    bar.setAttribute('data-morvane-drag-region', 'true');
    const child = document.createElement('div');
    bar.appendChild(child);
    document.body.appendChild(bar);
    (on === 'bar' ? bar : child).dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button, detail }));
    await turnEnds();
    expect(posted.map((p) => p.cmd)).toEqual(cmd ? [cmd] : []);
  });
});

describe('command replies', () => {
  const invoke = (cmd: string) =>
    (window as unknown as { __MORVANE__: { invoke: (c: string, a?: unknown) => Promise<unknown> } }).__MORVANE__.invoke(
      cmd,
    );
  it('parses the envelope text, so every object keeps the order the back end wrote', async () => {
    replies.push('{"ok":true,"value":{"girisli":false,"kullanici":null,"z":{"b":1,"a":[{"y":0,"x":1}]}}}');
    const value = (await invoke('morvane_oturum_durumu')) as Record<string, unknown>;
    expect(Object.keys(value)).toEqual(['girisli', 'kullanici', 'z']);
    const z = value.z as { b: number; a: Record<string, number>[] };
    expect(Object.keys(z)).toEqual(['b', 'a']);
    expect(Object.keys(z.a[0])).toEqual(['y', 'x']);
  });
  it.each([
    { name: 'an error envelope rejects with its text', reply: '{"ok":false,"error":"Kanal bulunamadı (404)"}', error: 'Kanal bulunamadı (404)' },
    { name: 'an unreadable text rejects', reply: '{"ok":tr', error: 'bridge error' },
  ])('$name', async ({ reply, error }) => {
    replies.push(reply);
    await expect(invoke('get_user_info')).rejects.toBe(error);
  });
  const invokeWith = (cmd: string, args: unknown) =>
    (window as unknown as { __MORVANE__: { invoke: (c: string, a?: unknown) => Promise<unknown> } }).__MORVANE__.invoke(
      cmd,
      args,
    );
  it.each([
    { name: 'more UTF-16 units than the limit', payload: 'a'.repeat(4 << 20) },
    { name: 'fewer units, more UTF-8 bytes', payload: 'ş'.repeat(3 << 20) },
    { name: 'pairs of surrogates: 4 bytes each', payload: '😀'.repeat(1 << 20) },
  ])('a call over the limit is refused before it is posted: $name', async ({ payload }) => {
    await expect(invokeWith('call_ollama', { payload })).rejects.toBe(
      'invalid args for command `call_ollama`: çağrı 4 MiB sınırını aşıyor',
    );
    expect(posted).toEqual([]);
  });
  it('a call just within the limit in UTF-8 bytes is posted', async () => {
    await invokeWith('call_ollama', { payload: 'ş'.repeat((4 << 20) / 2 - 100) });
    expect(posted.length).toBe(1);
  });
  it('the calls of one turn go as one message, in their order, never more than the limit in UTF-8 bytes', async () => {
    await Promise.all([invokeWith('a', { n: 1 }), invokeWith('b', { n: 2 }), invokeWith('c', { n: 3 })]);
    expect(posted.map((p) => p.cmd)).toEqual(['a', 'b', 'c']);
    expect(messages).toBe(1);
    // Two calls of 3 MB: each within the limit, together over it.
    const pad = 'a'.repeat(3_000_000);
    await Promise.all([invokeWith('d', { pad }), invokeWith('e', { pad })]);
    expect(posted.map((p) => p.cmd)).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(messages).toBe(3);
  });
  it('past the bytes in flight a call is answered busy at once, not posted; answers make room again', async () => {
    heldAnswers = [];
    const pad = 'a'.repeat(4_000_000);
    const first = [0, 1, 2, 3].map(() => invokeWith('get_user_info', { dolgu: pad }));
    await expect(invokeWith('get_user_info', { dolgu: pad })).rejects.toBe(JSON.parse(busy));
    expect(posted.length).toBe(4);
    const answers = heldAnswers;
    heldAnswers = null;
    answers.forEach((send) => send());
    await Promise.all(first);
    await invokeWith('get_user_info', { dolgu: pad });
    expect(posted.length).toBe(5);
  });
  it('an answer for a call this page did not make (an earlier page\'s) is ignored', async () => {
    replies.push('{"ok":true,"value":"bu"}');
    const mine = invoke('app|version');
    answerCall('earlier.1', '{"ok":true,"value":"başkası"}');
    await expect(mine).resolves.toBe('bu');
  });
});
