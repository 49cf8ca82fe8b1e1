// A user-configured AI endpoint speaking chat completions (POST, JSON body,
// optional bearer key), on https. Every request is recorded with its headers
// and body by the fakes server (`GET /requests?service=customAi`).
//
// Control API, POST http://127.0.0.1:<control>/customAi/<action>:
//   reply    {content}       the assistant's text in the next answers
//   key      {key | null}    answer 401 unless "Authorization: Bearer <key>" (null: no check)
//   redirect {to | null}     answer 307 with Location `to` instead
//   stall    {} / release {} hold requests until released or reset
import { createHold } from './hold.mjs';

function initial() {
  return { content: 'Sohbet çoğunlukla maç üzerine.', key: null, redirect: null, stall: false };
}

export function createService({ ports, sendJson }) {
  let state = initial();
  let counter = 0;
  const hold = createHold();
  return {
    name: 'customAi',
    port: ports.customAi,
    reset() {
      hold.drop();
      state = initial();
    },
    control(action, payload) {
      switch (action) {
        case 'reply':
          state.content = payload.content;
          return { ok: true };
        case 'key':
          state.key = payload.key ?? null;
          return { ok: true };
        case 'redirect':
          state.redirect = payload.to ?? null;
          return { ok: true };
        case 'stall':
          state.stall = true;
          return { ok: true };
        case 'release':
          state.stall = false;
          hold.release();
          return { ok: true };
        default:
          throw new Error(`customAi: unknown action ${action}`);
      }
    },
    async handle(req, res, body) {
      if (state.stall && !(await hold.wait(req))) return;
      if (state.redirect) {
        res.writeHead(307, { location: state.redirect, 'content-type': 'text/plain' });
        return res.end('moved');
      }
      if (req.method !== 'POST') return sendJson(res, 405, { error: { message: 'Method not allowed', type: 'invalid_request_error' } });
      if (state.key !== null && req.headers.authorization !== `Bearer ${state.key}`) {
        return sendJson(res, 401, {
          error: { message: 'Incorrect API key provided.', type: 'invalid_request_error', param: null, code: 'invalid_api_key' },
        });
      }
      let r;
      try {
        r = JSON.parse(body);
      } catch {
        return sendJson(res, 400, { error: { message: 'We could not parse the JSON body of your request.', type: 'invalid_request_error' } });
      }
      counter += 1;
      sendJson(res, 200, {
        id: `chatcmpl-fake${counter}`,
        object: 'chat.completion',
        created: Math.floor(Date.now() / 1000),
        model: r?.model ?? 'unknown',
        choices: [{ index: 0, message: { role: 'assistant', content: state.content, refusal: null }, logprobs: null, finish_reason: 'stop' }],
        usage: { prompt_tokens: 31, completion_tokens: 12, total_tokens: 43 },
      });
    },
  };
}
