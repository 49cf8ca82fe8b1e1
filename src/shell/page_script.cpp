#include "shell/page_script.hpp"

#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/bridge.hpp"

namespace morvane {

std::string page_script(const std::string& token) {
  static const char* kTemplate = R"JS((function () {
  'use strict';
  if (window.top !== window || window.__MORVANE__) return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.morvane;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var token = '@TOKEN@';
  var maxMessage = @MAX_MESSAGE@;
  var tooLarge = @TOO_LARGE@;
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
    // UTF-16 units are never more than the UTF-8 bytes the back end counts.
    if (m.length > maxMessage) return Promise.reject('invalid args for command `' + name + '`: ' + tooLarge);
    return new Promise(function (resolve, reject) {
      calls.set(id, { resolve: resolve, reject: reject });
      try {
        post(m);
      } catch (e) {
        calls.delete(id);
        reject('bridge error');
      }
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
  var lookChannel = window.webkit.messageHandlers.morvaneLook;
  var postLook = lookChannel ? lookChannel.postMessage.bind(lookChannel) : null;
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
    if (!postLook || text === lastLook) return;
    lastLook = text;
    postLook(message('look', 'look', text));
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
  std::string out = kTemplate;
  const auto fill = [&out](std::string_view marker, const std::string& value) {
    out.replace(out.find(marker), marker.size(), value);
  };
  fill("@TOKEN@", token);
  fill("@MAX_MESSAGE@", std::to_string(kMaxBridgeMessageBytes));
  fill("@TOO_LARGE@", nlohmann::json(kBridgeMessageTooLarge).dump());
  return out;
}

}  // namespace morvane
