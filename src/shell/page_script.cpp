/*
 * Builds the two scripts that join the page to the back end: one gives the page its calls and
 * listeners, the other carries its messages to WebKit's message handlers. A call becomes a text,
 * waits in a batch, crosses to the relay as a cancelable DOM event and is posted from there. Its
 * answer enters through __MORVANE_ANSWER__, which settles the promise kept under the call's id.
 * Both scripts must use the same channel names, and the relay's listeners must be in place before
 * the first post, or the calls in it are rejected with "bridge error".
 */
#include "shell/page_script.hpp"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/bridge.hpp"

namespace morvane {

namespace {

// utf8Bytes(s, max): the UTF-8 bytes of text `s` as the back end gets them
// (a pair of surrogates is one 4-byte character, a lone half U+FFFD), or
// max + 1 once they are more than `max`. fits(s, max): whether they are at
// most `max`, counted one by one only when its UTF-16 units could be more.
constexpr const char* kFits = R"JS(function utf8Bytes(s, max) {
  if (s.length > max) return max + 1;
  var n = 0;
  for (var i = 0; i < s.length; i++) {
    var c = s.charCodeAt(i);
    if (c < 0x80) n += 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xd800 && c <= 0xdbff && (s.charCodeAt(i + 1) & 0xfc00) === 0xdc00) { n += 4; i++; }
    else n += 3;
    if (n > max) return max + 1;
  }
  return n;
}
function fits(s, max) { return s.length * 3 <= max || utf8Bytes(s, max) <= max; })JS";

// `text` with each marker, which it holds once, replaced by its value.
std::string filled(std::string text, std::initializer_list<std::pair<std::string_view, std::string>> values) {
  // Each marker must be present: find() gives npos for one that is not, and replace() then throws
  // std::out_of_range. The values go in one after another and each search covers the text as
  // filled so far, so a value must not contain a marker that is still to be replaced.
  for (const auto& [marker, value] : values) text.replace(text.find(marker), marker.size(), value);
  return text;
}

}  // namespace

// `token` lands unescaped between single quotes and is the first line of each message, so it must
// hold no quote, backslash, line break or NUL. The early return also covers a second run in the
// same window, where defining the non-configurable properties again would throw. invoke() adds a
// call's bytes to inFlight before posting it; settling the call gives them back and sets them to
// 0, so they are not subtracted twice. The inFlight > 0 test lets a call within maxMessage through
// whenever no other is waiting. answer() removes the call before settling it, so a repeated answer
// is ignored.
std::string page_script(const std::string& token) {
  // post() counts the NUL between texts: calls of 10, 20 and 30 bytes bring batchBytes to 10, 31
  // and 62. A call that would pass maxMessage flushes the batch and starts another with its own
  // microtask; the earlier microtask may send that one too, and the later one then finds nothing
  // and returns. utf8Bytes counts "a", "é", "€" and an emoji as 1, 2, 3 and 4 bytes. pageIsDark
  // weighs the colour channels: rgb(40, 40, 40) gives 40, below 128 and so dark, while a fully
  // transparent ground gives null. A failed look report clears lastLook, so the next one is sent
  // even if unchanged.
  static const char* kTemplate = R"JS((function () {
  'use strict';
  @FITS@
  if (window.top !== window || window.__MORVANE__) return;
  // The message handlers live in the relay's own script world, out of reach
  // of frames; a message goes to the relay as an event on this window, which
  // the relay takes (preventing its default) within the dispatch, or the
  // post fails.
  var dispatch = window.dispatchEvent.bind(window);
  var Custom = CustomEvent;
  function relay(channel, m) {
    if (dispatch(new Custom(channel, { detail: m, cancelable: true }))) throw new Error('not relayed');
  }
  var token = '@TOKEN@';
  var maxMessage = @MAX_MESSAGE@;
  var tooLarge = @TOO_LARGE@;
  // The calls posted and not yet answered hold their text in the back end
  // until then; past this many UTF-8 bytes of them (the back end's own bound)
  // a call is answered as busy at once, and not posted at all.
  var maxInFlight = @MAX_IN_FLIGHT@;
  var busy = @BUSY@;
  var inFlight = 0;
  // Text goes both ways. A call is one text: the token, the call's id, the
  // command's name and the arguments as JSON, a line each; the back end reads
  // it with its own limits, and a value the engine could not hand over whole
  // (a structure nested tens of thousands deep) cannot leave the call
  // unanswered. The answer comes back as the JSON text of {ok, value | error}
  // through __MORVANE_ANSWER__, and only this script turns it into values, so
  // every object keeps the member order the back end wrote. Call ids carry a
  // prefix of this page's own, so an answer meant for an earlier page (before
  // a reload) finds no call here.
  var session = Array.prototype.map.call(crypto.getRandomValues(new Uint8Array(9)), function (b) {
    return (b & 63).toString(36);
  }).join('');
  var calls = new Map();
  var nextCall = 1;
  // The calls of one turn travel together, as one message: their texts joined
  // by NUL (which none holds: the JSON writer escapes it, and the token and
  // ids have none), posted once the turn's script has run, and never more
  // than the message limit in UTF-8 bytes. A post per call would cost each
  // call its own message between the processes.
  var batch = [];
  var batchIds = [];
  var batchBytes = 0;
  function flush() {
    if (batch.length === 0) return;
    var text = batch.join('\0');
    var ids = batchIds;
    batch = [];
    batchIds = [];
    batchBytes = 0;
    try {
      relay('morvane:call', text);
    } catch (e) {
      ids.forEach(function (id) {
        var call = calls.get(id);
        if (!call) return;
        calls.delete(id);
        call.reject('bridge error');
      });
    }
  }
  function post(id, m, bytes) {
    if (batch.length > 0 && batchBytes + 1 + bytes > maxMessage) flush();
    if (batch.length === 0) Promise.resolve().then(flush);
    batchBytes += (batch.length > 0 ? 1 : 0) + bytes;
    batch.push(m);
    batchIds.push(id);
  }
  function message(id, name, text) {
    return token + '\n' + id + '\n' + JSON.stringify(name) + '\n' + text;
  }
  function invoke(cmd, args) {
    var name = String(cmd);
    var text;
    try {
      text = JSON.stringify(args == null ? {} : args);
    } catch (e) {
      return Promise.reject('invalid args for command `' + name + '`: the arguments cannot be written as JSON');
    }
    var id = session + '.' + nextCall++;
    var m = message(id, name, text === undefined ? '{}' : text);
    var bytes = utf8Bytes(m, maxMessage);
    if (bytes > maxMessage) return Promise.reject('invalid args for command `' + name + '`: ' + tooLarge);
    if (inFlight > 0 && inFlight + bytes > maxInFlight) return Promise.reject(busy);
    inFlight += bytes;
    function ended() { inFlight -= bytes; bytes = 0; }
    return new Promise(function (resolve, reject) {
      calls.set(id, {
        resolve: function (v) { ended(); resolve(v); },
        reject: function (e) { ended(); reject(e); },
      });
      post(id, m, bytes);
    });
  }
  function answer(id, text) {
    var call = calls.get(id);
    if (!call) return;
    calls.delete(id);
    var env = null;
    try { env = JSON.parse(text); } catch (e) { env = null; }
    if (env && env.ok === true) call.resolve(env.value);
    else call.reject(env && typeof env.error === 'string' ? env.error : 'bridge error');
  }
  Object.defineProperty(window, '__MORVANE_ANSWER__', {
    value: answer, configurable: false, writable: false, enumerable: false,
  });
  var listeners = new Map();
  var nextId = 1;
  function listen(event, fn) {
    var id = nextId++;
    listeners.set(id, { event: event, fn: fn });
    return id;
  }
  function unlisten(id) { listeners.delete(id); }
  Object.defineProperty(window, '__MORVANE__', {
    value: Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten }),
    configurable: false, writable: false, enumerable: false,
  });
  Object.defineProperty(window, '__MORVANE_EMIT__', {
    value: function (event, payload) {
      listeners.forEach(function (l) {
        if (l.event === event) { try { l.fn(payload); } catch (e) { console.error(e); } }
      });
    },
    configurable: false, writable: false, enumerable: false,
  });

  // The shell draws the page's alert, confirm and prompt itself: in the
  // page's language (the root's lang) and dark when the page's ground is
  // dark. Both are reported once the page has loaded and whenever the root's
  // lang or class changes.
  var lastLook = '';
  var lookDue = false;
  function pageIsDark() {
    var ground = document.body ? getComputedStyle(document.body).backgroundColor : '';
    var m = /^rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)$/.exec(ground);
    if (!m || Number(m[4]) === 0) return null;
    return 0.2126 * m[1] + 0.7152 * m[2] + 0.0722 * m[3] < 128;
  }
  function reportLook() {
    lookDue = false;
    var text = JSON.stringify({ lang: document.documentElement.lang || '', dark: pageIsDark() });
    if (text === lastLook) return;
    lastLook = text;
    try { relay('morvane:look', message('look', 'look', text)); } catch (e) { lastLook = ''; }
  }
  function lookMayHaveChanged() {
    if (lookDue) return;
    lookDue = true;
    setTimeout(reportLook, 0);
  }
  document.addEventListener('DOMContentLoaded', function () {
    new MutationObserver(lookMayHaveChanged).observe(document.documentElement, { attributes: true, attributeFilter: ['lang', 'class'] });
    lookMayHaveChanged();
  });
  window.addEventListener('load', lookMayHaveChanged);

  // Title bar: a primary press directly on an element marked
  // data-morvane-drag-region (not on one of its children, which may be
  // clickable) moves the window; a double press maximises or restores it.
  document.addEventListener('mousedown', function (e) {
    if (e.button !== 0) return;
    var el = e.target instanceof Element ? e.target : null;
    if (!el || !el.hasAttribute('data-morvane-drag-region')) return;
    if (e.detail === 2) invoke('window|internal_toggle_maximize', {}).catch(function () {});
    else if (e.detail === 1) invoke('window|start_dragging', {}).catch(function () {});
  });

  // Links: a primary click without Meta/Alt on a link whose target is _blank,
  // or with Ctrl/Shift held, on an http(s)/mailto/tel address opens in the
  // system's handler instead of the web view.
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var el = e.target instanceof Element ? e.target.closest('a') : null;
    if (!el || !el.href) return;
    if (!(el.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    var url;
    try { url = new URL(el.href, window.location.href); } catch (err) { return; }
    if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) < 0) return;
    e.preventDefault();
    invoke('opener|open_url', { url: url.href }).catch(function (err) { console.error(err); });
  });
})();)JS";
  // The limits go in as bare numbers and the two messages through the JSON writer, whose quoted
  // output serves as a JavaScript string literal. @BUSY@ is the constant ReplyTicket's destructor
  // answers with, so the page and the back end turn a call away with the same text.
  return filled(kTemplate, {{"@FITS@", kFits},
                            {"@TOKEN@", token},
                            {"@MAX_MESSAGE@", std::to_string(kMaxBridgeMessageBytes)},
                            {"@TOO_LARGE@", nlohmann::json(kBridgeMessageTooLarge).dump()},
                            {"@MAX_IN_FLIGHT@", std::to_string(kMaxBridgeBytesInFlight)},
                            {"@BUSY@", nlohmann::json(kBridgeBusy).dump()}});
}

// The relay reports success through the event itself: it calls preventDefault only after post()
// has returned, dispatchEvent then gives false, and the page script takes the message as sent. If
// the detail is no string, is too long, or post() throws, the event stays uncancelled; the page's
// relay() throws and flush() rejects the calls of that batch. Without message handlers no listener
// is added, which ends the same way.
std::string relay_script() {
  // fits() spares short texts the exact count, because a UTF-16 unit needs at most 3 bytes of
  // UTF-8. With a limit of 300, a text of 100 units passes at once, one of 101 to 300 units is
  // counted, and one of 301 fails by its length alone.
  static const char* kTemplate = R"JS((function () {
  'use strict';
  @FITS@
  if (window.top !== window) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers) return;
  var max = @MAX_MESSAGE@;
  function relay(channel, handler) {
    if (!handler) return;
    var post = handler.postMessage.bind(handler);
    window.addEventListener(channel, function (e) {
      // Only the page's own world can dispatch on this window: frames of
      // other origins cannot reach it. Still, nothing but a text within the
      // limit leaves the page's process.
      var m = e instanceof CustomEvent ? e.detail : null;
      if (typeof m !== 'string' || !fits(m, max)) return;
      post(m);
      e.preventDefault();
    });
  }
  relay('morvane:call', handlers.@CALL@);
  relay('morvane:look', handlers.@LOOK@);
})();)JS";
  // Both names are pasted after "handlers.", so each must be a plain JavaScript identifier and
  // match the name its handler is registered under. An unregistered one reads as undefined, and
  // relay() then adds no listener for that channel.
  return filled(kTemplate, {{"@FITS@", kFits},
                            {"@MAX_MESSAGE@", std::to_string(kMaxBridgeMessageBytes)},
                            {"@CALL@", kCallHandler},
                            {"@LOOK@", kLookHandler}});
}

}  // namespace morvane
