// Evaluated after a finished load in tabs of non-private windows: tells the host the name and
// the icon the site declares about itself, once per host and tab session.
(() => {
  'use strict';
  try {
    if (window.__qoviSite) return;
    window.__qoviSite = true;
    const key = '__qovi_site_' + location.host;
    try {
      if (sessionStorage.getItem(key)) return;
      sessionStorage.setItem(key, '1');
    } catch (_) {
      // storage refused: the page is reported again at its next load
    }
    const content = (selector) => {
      const el = document.querySelector(selector);
      return el ? (el.getAttribute('content') || '').trim() : '';
    };
    const name = content('meta[name="application-name"]') ||
      content('meta[property="og:site_name"]') ||
      content('meta[name="apple-mobile-web-app-title"]');
    let icon = '';
    let best = Infinity;
    for (const link of document.querySelectorAll('link[rel~="icon"], link[rel="apple-touch-icon"]')) {
      const rel = link.getAttribute('rel') || '';
      const declared = parseInt(link.getAttribute('sizes') || '', 10);
      const size = Number.isNaN(declared) ? (rel.includes('apple') ? 180 : 32) : declared;
      const href = link.href || '';
      const distance = Math.abs(size - 64);
      if (href.startsWith('https:') && distance < best) {
        best = distance;
        icon = href;
      }
    }
    if (!name && !icon) return;
    // A cut through a surrogate pair would make the encoding throw.
    const encode = (text, units) => encodeURIComponent(text.slice(0, units).replace(
      /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD'));
    const title = document.title;
    document.title = '\u0001PWSITE\u0001n=' + encode(name, 80) + '&i=' + encode(icon, 500);
    setTimeout(() => {
      try {
        document.title = title;
      } catch (_) {
        // the page refused its own title back
      }
    }, 0);
  } catch (_) {
    // learning names is best effort and must never reach the page
  }
})();
