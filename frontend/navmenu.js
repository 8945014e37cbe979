// The navigation-menu popup: the back/forward list of the active tab of the window that
// opened it. Titles and addresses come from web pages, so they go in as text only.
'use strict';

const ARM_MS = 250;
const SCREEN_SHARE = 0.7;
const SCREEN_FALLBACK = 800;

const navBridge = window.__QOVI_BRIDGE || null;
const panel = document.getElementById('panel');
let armed = false;
let loads = 0;

function navInvoke(name, args) {
  if (!navBridge) return Promise.reject('bridge absent');
  return Promise.resolve().then(() => navBridge.invoke(name, args || {}));
}

// The host acts on these or not; the menu has nothing to show either way.
function navSend(name, args) {
  navInvoke(name, args).catch(() => {});
}

// ---- addresses and icons

function parseUrl(url) {
  try { return new URL(url); } catch { return null; }
}

function hostOf(url) {
  const u = parseUrl(url);
  return u ? u.hostname.replace(/^www\./, '') : String(url);
}

function letterTile(box, host) {
  const first = [...host][0];
  let h = 0;
  for (const ch of host) h = (h * 31 + ch.charCodeAt(0)) % 360;
  box.classList.add('tile');
  box.style.background = `hsl(${h} 45% 45%)`;
  box.replaceChildren(first ? first.toUpperCase() : '?');
}

// The menu page lives in the persistent session: for a private window's list it fetches
// nothing and shows letter tiles, so privately visited hosts are never contacted from here.
function icon(url, host, fetchFavicon) {
  const box = document.createElement('span');
  box.className = 'icon';
  const u = parseUrl(url);
  if (!fetchFavicon || !u || !/^https?:$/.test(u.protocol) || !u.host) {
    letterTile(box, host);
    return box;
  }
  const img = document.createElement('img');
  img.alt = '';
  img.draggable = false;
  img.addEventListener('error', () => letterTile(box, host), { once: true });
  img.src = u.protocol + '//' + u.host + '/favicon.ico';
  box.append(img);
  return box;
}

// ---- rendering

function parseData(data) {
  let v = data;
  if (typeof v === 'string') {
    try { v = JSON.parse(v); } catch { v = null; }
  }
  return v !== null && typeof v === 'object' ? v : {};
}

function zoneOf(item) {
  if (item.current === true) return 'current';
  return item.forward === true ? 'forward' : 'back';
}

const HEADERS = { forward: 'Pages suivantes', back: 'Pages précédentes' };

function row(item, fetchFavicons) {
  const url = typeof item.url === 'string' ? item.url : '';
  const host = hostOf(url);
  const title = typeof item.title === 'string' && item.title !== '' ? item.title : host;
  const node = document.createElement('div');
  node.className = 'row';
  node.title = url;
  const label = document.createElement('span');
  label.className = 'label';
  label.textContent = title;
  node.append(icon(url, host, fetchFavicons), label);
  if (zoneOf(item) === 'current') {
    node.classList.add('current');
    const dot = document.createElement('span');
    dot.className = 'dot';
    dot.textContent = '●';
    node.append(dot);
  } else if (Number.isSafeInteger(item.idx) && item.idx >= 0) {
    node.addEventListener('click', () => navSend('nav_menu_go', { idx: item.idx }));
  }
  return node;
}

function render(data) {
  const d = parseData(data);
  const items = Array.isArray(d.items) ? d.items : [];
  // Favicons only when the opener says plainly that its window is not private.
  const fetchFavicons = d.private === false;
  panel.replaceChildren();
  if (items.length === 0) {
    const empty = document.createElement('div');
    empty.className = 'empty';
    empty.textContent = '(aucune page)';
    panel.append(empty);
    fit();
    return;
  }
  let zone = null;
  for (const raw of items) {
    const item = raw !== null && typeof raw === 'object' ? raw : {};
    const z = zoneOf(item);
    if (z !== zone && HEADERS[z]) {
      const head = document.createElement('div');
      head.className = 'head';
      head.textContent = HEADERS[z];
      panel.append(head);
    }
    zone = z;
    panel.append(row(item, fetchFavicons));
  }
  fit();
}

function fit() {
  const screenHeight = window.screen && window.screen.availHeight > 0
    ? window.screen.availHeight : SCREEN_FALLBACK;
  const height = Math.min(panel.scrollHeight + 2, Math.floor(SCREEN_SHARE * screenHeight));
  navSend('resize_nav_menu', { height });
}

// A failed read renders "{}"; a reply that an older load gets late draws nothing.
function load() {
  const mine = ++loads;
  navInvoke('get_nav_menu_data').then((data) => data, () => '{}').then((data) => {
    if (mine === loads) render(data);
  });
}

// ---- dismissal

window.addEventListener('blur', () => {
  if (armed) navSend('hide_nav_menu');
});
window.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') navSend('hide_nav_menu');
});
setTimeout(() => { armed = true; }, ARM_MS);

if (navBridge) {
  Promise.resolve()
    .then(() => navBridge.listen('nav-menu-open', () => {
      armed = true;
      load();
    }))
    .catch(() => {});
}
load();
