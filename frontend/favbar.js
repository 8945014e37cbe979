// The favourites bar of the chrome page and the star: the root of the favourites tree as chips,
// a folder menu popup per folder chip, reordering by drag and drop, a context menu, and the star
// that adds or removes the active tab's address. Uses the helpers of main.js.
'use strict';

const LEGACY_FAVS_KEY = 'qovi:favorites';
const favlistEl = $('favlist');
let favItems = [];
// The folder menu: open for a root index (-1: none), when opened, and the host's last close.
const favMenu = { index: -1, openedAt: 0, closedIndex: -1, closedAt: 0 };
let favCmenu = null;
let favDragFrom = -1;
// Whether favorites.json loaded as a tree: one that did not is never saved over.
let favSound = false;

function asLink(node) {
  return { type: 'link', url: node.url, title: node.title };
}

function isFolder(node) {
  return node && node.type === 'folder';
}

// Nodes of older saves have no type: links. `changed` tells the caller to save the form back.
async function loadFavs() {
  let changed = false;
  let read = { tree: [], sound: false, converted: false };
  try {
    read = window.QoviFavs.readTree(await invoke('load_favorites'));
  } catch {
    // no answer: no favourites, and nothing is written back
  }
  favSound = read.sound;
  changed = read.converted;
  let list = read.tree;
  let legacy = false;
  if (favSound && list.length === 0) {
    const old = parseMaybeJson(localStorage.getItem(LEGACY_FAVS_KEY));
    if (Array.isArray(old) && old.length > 0) {
      list = old.filter((n) => n && typeof n === 'object');
      legacy = changed = true;
    }
  }
  list = list.filter((n) => n && typeof n === 'object').map((n) => {
    if (n.type === undefined) {
      changed = true;
      return asLink(n);
    }
    return n;
  });
  favItems = list;
  return { changed, legacy };
}

function saveFavs() {
  if (!favSound) {
    console.error('save_favorites:', 'favoris illisibles, rien n\'est enregistré par-dessus');
    return Promise.resolve(false);
  }
  return invoke('save_favorites', { data: JSON.stringify(favItems) }).then(
    () => {
      if (bridge) Promise.resolve().then(() => bridge.emit('favorites-updated', null)).catch(() => {});
      return true;
    },
    (err) => {
      console.error('save_favorites:', err);
      return false;
    });
}

function hasLink(nodes, url) {
  return nodes.some((n) => (isFolder(n) ? hasLink(n.children || [], url) : n.url === url));
}

function withoutLink(nodes, url) {
  const out = [];
  for (const n of nodes) {
    if (isFolder(n)) out.push({ ...n, children: withoutLink(n.children || [], url) });
    else if (n.url !== url) out.push(n);
  }
  return out;
}

function updateStar() {
  const star = $('star');
  const t = activeTab();
  const on = Boolean(t) && hasLink(favItems, t.url);
  star.textContent = on ? '★' : '☆';
  star.title = on ? 'Retirer des favoris' : 'Ajouter aux favoris';
  star.classList.toggle('on', on);
}

async function onStarClick() {
  const t = activeTab();
  if (!t) return;
  if (hasLink(favItems, t.url)) {
    favItems = withoutLink(favItems, t.url);
    await saveFavs();
    drawFavs();
    return;
  }
  const r = $('star').getBoundingClientRect();
  const title = t.title || hostName(t.url);
  try {
    await invoke('open_fav_picker', {
      win: WIN, x: Math.round(r.right - 340), y: Math.round(r.bottom + 6), url: t.url, title,
    });
  } catch {
    favItems.push({ type: 'link', url: t.url, title });
    await saveFavs();
    drawFavs();
  }
}

// ---- chips

function favChip(node, i) {
  const el = document.createElement('button');
  el.type = 'button';
  el.className = 'favchip';
  el.dataset.index = String(i);
  el.draggable = true;
  if (isFolder(node)) {
    el.classList.add('folder');
    const name = document.createElement('span');
    name.textContent = String(node.name ?? '');
    el.title = String(node.name ?? '');
    el.append(window.QoviFavs.folderIcon(), name);
    el.addEventListener('click', (e) => {
      e.stopPropagation();
      toggleFavMenu(i, el);
    });
  } else {
    el.classList.add('link');
    el.title = String(node.title || hostName(node.url));
    el.append(faviconChip(String(node.url ?? '')));
    el.addEventListener('click', () => {
      if (typeof node.url === 'string') go(node.url).catch(logFailure('go'));
    });
  }
  el.addEventListener('dragstart', (e) => {
    favDragFrom = i;
    e.dataTransfer.effectAllowed = 'move';
    e.dataTransfer.setData('text/plain', '');
  });
  el.addEventListener('dragover', (e) => {
    if (favDragFrom < 0) return;
    e.preventDefault();
    el.classList.add('dropmark');
  });
  el.addEventListener('dragleave', () => el.classList.remove('dropmark'));
  el.addEventListener('drop', (e) => {
    e.preventDefault();
    el.classList.remove('dropmark');
    moveFav(favDragFrom, i);
    favDragFrom = -1;
  });
  el.addEventListener('dragend', () => { favDragFrom = -1; });
  return el;
}

function moveFav(from, to) {
  const n = favItems.length;
  if (!(from >= 0 && from < n && to >= 0 && to < n) || from === to) return false;
  const [node] = favItems.splice(from, 1);
  favItems.splice(to, 0, node);
  saveFavs();
  drawFavs();
  return true;
}

function drawFavs() {
  favlistEl.replaceChildren(...favItems.map(favChip));
  updateFavArrows();
  updateStar();
}

function updateFavArrows() {
  const max = favlistEl.scrollWidth - favlistEl.clientWidth;
  $('favprev').classList.toggle('shown', favlistEl.scrollLeft > 1);
  $('favnext').classList.toggle('shown', max - favlistEl.scrollLeft > 1);
}

// ---- folder menu

function toggleFavMenu(i, chip) {
  const now = Date.now();
  if (favMenu.index === i || (favMenu.closedIndex === i && now - favMenu.closedAt < 350)) {
    favMenu.index = -1;
    favMenu.closedIndex = -1;
    invoke('hide_fav_menu').catch(() => {});
    return;
  }
  favMenu.index = i;
  favMenu.openedAt = now;
  const r = chip.getBoundingClientRect();
  invoke('open_fav_menu', {
    win: WIN, x: Math.round(r.left), y: Math.round(r.bottom + 2), index: i,
  }).catch(() => { favMenu.index = -1; });
}

function onFavMenuHidden() {
  const now = Date.now();
  // The late blur of a menu that another folder's has just replaced.
  if (now - favMenu.openedAt < 200) return;
  favMenu.closedIndex = favMenu.index;
  favMenu.closedAt = now;
  favMenu.index = -1;
}

document.addEventListener('pointerdown', (e) => {
  if (favMenu.index < 0) return;
  if (e.target instanceof Element && e.target.closest('.favchip.folder')) return;
  favMenu.index = -1;
  invoke('hide_fav_menu').catch(() => {});
}, true);

// ---- context menu

function closeFavCmenu() {
  if (favCmenu) favCmenu.remove();
  favCmenu = null;
}

function cmenuRow(text, onClick, danger) {
  const row = document.createElement('div');
  row.className = danger ? 'cmrow danger' : 'cmrow';
  row.textContent = text;
  row.addEventListener('click', onClick);
  return row;
}

function confirmText(n) {
  const s = n > 1 ? 's' : '';
  return `Confirmer (${n} élément${s} supprimé${s})`;
}

function deleteRow(node) {
  const folder = isFolder(node);
  const text = folder ? `Supprimer le dossier « ${String(node.name ?? '')} »` : 'Supprimer ce favori';
  const count = folder && Array.isArray(node.children) ? node.children.length : 0;
  let armed = count === 0;
  const row = cmenuRow(text, () => {
    if (!armed) {
      armed = true;
      row.textContent = confirmText(count);
      return;
    }
    // By identity: the list may have changed under the open menu.
    const at = favItems.indexOf(node);
    if (at >= 0) favItems.splice(at, 1);
    saveFavs();
    drawFavs();
    closeFavCmenu();
  }, true);
  return row;
}

function openFavCmenu(e) {
  e.preventDefault();
  closeFavCmenu();
  const menu = document.createElement('div');
  menu.className = 'cmenu';
  const chip = e.target instanceof Element ? e.target.closest('.favchip') : null;
  const node = chip ? favItems[Number(chip.dataset.index)] : undefined;
  if (node) menu.append(deleteRow(node));
  menu.append(cmenuRow('Organiser les favoris…', () => {
    closeFavCmenu();
    invoke('open_manager').catch(logFailure('open_manager'));
  }));
  menu.style.left = Math.max(4, Math.min(e.clientX, window.innerWidth - 280)) + 'px';
  document.body.append(menu);
  favCmenu = menu;
}

document.addEventListener('pointerdown', (e) => {
  if (favCmenu && !(e.target instanceof Node && favCmenu.contains(e.target))) closeFavCmenu();
}, true);
window.addEventListener('blur', closeFavCmenu);
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') closeFavCmenu();
});

// ---- wiring

$('favorites').addEventListener('contextmenu', openFavCmenu);
$('star').addEventListener('click', onStarClick);
$('favprev').addEventListener('click', () => favlistEl.scrollBy({ left: -160, behavior: 'smooth' }));
$('favnext').addEventListener('click', () => favlistEl.scrollBy({ left: 160, behavior: 'smooth' }));
favlistEl.addEventListener('scroll', updateFavArrows);
favlistEl.addEventListener('wheel', (e) => {
  if (e.deltaY === 0 || e.deltaX !== 0) return;
  favlistEl.scrollLeft += e.deltaY;
  e.preventDefault();
}, { passive: false });
new ResizeObserver(updateFavArrows).observe(favlistEl);
window.addEventListener('resize', updateFavArrows);
onEvent('favorites-updated', () => loadFavs().then(drawFavs), false);
onEvent('fav-menu-hidden', onFavMenuHidden, true);

// At start the tree is written back only when loading converted something; the old key goes
// once the file holds its list.
loadFavs().then(async ({ changed, legacy }) => {
  drawFavs();
  if (!changed) return;
  const saved = await saveFavs();
  if (saved && legacy) localStorage.removeItem(LEGACY_FAVS_KEY);
});
