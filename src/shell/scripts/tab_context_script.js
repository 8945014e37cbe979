// Runs at the start of every document of a tab, before the page's own scripts.
// It gates popups behind user gestures, opens new-tab links through the host,
// adds the link menu and routes zoom to the chrome. Remote pages cannot call
// the host, so everything reports through the title channel or window.open.
(() => {
  'use strict';
  if (window.__qoviCtx) return;
  window.__qoviCtx = true;

  const GESTURE_WINDOW_MS = 4000;
  const WHEEL_STEP_MS = 70;
  const TAB_FEATURES = 'noopener';
  const WINDOW_FEATURES = 'noopener,width=1200,height=820';
  const MENU_Z = '2147483647';

  const ignore = (fn) => {
    try {
      return fn();
    } catch (_) {
      return undefined;
    }
  };

  // --- Title channel ---------------------------------------------------------
  // The host reads U+0001 TAG U+0001 payload and never restores the title, so
  // the sender puts the page's title back once the message is out. When another
  // message is still up, its sender restores the page's title after ours, so a
  // message is never remembered as the title to put back. Engines read the
  // U+0001 back as white space, hence the lenient match.
  const CHANNEL_MESSAGE = /^\u0001?(?:PWSAVE|PWPERF|PWSITE|PWFILL|PWZOOM)/;
  const sendTitleMessage = (tag, payload) => ignore(() => {
    const title = document.title;
    document.title = '\u0001' + tag + '\u0001' + payload;
    if (CHANNEL_MESSAGE.test(title)) return;
    setTimeout(() => ignore(() => { document.title = title; }), 0);
  });

  // --- Gestures --------------------------------------------------------------
  // A window may be opened only shortly after a real pointer or key press, and
  // only once per press.
  let lastGesture = 0;
  const markGesture = (e) => {
    if (e.isTrusted) lastGesture = Date.now();
  };
  document.addEventListener('pointerdown', markGesture, true);
  document.addEventListener('keydown', markGesture, true);
  const gestureIsFresh = () => Date.now() - lastGesture < GESTURE_WINDOW_MS;

  // --- window.open -----------------------------------------------------------
  // The host opens only windows that name themselves with this tab's secret, which the host
  // writes in here; the page never sees it: Reflect.apply is taken before the page can
  // replace it, and the new window is never given to the page.
  const GATE_SECRET = '@@QOVI_GATE_SECRET@@';
  const apply = Reflect.apply;
  const savedOpener = window.open;
  let gateCount = 0;

  // A window that does nothing; the proxy gives it a document that takes writes.
  const inertWindow = (document = {}) => {
    const w = {
      closed: false,
      focus() {},
      blur() {},
      postMessage() {},
      close() { w.closed = true; },
      document,
    };
    return w;
  };

  // Stands in for the new window so that pages which open an empty window and
  // then set its location still get their one tab.
  const proxyWindow = (features) => {
    let opened = false;
    const openValue = (v) => ignore(() => {
      if (opened) return;
      const url = v === undefined || v === null ? '' : String(v);
      if (url === '' || url === 'about:blank') return;
      opened = true;
      lastGesture = 0;
      gateCount += 1;
      apply(savedOpener, window, [url, `${GATE_SECRET}-${gateCount}`, features]);
    });
    const location = {
      assign: openValue,
      replace: openValue,
      reload() {},
      toString: () => '',
    };
    Object.defineProperty(location, 'href', { get: () => '', set: openValue });
    const w = inertWindow({ write() {}, writeln() {}, open() {}, close() {} });
    Object.defineProperty(w, 'location', { get: () => location, set: openValue });
    return { w, openValue };
  };

  const gatedOpen = (url, features) => {
    if (!gestureIsFresh()) return inertWindow();
    const { w, openValue } = proxyWindow(features);
    if (url !== undefined && url !== null) openValue(url);
    return w;
  };

  // The name and features a page passes are dropped: page-made popups always
  // become tabs.
  window.open = function open(url) {
    return gatedOpen(url, TAB_FEATURES);
  };
  const openAsTab = (url) => gatedOpen(url, TAB_FEATURES);
  const openAsWindow = (url) => gatedOpen(url, WINDOW_FEATURES);

  // --- Links -----------------------------------------------------------------
  const WEB_LINK = /^https?:\/\//i;

  const linkAt = (target) => ignore(() => {
    const el = target && target.nodeType === 1 ? target : target && target.parentElement;
    return el ? el.closest('a[href],area[href]') : null;
  }) || null;
  const hrefOf = (link) => ignore(() => {
    const h = link.href;
    return typeof h === 'string' ? h : '';
  }) || '';
  const webHref = (link) => {
    const h = link ? hrefOf(link) : '';
    return WEB_LINK.test(h) ? h : '';
  };
  const opensBlank = (link) =>
    String(ignore(() => link.getAttribute('target')) || '').toLowerCase() === '_blank';

  // Scripted clicks on new-tab links would slip past the gesture gate as native
  // popups, so they are swallowed and re-issued through it.
  document.addEventListener('click', (e) => ignore(() => {
    if (e.isTrusted) return;
    const link = linkAt(e.target);
    if (!link || !opensBlank(link)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    const href = webHref(link);
    if (href && gestureIsFresh()) openAsTab(href);
  }), true);

  document.addEventListener('click', (e) => ignore(() => {
    if (!e.shiftKey) return;
    const href = webHref(linkAt(e.target));
    if (!href) return;
    e.preventDefault();
    e.stopPropagation();
    openAsWindow(href);
  }), true);

  // Bubbling, after the page's own handlers, so that a link the page cancels is
  // never opened.
  document.addEventListener('click', (e) => ignore(() => {
    if (!e.isTrusted || e.button !== 0 || e.defaultPrevented) return;
    if (e.ctrlKey || e.metaKey || e.shiftKey || e.altKey) return;
    const link = linkAt(e.target);
    const href = webHref(link);
    if (!href || !opensBlank(link)) return;
    e.preventDefault();
    openAsTab(href);
  }), false);

  // --- Link menu -------------------------------------------------------------
  let openMenu = null;

  const closeMenu = () => {
    const menu = openMenu;
    openMenu = null;
    if (menu) ignore(() => menu.remove());
  };

  const copyText = (text) => ignore(() => {
    const p = navigator.clipboard.writeText(text);
    if (p && typeof p.catch === 'function') p.catch(() => {});
  });

  // The page's style sheets must not reach the menu.
  const styled = (el, props) => {
    el.style.setProperty('all', 'initial');
    for (const [name, value] of Object.entries(props)) el.style.setProperty(name, value);
    return el;
  };
  const MENU_FONT = '13px system-ui, sans-serif';

  const menuItem = (label, action) => {
    const item = styled(document.createElement('div'), {
      display: 'block',
      padding: '7px 10px',
      'border-radius': '6px',
      'white-space': 'nowrap',
      cursor: 'default',
      font: MENU_FONT,
      color: '#ece9ff',
      'user-select': 'none',
    });
    item.textContent = label;
    item.addEventListener('mouseenter', () => ignore(() => {
      item.style.setProperty('background', 'rgba(255,255,255,.12)');
    }));
    item.addEventListener('mouseleave', () => ignore(() => {
      item.style.setProperty('background', 'transparent');
    }));
    item.addEventListener('mousedown', (e) => ignore(() => {
      e.preventDefault();
      e.stopPropagation();
      ignore(action);
      closeMenu();
    }));
    return item;
  };

  const showLinkMenu = (href, x, y) => {
    const width = window.innerWidth || 800;
    const height = window.innerHeight || 600;
    const menu = styled(document.createElement('div'), {
      display: 'block',
      position: 'fixed',
      left: Math.max(2, Math.min(x, width - 224)) + 'px',
      top: Math.max(2, Math.min(y, height - 132)) + 'px',
      'z-index': MENU_Z,
      background: '#2b2160',
      color: '#ece9ff',
      border: '1px solid rgba(139,123,255,.5)',
      'border-radius': '8px',
      padding: '5px',
      'min-width': '212px',
      'user-select': 'none',
      font: MENU_FONT,
      'box-shadow': '0 14px 36px rgba(0,0,0,.55)',
      'box-sizing': 'content-box',
    });
    menu.append(
      menuItem('Ouvrir dans un nouvel onglet', () => openAsTab(href)),
      menuItem('Ouvrir dans une nouvelle fenêtre', () => openAsWindow(href)),
      menuItem('Copier le lien', () => copyText(href)),
    );
    (document.body || document.documentElement).appendChild(menu);
    openMenu = menu;
  };

  // Any other target keeps the native menu.
  document.addEventListener('contextmenu', (e) => ignore(() => {
    if (e.defaultPrevented) return;
    const href = webHref(linkAt(e.target));
    if (!href) return;
    e.preventDefault();
    closeMenu();
    showLinkMenu(href, e.clientX, e.clientY);
  }), false);

  document.addEventListener('mousedown', (e) => ignore(() => {
    if (openMenu && !openMenu.contains(e.target)) closeMenu();
  }), true);
  document.addEventListener('scroll', () => {
    if (openMenu) closeMenu();
  }, true);
  window.addEventListener('blur', () => {
    if (openMenu) closeMenu();
  });
  document.addEventListener('keydown', (e) => {
    if (openMenu && e.key === 'Escape') closeMenu();
  }, true);

  // --- Zoom ------------------------------------------------------------------
  // The engine's own zoom stays unused: the chrome's percentage is the only truth.
  const sendZoom = (dir) => sendTitleMessage('PWZOOM', String(dir));

  let lastWheelStep = 0;
  window.addEventListener('wheel', (e) => ignore(() => {
    if (!e.ctrlKey) return;
    e.preventDefault();
    const now = Date.now();
    if (now - lastWheelStep < WHEEL_STEP_MS) return;
    lastWheelStep = now;
    sendZoom(e.deltaY < 0 ? 1 : -1);
  }), { capture: true, passive: false });

  const ZOOM_KEYS = { '+': 1, '=': 1, '-': -1, '_': -1, '0': 0 };
  window.addEventListener('keydown', (e) => ignore(() => {
    if (!e.ctrlKey && !e.metaKey) return;
    if (!Object.prototype.hasOwnProperty.call(ZOOM_KEYS, e.key)) return;
    e.preventDefault();
    sendZoom(ZOOM_KEYS[e.key]);
  }), true);
})();
