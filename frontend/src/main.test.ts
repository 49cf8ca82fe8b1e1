import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// How often the front end proper was loaded (and so rendered).
const booted = { count: 0 };

const STATIC = '<div id="root"><div class="app-container" data-static="connect"><span>MORVANE</span></div></div>';

function setVisibility(state: DocumentVisibilityState) {
  Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
}

async function loadEntry(markup: string) {
  document.body.innerHTML = markup;
  await import('./main');
  await vi.dynamicImportSettled();
}

describe('page entry', () => {
  let frames: FrameRequestCallback[];

  beforeEach(() => {
    vi.resetModules();
    vi.doMock('./app/boot', () => {
      booted.count++;
      return {};
    });
    vi.useFakeTimers();
    booted.count = 0;
    frames = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => frames.push(cb));
    document.documentElement.className = '';
    setVisibility('visible');
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('lets the static screen be painted before the front end loads', async () => {
    await loadEntry(STATIC);
    expect(document.documentElement.classList.contains('static-start')).toBe(true);
    expect(booted.count).toBe(0);
    expect(frames).toHaveLength(1);

    frames[0](0); // the frame before the paint
    expect(booted.count).toBe(0);
    await vi.advanceTimersByTimeAsync(0); // the task after it
    await vi.dynamicImportSettled();
    expect(booted.count).toBe(1);

    // Later frames, the stand-in timer and a visibility change start nothing twice.
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(2000);
    await vi.dynamicImportSettled();
    expect(booted.count).toBe(1);
  });

  it.each([
    ['a page without the static screen', '<div id="root"></div>', 'visible' as const],
    ['a page hidden from the start', STATIC, 'hidden' as const],
  ])('starts the front end at once on %s', async (_name, markup, visibility) => {
    setVisibility(visibility);
    await loadEntry(markup);
    expect(booted.count).toBe(1);
    expect(frames).toHaveLength(0);
  });

  it.each([
    ['is hidden before its first frame', () => document.dispatchEvent(new Event('visibilitychange'))],
    ['never gets a frame', () => vi.advanceTimersByTimeAsync(1000)],
  ])('starts the front end when the page %s', async (_name, happen) => {
    await loadEntry(STATIC);
    expect(booted.count).toBe(0);
    await happen();
    await vi.dynamicImportSettled();
    expect(booted.count).toBe(1);
  });
});
