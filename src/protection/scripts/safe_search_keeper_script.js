// Kids mode: result pages that change their address without a new load keep the engine's
// strict-filter parameter. Called with the parameter's name and value.
(function (P, V) {
  if (window.__qoviSS) return;
  window.__qoviSS = true;
  setInterval(() => {
    try {
      const u = new URL(location.href);
      const s = u.searchParams;
      if (!s.has('q') && !s.has('p')) return;
      if (s.get(P) === V) return;
      s.set(P, V);
      location.replace(u.href);
    } catch (e) {
      // An address the parser refuses is left alone.
    }
  }, 400);
})
