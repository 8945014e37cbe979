// The folder-menu popup: one folder of the favourites bar, entered and left in place. A link's
// click opens it in the owner window's active tab through the host.
'use strict';

const MENU_ARM_MS = 250;
const MENU_SCREEN_SHARE = 0.7;
const MENU_SCREEN_FALLBACK = 800;

const F = window.QoviFavs;
const menuPanel = document.getElementById('panel');
const menu = { items: [], path: [0], armed: false, loads: 0 };

function menuSend(name, args) {
  F.invoke(name, args).catch(() => {});
}

function childRow(node, i) {
  const row = F.el('div', 'row');
  if (F.isFolder(node)) {
    row.append(F.folderIcon(), F.el('span', 'label', node.name ?? ''), F.el('span', 'more', '›'));
    row.addEventListener('click', () => {
      menu.path = [...menu.path, i];
      render();
    });
    return row;
  }
  const url = typeof node.url === 'string' ? node.url : '';
  row.title = url;
  row.append(F.siteIcon(url), F.el('span', 'label', node.title || F.hostOf(url)));
  row.addEventListener('click', () => menuSend('fav_menu_navigate', { url }));
  return row;
}

function render() {
  const folder = F.folderAt(menu.items, menu.path);
  if (!folder) {
    // The tree changed under the menu: its folder is gone.
    menuSend('hide_fav_menu');
    return;
  }
  menuPanel.replaceChildren();
  if (menu.path.length > 1) {
    const back = F.el('div', 'row back');
    back.append(F.el('span', 'more', '‹'), F.el('span', 'label', String(folder.name ?? '').toUpperCase()));
    back.addEventListener('click', () => {
      menu.path = menu.path.slice(0, -1);
      render();
    });
    menuPanel.append(back, F.el('div', 'rule'));
  }
  const children = Array.isArray(folder.children) ? folder.children : [];
  if (children.length === 0) menuPanel.append(F.el('div', 'empty', '(vide)'));
  children.forEach((node, i) => {
    if (node !== null && typeof node === 'object') menuPanel.append(childRow(node, i));
  });
  fit();
}

function fit() {
  const saved = menuPanel.style.maxHeight;
  menuPanel.style.maxHeight = 'none';
  const content = menuPanel.getBoundingClientRect().height;
  menuPanel.style.maxHeight = saved;
  const screenHeight = window.screen && window.screen.availHeight > 0
    ? window.screen.availHeight : MENU_SCREEN_FALLBACK;
  const height = Math.min(Math.ceil(content) + 2, Math.floor(MENU_SCREEN_SHARE * screenHeight));
  menuSend('resize_fav_menu', { height });
}

// An older load's late reply draws nothing.
function openAt(index) {
  const mine = ++menu.loads;
  F.load().then((items) => {
    if (mine !== menu.loads) return;
    menu.items = items;
    menu.path = [index];
    render();
  });
}

function asIndex(v) {
  const n = Number(v);
  return Number.isSafeInteger(n) && n >= 0 ? n : 0;
}

window.addEventListener('blur', () => {
  if (menu.armed) menuSend('hide_fav_menu');
});
window.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') menuSend('hide_fav_menu');
});
setTimeout(() => { menu.armed = true; }, MENU_ARM_MS);

if (window.__QOVI_BRIDGE) {
  Promise.resolve()
    .then(() => window.__QOVI_BRIDGE.listen('fav-menu-open', (e) => {
      menu.armed = true;
      openAt(asIndex(e ? e.payload : undefined));
    }))
    .catch(() => {});
}
F.invoke('get_fav_menu_index').then(asIndex, () => 0).then(openAt);
