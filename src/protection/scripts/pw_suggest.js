// The saved-login chooser, run in the browser's isolated world with ACCS (the accounts of the
// page's origin, {id, u}) and PICK (the id picked in this tab a moment ago, or null). It shares
// the page's document, not its globals; only real user input picks, and a pick goes to the host
// by the isolated world's own handler, which the page cannot reach.
if (ACCS.length && !window.__qoviPwSuggest) {
  window.__qoviPwSuggest = true;
  const post = (message) => {
    try {
      window.webkit.messageHandlers.qoviIsolated.postMessage(JSON.stringify(message));
    } catch (_) { /* no handler: nothing to fill */ }
  };
  const USER_TYPES = ['text', 'email', 'tel'];
  const USER_WORDS = /user|login|e-?mail|courriel|identifiant|ident|account|compte/;
  const typeOf = (el) => (el.getAttribute('type') || 'text').toLowerCase();
  const vis = (el) => {
    if (el.disabled || el.readOnly) return false;
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0;
  };
  const inputs = () => Array.from(document.querySelectorAll('input')).filter(vis);
  const isPw = (el) => el instanceof HTMLInputElement && typeOf(el) === 'password';
  const isUser = (el) => {
    if (!(el instanceof HTMLInputElement) || !USER_TYPES.includes(typeOf(el))) return false;
    if (/username|email/.test((el.getAttribute('autocomplete') || '').toLowerCase())) return true;
    const words = [el.name, el.id, el.getAttribute('aria-label'), el.placeholder].join(' ').toLowerCase();
    if (USER_WORDS.test(words)) return true;
    const all = inputs();
    const at = all.indexOf(el);
    if (at >= 0 && all.slice(at + 1, at + 4).some(isPw)) return true;
    return typeOf(el) === 'email';
  };
  const eligible = (el) => el instanceof HTMLInputElement && vis(el) && (isPw(el) || isUser(el));
  const pair = (el) => {
    const all = inputs();
    const at = all.indexOf(el);
    if (isPw(el)) {
      let user = null;
      for (let i = at - 1; i >= 0 && !isPw(all[i]); i--) {
        if (isUser(all[i])) { user = all[i]; break; }
      }
      return { user, pw: el };
    }
    return { user: el, pw: all.slice(at + 1).find(isPw) || null };
  };
  const ordered = (filter) => {
    const text = (document.body ? document.body.innerText : '').toLowerCase();
    const scored = ACCS.map((a, i) => ({ a, i,
      s: (a.id === PICK ? 4 : 0) + (a.u && text.includes(a.u.toLowerCase()) ? 2 : 0) }));
    scored.sort((x, y) => y.s - x.s || x.i - y.i);
    const f = filter === undefined ? null : filter.toLowerCase();
    return scored.map((x) => x.a).filter((a) => f === null || a.u.toLowerCase().startsWith(f));
  };

  let host = null;
  let box = null;
  let anchor = null;
  let list = [];
  let sel = 0;
  const css = (el, styles) => {
    for (const [k, v] of Object.entries(styles)) el.style.setProperty(k, v, 'important');
  };
  const close = () => {
    if (host) host.remove();
    host = null;
    box = null;
    anchor = null;
  };
  const choose = (account) => {
    const p = pair(anchor || document.activeElement);
    close();
    if (p.user && p.user.value !== account.u) setv(p.user, account.u);
    post({ pick: account.id, fill: Boolean(p.pw) });
  };
  const render = () => {
    box.replaceChildren();
    list.forEach((account, i) => {
      const row = document.createElement('div');
      css(row, { display: 'flex', 'align-items': 'center', gap: '8px', padding: '6px 8px',
        'border-radius': '7px', cursor: 'pointer',
        background: i === sel ? 'rgba(139,123,255,.28)' : 'transparent' });
      const SVG = 'http://www.w3.org/2000/svg';
      const key = document.createElementNS(SVG, 'svg');
      key.setAttribute('viewBox', '0 0 24 24');
      key.setAttribute('width', '16');
      key.setAttribute('height', '16');
      const shape = document.createElementNS(SVG, 'path');
      shape.setAttribute('d', 'M14 10a4 4 0 1 1 0 .01M11 13l-7 7M6 18l2 2M8 16l2 2');
      shape.setAttribute('fill', 'none');
      shape.setAttribute('stroke', '#b9adff');
      shape.setAttribute('stroke-width', '2');
      key.append(shape);
      css(key, { flex: 'none' });
      const info = document.createElement('div');
      css(info, { 'min-width': '0', flex: '1' });
      const name = document.createElement('div');
      name.textContent = account.u || '(sans identifiant)';
      css(name, { 'font-weight': '600', overflow: 'hidden', 'text-overflow': 'ellipsis',
        'white-space': 'nowrap' });
      const dots = document.createElement('div');
      dots.textContent = '••••••••';
      css(dots, { color: '#9a93c4', 'font-size': '11px' });
      info.append(name, dots);
      row.append(key, info);
      row.addEventListener('mousedown', (e) => {
        e.preventDefault();
        e.stopPropagation();
        if (e.isTrusted) choose(account);
      });
      row.addEventListener('mouseenter', () => { sel = i; render(); });
      box.append(row);
    });
    const foot = document.createElement('div');
    foot.textContent = 'Mots de passe enregistrés · QOVI';
    css(foot, { 'font-size': '10.5px', color: '#8d86b8', 'border-top': '1px solid rgba(255,255,255,.1)',
      'margin-top': '4px', padding: '5px 8px 2px' });
    box.append(foot);
  };
  const place = () => {
    if (!host || !anchor) return;
    const r = anchor.getBoundingClientRect();
    if (!r.width) { close(); return; }
    const width = Math.max(260, Math.round(r.width));
    css(host, { width: width + 'px' });
    const h = host.getBoundingClientRect().height;
    let top = r.bottom + 4;
    if (top + h > innerHeight - 4 && r.top - h - 4 > 0) top = r.top - h - 4;
    css(host, { top: top + 'px', left: Math.max(4, Math.min(r.left, innerWidth - width - 4)) + 'px' });
  };
  const open = (field) => {
    list = ordered(isPw(field) ? undefined : field.value);
    if (!list.length) { close(); return; }
    if (sel >= list.length) sel = 0;
    if (field !== anchor || !host) {
      close();
      sel = 0;
      anchor = field;
      host = document.createElement('qovi-pw');
      host.setAttribute('style', 'all:initial;position:fixed;z-index:2147483647;left:0;top:0;display:block');
      const root = host.attachShadow({ mode: 'closed' });
      box = document.createElement('div');
      css(box, { font: '13px system-ui, sans-serif', 'line-height': '1.35', color: '#ece9ff',
        background: '#241a52', border: '1px solid rgba(139,123,255,.45)', 'border-radius': '10px',
        padding: '5px', 'box-shadow': '0 12px 32px rgba(0,0,0,.45)' });
      root.append(box);
      (document.body || document.documentElement).append(host);
    }
    render();
    place();
  };
  const on = (type, fn) => document.addEventListener(type, fn, true);
  on('focusin', (e) => { if (eligible(e.target)) open(e.target); });
  on('mousedown', (e) => {
    if (host && e.target === anchor) return;
    if (eligible(e.target)) setTimeout(() => open(e.target), 0);
  });
  on('input', (e) => {
    if (e.target !== anchor || !e.isTrusted) return;
    if (isPw(anchor)) close(); else open(anchor);
  });
  on('focusout', (e) => {
    if (e.target !== anchor) return;
    const was = anchor;
    setTimeout(() => { if (anchor === was && document.activeElement !== was) close(); }, 150);
  });
  on('keydown', (e) => {
    if (!host || e.target !== anchor) return;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      sel = (sel + (e.key === 'ArrowDown' ? 1 : list.length - 1)) % list.length;
      render();
    } else if (e.key === 'Enter' && e.isTrusted) {
      e.preventDefault();
      e.stopPropagation();
      choose(list[sel]);
    } else if (e.key === 'Escape') {
      close();
    }
  });
  addEventListener('scroll', place, true);
  addEventListener('resize', place);
  if (eligible(document.activeElement)) open(document.activeElement);

  // Second step of a login: the host fills the account picked on the page before.
  if (PICK !== null && ACCS.some((a) => a.id === PICK)) {
    let rounds = 0;
    const timer = setInterval(() => {
      const pw = inputs().find(isPw);
      if (pw && !pw.value) {
        clearInterval(timer);
        close();
        post({ fill: true });
      } else if (++rounds >= 241) {
        clearInterval(timer);
      }
    }, 500);
  }
}
