// A small W3C WebDriver client over fetch: every request has a time-out, since
// a driver that cannot reach the program would otherwise hang the run.
import { scaled } from './time.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities, timeoutMs = 30000) {
    const v = await request(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } }, timeoutMs);
    return new Session(base, v.sessionId);
  }

  cmd(method, path, body, timeoutMs) {
    return request(this.base, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  async find(css, timeoutMs = 10000) {
    const deadline = Date.now() + scaled(timeoutMs);
    for (;;) {
      try {
        const v = await this.cmd('POST', '/element', { using: 'css selector', value: css });
        return new Element(this, v[ELEMENT]);
      } catch (e) {
        if (Date.now() > deadline) throw new WebDriverError(`no element ${css}: ${e.message}`);
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  }

  async findAll(css) {
    const v = await this.cmd('POST', '/elements', { using: 'css selector', value: css });
    return v.map((e) => new Element(this, e[ELEMENT]));
  }

  /** Runs `script` (a function body) in the page; resolves with its return value. */
  exec(script, args = []) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  /** Runs an async function body; `arguments[arguments.length-1]` is the callback. */
  execAsync(script, args = []) {
    return this.cmd('POST', '/execute/async', { script, args });
  }

  /** Waits until `script` returns a truthy value. */
  async waitFor(script, { timeoutMs = 10000, args = [], what = script } = {}) {
    const deadline = Date.now() + scaled(timeoutMs);
    for (;;) {
      const v = await this.exec(script, args).catch(() => null);
      if (v) return v;
      if (Date.now() > deadline) throw new WebDriverError(`timed out waiting for: ${what}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  /** Types `text` into whatever has the focus, as a keyboard does (no element is looked up first). */
  async keys(text) {
    const actions = [...text].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
    await this.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.cmd('DELETE', '/actions');
  }

  url() {
    return this.cmd('GET', '/url');
  }
  windowRect() {
    return this.cmd('GET', '/window/rect');
  }
  screenshot() {
    return this.cmd('GET', '/screenshot');
  }
  async end() {
    await this.cmd('DELETE', '', undefined, 10000).catch(() => {});
  }
}

export class Element {
  constructor(session, id) {
    this.s = session;
    this.id = id;
  }
  click() {
    return this.s.cmd('POST', `/element/${this.id}/click`, {});
  }
  type(text) {
    return this.s.cmd('POST', `/element/${this.id}/value`, { text });
  }
  clear() {
    return this.s.cmd('POST', `/element/${this.id}/clear`, {});
  }
  text() {
    return this.s.cmd('GET', `/element/${this.id}/text`);
  }
  attr(name) {
    return this.s.cmd('GET', `/element/${this.id}/attribute/${name}`);
  }
}

async function request(base, method, path, body, timeoutMs = 15000) {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(scaled(timeoutMs)),
  });
  const json = await res.json().catch(() => ({}));
  if (!res.ok) {
    throw new WebDriverError(`${method} ${path}: ${json.value?.error ?? res.status} ${json.value?.message ?? ''}`);
  }
  return json.value;
}

export const Keys = { ENTER: '\uE007', BACKSPACE: '\uE003', ESCAPE: '\uE00C', TAB: '\uE004' };
