// Evaluated in the browser's isolated world of the top document of every tab after each finished
// load: reports media that plays by itself and an endless feed, each once, to that world's own
// handler. Neither the page nor its frames can post there, nor keep this from running.
(() => {
  'use strict';
  if (window.__qoviImpact) return;
  window.__qoviImpact = true;
  try {
    let autoplay = false;
    let infinite = false;
    const report = () => {
      try {
        window.webkit.messageHandlers.qoviIsolated.postMessage(
          JSON.stringify({ impact: { autoplay, infinite } }));
      } catch (_) {
        // no handler: nothing to report to
      }
    };
    const playing = (m) => m.hasAttribute('autoplay') || (!m.paused && !m.ended && m.currentTime > 0);
    const checkAutoplay = () => {
      try {
        if (autoplay || !Array.from(document.querySelectorAll('video, audio')).some(playing)) return;
        autoplay = true;
        report();
      } catch (_) {
        // media that cannot be read counts as not playing
      }
    };
    checkAutoplay();
    setTimeout(checkAutoplay, 1500);
    setTimeout(checkAutoplay, 4000);
    // A poll, not an observer: reading the height at every mutation forces layouts on heavy pages.
    const base = document.documentElement.scrollHeight;
    let checks = 0;
    const poll = setInterval(() => {
      try {
        checks += 1;
        if (!infinite && window.scrollY > window.innerHeight &&
            document.documentElement.scrollHeight > 1.5 * base) {
          infinite = true;
          report();
        }
        if (infinite || checks >= 60) clearInterval(poll);
      } catch (_) {
        clearInterval(poll);
      }
    }, 1000);
  } catch (_) {
    // detection is best effort and must never reach the page
  }
})();
