// Shared by the screen-time and impact pages: the bridge call, element building, local day keys
// and durations. Day keys are built by hand from the local calendar, so no locale or engine
// changes their form.
'use strict';

(() => {
  const bridge = window.__QOVI_BRIDGE || null;

  // A command as a promise; without a bridge every call fails.
  function invoke(name, args) {
    if (!bridge) return Promise.reject('no bridge');
    return Promise.resolve().then(() => bridge.invoke(name, args));
  }

  // An element with its class and its text, never markup.
  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const pad = (n) => String(n).padStart(2, '0');

  function dayKey(date) {
    return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
  }

  // The last n local days, oldest first, ending today. Counted on calendar dates at noon, so a
  // day of 23 or 25 hours is neither skipped nor counted twice.
  function lastDays(n, now = new Date()) {
    const out = [];
    for (let i = n - 1; i >= 0; i -= 1) {
      out.push(new Date(now.getFullYear(), now.getMonth(), now.getDate() - i, 12));
    }
    return out;
  }

  function duration(ms) {
    const m = Math.round(ms / 60000);
    if (m < 1) return ms > 0 ? '< 1 min' : '0 min';
    if (m < 60) return m + ' min';
    const h = Math.floor(m / 60);
    const r = m % 60;
    return r > 0 ? `${h} h ${pad(r)}` : `${h} h`;
  }

  // usage.json's text as an object of day objects; anything else is empty data.
  function parseUsage(text) {
    try {
      const v = typeof text === 'string' ? JSON.parse(text) : text;
      return isObject(v) ? v : {};
    } catch {
      return {};
    }
  }

  // The sound entries of one day: hosts with a finite, positive time.
  function dayEntries(usage, key) {
    const day = Object.prototype.hasOwnProperty.call(usage, key) ? usage[key] : null;
    if (!isObject(day)) return [];
    return Object.entries(day).filter(([, ms]) => typeof ms === 'number' && Number.isFinite(ms) && ms > 0);
  }

  window.QoviPage = Object.freeze({
    bridge, invoke, el, isObject, dayKey, lastDays, duration, parseUsage, dayEntries,
  });
})();
