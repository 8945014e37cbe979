// Evaluated after a finished load in debug runs: reports the page's navigation
// timing to the host through the title channel. It keeps no state, so every
// evaluation reports once.
(() => {
  'use strict';
  const report = () => {
    const nav = performance.getEntriesByType('navigation')[0];
    if (!nav) return;
    const ms = (v) => String(Math.round(v));
    // A page whose load event has not ended yet reports how long it has run.
    const load = nav.loadEventEnd || performance.now();
    const figures = 'redir=' + ms(nav.redirectEnd - nav.redirectStart) +
      ' dns=' + ms(nav.domainLookupEnd - nav.domainLookupStart) +
      ' tcp=' + ms(nav.connectEnd - nav.connectStart) +
      ' ttfb=' + ms(nav.responseStart - nav.startTime) +
      ' dom=' + ms(nav.domContentLoadedEventEnd) +
      ' load=' + ms(load) +
      ' res=' + performance.getEntriesByType('resource').length;
    // Another message still up is restored by its own sender, after this one.
    // Engines read the U+0001 of a message back as white space.
    const title = document.title;
    document.title = '\u0001PWPERF\u0001 ' + figures;
    if (/^\u0001?(?:PWSAVE|PWPERF|PWSITE|PWFILL|PWZOOM)/.test(title)) return;
    setTimeout(() => {
      try {
        document.title = title;
      } catch (_) {
        // the page's environment refused the title; nothing to report
      }
    }, 0);
  };
  try {
    setTimeout(() => {
      try {
        report();
      } catch (_) {
        // timings are best effort and must never reach the page
      }
    }, 300);
  } catch (_) {
    // same
  }
})();
