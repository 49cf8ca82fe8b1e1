// Message text work: splitting one message text into its pieces (emote
// tokens, links, plain text) and drawing it as the chat row does (to markup,
// with React), for texts shaped to make a tokenizer or a link pattern retry
// from every start, at the largest text a message may have and at 10 and 100
// times that. The time of a linear piece of work grows with the size; the
// last column gives the growth of the time per unit from the largest allowed
// text to 100 times it (about 1 when linear, about 100 when quadratic).
//
// Run from the repository: `node bench/message-text.mjs` (BENCH_RUNS sets the
// runs per figure, default 21; each figure is the median).
import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { createServer } from 'vite';

const RUNS = Number(process.env.BENCH_RUNS ?? 21);

const server = await createServer({ configFile: 'frontend/vite.config.ts', server: { middlewareMode: true }, logLevel: 'error' });
try {
  const { messagePieces } = await server.ssrLoadModule('/src/chat/views/linkify.ts');
  const { MessageText } = await server.ssrLoadModule('/src/chat/views/MessageText.tsx');
  const { MAX_CONTENT_CHARS } = await server.ssrLoadModule('/src/chat/platform/message.ts');

  const fill = (unit, n) => unit.repeat(Math.floor(n / unit.length));
  const shapes = {
    'emotes back to back': (n) => fill('[emote:1:]', n),
    'emote starts never closed': (n) => fill('[emote:1:', n),
    'emote ids never followed by ":"': (n) => fill(`[emote:${'7'.repeat(40)}`, n),
    'link start, then trailing punctuation': (n) => `http://${'.'.repeat(n - 7)}`,
    'link starts in a row': (n) => fill('www.', n),
    'a chat line: words, emotes, links': (n) => fill('selam abi [emote:37226:KEKW] bak www.ornek.com/klip?t=12 ', n),
  };

  const median = (work) => {
    const times = [];
    for (let i = 0; i < RUNS; i++) {
      const t = performance.now();
      work();
      times.push(performance.now() - t);
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
  };

  const sizes = [MAX_CONTENT_CHARS, 10 * MAX_CONTENT_CHARS, 100 * MAX_CONTENT_CHARS];
  console.log(`median of ${RUNS} runs, ms; sizes in UTF-16 units (${sizes.join(', ')})`);
  console.log(['shape', 'work', ...sizes.map(String), 'growth per unit'].join('\t'));
  for (const [name, make] of Object.entries(shapes)) {
    const texts = sizes.map(make);
    const works = {
      pieces: (s) => messagePieces(s),
      drawn: (s) => renderToStaticMarkup(createElement(MessageText, { content: s })),
    };
    for (const [work, run] of Object.entries(works)) {
      const ms = texts.map((s) => median(() => run(s)));
      const growth = ms[2] / texts[2].length / (ms[0] / texts[0].length);
      console.log([name, work, ...ms.map((v) => v.toFixed(2)), growth.toFixed(2)].join('\t'));
    }
  }
} finally {
  await server.close();
}
