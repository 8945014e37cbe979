// Login capture, run in the browser's isolated world at the start of every document of a tab.
// A submitted login goes to the host by the isolated world's own handler: the page cannot post
// to it, nor can any frame, since this runs in the top document only. The triggers run
// synchronously, as the page may navigate away at once; the last report is also kept in session
// storage and sent again by the next page of the same origin in this tab.
(() => {
  'use strict';
  if (window.__qoviPwCapture) return;
  window.__qoviPwCapture = true;

  const ignore = (fn) => {
    try {
      return fn();
    } catch (_) {
      return undefined;
    }
  };
  const post = (o, u, p) => ignore(() => window.webkit.messageHandlers.qoviIsolated
    .postMessage(JSON.stringify({ save: { o, u, p } })));

  const USER_TYPES = new Set(['text', 'email', 'tel']);
  let pwOffered = false;

  const isUserInput = (el) => el instanceof HTMLInputElement &&
    USER_TYPES.has((el.getAttribute('type') || 'text').toLowerCase());
  const isPasswordInput = (el) => el instanceof HTMLInputElement && el.type === 'password';

  // Open shadow roots in document order, each followed by those inside it.
  const shadowRoots = (root) => {
    const out = [];
    for (const el of root.querySelectorAll('*')) {
      if (el.shadowRoot) out.push(el.shadowRoot, ...shadowRoots(el.shadowRoot));
    }
    return out;
  };
  const _deepQ = (selector) => {
    const found = document.querySelector(selector);
    if (found) return found;
    for (const root of shadowRoots(document)) {
      const inner = root.querySelector(selector);
      if (inner) return inner;
    }
    return null;
  };
  const _deepInputs = () => [document, ...shadowRoots(document)]
    .flatMap((root) => Array.from(root.querySelectorAll('input')));

  const findUser = (pw) => {
    const inputs = _deepInputs();
    const filled = (el) => isUserInput(el) && el.value !== '';
    const before = inputs.slice(0, Math.max(inputs.indexOf(pw), 0)).filter(filled);
    if (before.length) return before[before.length - 1].value;
    const anywhere = inputs.find(filled);
    if (anywhere) return anywhere.value;
    return ignore(() => sessionStorage.getItem('__qovi_u')) || '';
  };

  const pwTry = () => ignore(() => {
    if (pwOffered) return;
    const pw = _deepQ('input[type=password]');
    if (!pw || !pw.value) return;
    const user = findUser(pw);
    if (!user) return;
    pwOffered = true;
    const origin = location.origin;
    ignore(() => sessionStorage.setItem('__qovi_pending',
      JSON.stringify({ o: origin, u: user, p: pw.value })));
    post(origin, user, pw.value);
  });

  document.addEventListener('input', (e) => ignore(() => {
    const el = e.composedPath()[0];
    if (isUserInput(el) && el.value) sessionStorage.setItem('__qovi_u', el.value);
  }), true);
  document.addEventListener('submit', pwTry, true);
  document.addEventListener('keydown', (e) => { if (e.key === 'Enter') pwTry(); }, true);
  document.addEventListener('click', (e) => ignore(() => {
    const el = e.composedPath()[0];
    if (el instanceof Element && el.closest('button,[type=submit],[role=button]')) pwTry();
  }), true);
  const onPasswordLeft = (e) => ignore(() => {
    const el = e.composedPath()[0];
    if (isPasswordInput(el) && el.value) pwTry();
  });
  document.addEventListener('focusout', onPasswordLeft, true);
  document.addEventListener('change', onPasswordLeft, true);

  ignore(() => {
    const pending = sessionStorage.getItem('__qovi_pending');
    if (pending === null) return;
    sessionStorage.removeItem('__qovi_pending');
    const { o, u, p } = JSON.parse(pending);
    if (!u || !p) return;
    post(String(o), String(u), String(p));
  });
})();
