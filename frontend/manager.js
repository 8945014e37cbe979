// The favourites manager: the folder tree on the left, the shown folder on the right, with
// renaming, moves by mouse-driven drag and drop or menu, selection mode, and bookmark file
// import and export. Every change saves the whole tree and announces it.
'use strict';

const M = window.QoviFavs;
const E = window.QoviFavEdit;
const treeEl = document.getElementById('tree');
const panelEl = document.getElementById('panel');
const searchEl = document.getElementById('search');
const mgr = {
  items: [], shown: null, expanded: new Set(), selectMode: false, selected: new Set(),
  drag: null, menu: null, editing: false,
};

function save() {
  M.persist(mgr.items).catch((err) => console.error('save_favorites:', err));
}

function changed() {
  save();
  render();
}

// The shown folder (null: the bar); a folder no longer in the tree falls back to the bar.
function shownList() {
  if (mgr.shown && !E.parentList(mgr.items, mgr.shown)) mgr.shown = null;
  return mgr.shown ? E.kids(mgr.shown) : mgr.items;
}

// ---- tree

function treeRow(node, depth) {
  const row = M.el('div', 'trow');
  row.style.paddingLeft = 10 + 16 * depth + 'px';
  row._folder = node;
  const list = node ? E.kids(node) : mgr.items;
  const hasSub = list.some(E.isFolder);
  const open = mgr.expanded.has(node);
  const chev = M.el('span', 'chev' + (hasSub ? '' : ' none') + (open ? ' open' : ''), '▸');
  chev.addEventListener('click', (e) => {
    e.stopPropagation();
    if (open) mgr.expanded.delete(node);
    else mgr.expanded.add(node);
    render();
  });
  const name = M.el('span', '', node ? node.name ?? '' : 'Barre de favoris');
  row.append(chev, M.folderIcon(), name);
  if (node === mgr.shown) row.classList.add('shown');
  row.addEventListener('click', (e) => {
    // A click in the rename field places the caret; a redraw would drop the edit.
    if (e.target instanceof HTMLInputElement) return;
    mgr.shown = node;
    render();
  });
  if (node) name.addEventListener('dblclick', () => renameInTree(name, node));
  treeEl.append(row);
  if (node === null || open) {
    for (const child of list) if (E.isFolder(child)) treeRow(child, depth + 1);
  }
}

function renameInTree(nameEl, node) {
  // Each click of the double-click redrew the tree: the name to replace is the one shown now.
  if (!nameEl.isConnected) {
    const row = [...treeEl.children].find((r) => r._folder === node);
    if (!row) return;
    nameEl = row.lastChild;
  }
  const field = M.el('input');
  field.value = String(node.name ?? '');
  mgr.editing = true;
  let cancelled = false;
  field.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') field.blur();
    if (e.key === 'Escape') {
      cancelled = true;
      field.blur();
    }
  });
  field.addEventListener('blur', () => {
    mgr.editing = false;
    const name = field.value.trim();
    if (!cancelled && name && name !== node.name) {
      node.name = name;
      changed();
    } else render();
  });
  nameEl.replaceWith(field);
  field.focus();
  field.select();
}

// ---- panel

function entries() {
  const q = searchEl.value.trim().toLowerCase();
  if (!q) return shownList().filter((n) => n && typeof n === 'object');
  return E.links(mgr.items).filter((n) => String(n.title ?? '').toLowerCase().includes(q)
    || String(n.url ?? '').toLowerCase().includes(q));
}

function nameField(node) {
  const field = M.el('input');
  const folder = E.isFolder(node);
  field.value = String((folder ? node.name : node.title || M.hostOf(node.url)) ?? '');
  if (!folder) field.placeholder = 'Intitulé';
  field.addEventListener('focus', () => { mgr.editing = true; });
  field.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') field.blur();
  });
  field.addEventListener('blur', () => {
    mgr.editing = false;
    const text = field.value.trim();
    if (folder && text && text !== node.name) {
      node.name = text;
      changed();
    } else if (!folder && (text || M.hostOf(node.url)) !== node.title) {
      node.title = text || M.hostOf(node.url);
      changed();
    }
  });
  return field;
}

function panelRow(node) {
  const row = M.el('div', 'prow');
  row._node = node;
  const folder = E.isFolder(node);
  const grip = M.el('span', 'grip', '☰');
  grip.title = 'Glisser pour déplacer';
  grip.addEventListener('mousedown', (e) => startDrag(e, node, row));
  const info = M.el('div', 'info');
  const field = nameField(node);
  info.append(field);
  if (!folder) info.append(M.el('div', 'url', node.url ?? ''));
  const menuBtn = M.el('button', 'menu-btn', '⋮');
  menuBtn.type = 'button';
  menuBtn.addEventListener('click', (e) => {
    e.stopPropagation();
    openMenu(menuBtn, rowMenu(node, field));
  });
  row.append(grip, folder ? M.folderIcon() : M.siteIcon(String(node.url ?? '')), info, menuBtn);
  if (folder) {
    row.addEventListener('click', (e) => {
      if (e.target === field || e.target === grip || e.target === menuBtn) return;
      mgr.shown = node;
      mgr.expanded.add(node);
      render();
    });
  }
  return row;
}

function selectRow(node) {
  const row = M.el('div', 'prow');
  const box = M.el('input');
  box.type = 'checkbox';
  box.checked = mgr.selected.has(node);
  const label = E.isFolder(node) ? node.name : node.title || M.hostOf(node.url);
  row.append(box, E.isFolder(node) ? M.folderIcon() : M.siteIcon(String(node.url ?? '')),
    M.el('span', '', label ?? ''));
  row.addEventListener('click', (e) => {
    if (e.target !== box) box.checked = !box.checked;
    if (box.checked) mgr.selected.add(node);
    else mgr.selected.delete(node);
    render();
  });
  return row;
}

function selectBar(list) {
  const bar = M.el('div', 'selbar');
  const all = M.el('input');
  all.type = 'checkbox';
  all.id = 'selall';
  all.checked = list.length > 0 && list.every((n) => mgr.selected.has(n));
  all.addEventListener('change', () => {
    for (const n of list) {
      if (all.checked) mgr.selected.add(n);
      else mgr.selected.delete(n);
    }
    render();
  });
  const label = M.el('label', '', 'Tout sélectionner');
  label.htmlFor = 'selall';
  const del = M.el('button', 'pu-btn danger', `Supprimer la sélection (${mgr.selected.size})`);
  del.type = 'button';
  del.id = 'delsel';
  del.disabled = mgr.selected.size === 0;
  del.addEventListener('click', () => {
    E.removeMany(mgr.items, [...mgr.selected]);
    mgr.selected.clear();
    changed();
  });
  bar.append(all, label, del);
  return bar;
}

function renderPanel() {
  const list = entries();
  const head = mgr.selectMode ? [selectBar(list)] : [];
  if (list.length === 0) {
    head.push(M.el('div', 'empty', searchEl.value.trim() ? 'Aucun résultat.'
      : 'Dossier vide — glissez des favoris ici.'));
  }
  M.fill(panelEl, list.length, (i) => (mgr.selectMode ? selectRow(list[i]) : panelRow(list[i])), { extra: head });
}

function render() {
  shownList();
  treeEl.replaceChildren();
  treeRow(null, 0);
  renderPanel();
  document.getElementById('selmode').classList.toggle('lit', mgr.selectMode);
}

// ---- menus

function closeMenu() {
  if (mgr.menu) mgr.menu.remove();
  mgr.menu = null;
}

function menuRow(text, action, danger) {
  const row = M.el('div', danger ? 'mrow danger' : 'mrow', text);
  row.addEventListener('click', (e) => {
    e.stopPropagation();
    action();
  });
  return row;
}

function openMenu(anchor, rows) {
  closeMenu();
  const menu = M.el('div', 'menu');
  menu.append(...rows);
  document.body.append(menu);
  const r = anchor.getBoundingClientRect();
  const left = Math.min(r.right - 200, window.innerWidth - menu.offsetWidth - 4);
  let top = r.bottom + 4;
  if (top + menu.offsetHeight > window.innerHeight) top = Math.max(4, window.innerHeight - menu.offsetHeight - 4);
  menu.style.left = Math.max(4, left) + 'px';
  menu.style.top = top + 'px';
  mgr.menu = menu;
}

// Every folder the node may move into, in tree order; the node itself and its own folders left out.
function moveTargets(node) {
  const out = [{ folder: null, label: 'Barre de favoris' }];
  const walk = (list, depth) => {
    for (const n of list) {
      if (!E.isFolder(n) || n === node || !E.canDropInto(node, n)) continue;
      out.push({ folder: n, label: '\u00a0'.repeat(3 * depth) + '📁 ' + String(n.name ?? '') });
      walk(E.kids(n), depth + 1);
    }
  };
  walk(mgr.items, 1);
  return out;
}

function rowMenu(node, field) {
  const rows = [];
  const folder = E.isFolder(node);
  if (folder) {
    rows.push(menuRow('Ouvrir', () => {
      closeMenu();
      mgr.shown = node;
      render();
    }));
    rows.push(menuRow('Nouveau sous-dossier', () => {
      closeMenu();
      E.kids(node).push({ type: 'folder', name: E.freshName(E.kids(node)), children: [] });
      changed();
    }));
  }
  rows.push(menuRow('Renommer', () => {
    closeMenu();
    field.focus();
    field.select();
  }));
  const moveRow = menuRow('Déplacer vers ▸', () => {
    openMenu(moveRow, moveTargets(node).map((t) => menuRow(t.label, () => {
      closeMenu();
      if (E.moveNode(mgr.items, node, t.folder)) changed();
    })));
  });
  rows.push(moveRow, M.el('div', 'msep'));
  rows.push(menuRow(folder ? 'Supprimer le dossier' : 'Supprimer', () => {
    closeMenu();
    if (E.removeNode(mgr.items, node)) changed();
  }, true));
  return rows;
}

document.addEventListener('mousedown', (e) => {
  if (mgr.menu && !mgr.menu.contains(e.target)) closeMenu();
}, true);

// ---- drag and drop, by mouse events

function startDrag(e, node, row) {
  if (e.button !== 0) return;
  e.preventDefault();
  const ghost = M.el('div', 'ghost', E.isFolder(node) ? '📁 ' + String(node.name ?? '')
    : node.title || M.hostOf(node.url));
  const placeholder = M.el('div', 'placeholder');
  row.after(placeholder);
  row.style.display = 'none';
  document.body.append(ghost);
  mgr.drag = { node, row, ghost, placeholder, target: null };
  moveGhost(e);
}

function moveGhost(e) {
  mgr.drag.ghost.style.left = e.clientX + 12 + 'px';
  mgr.drag.ghost.style.top = e.clientY + 14 + 'px';
}

function clearMarks() {
  for (const el of document.querySelectorAll('.target')) el.classList.remove('target');
}

function dropTarget(e) {
  const d = mgr.drag;
  d.ghost.hidden = true;
  const under = document.elementFromPoint(e.clientX, e.clientY);
  d.ghost.hidden = false;
  // Over the drop mark itself, which pushed the rows aside: the drop stays where the mark is.
  if (under && d.placeholder.contains(under)) return { el: null, target: d.target };
  const trow = under && under.closest('.trow');
  if (trow) {
    const folder = trow._folder;
    if (folder !== null && !E.canDropInto(d.node, folder)) return { el: null, target: null };
    return { el: trow, target: { folder, ref: null } };
  }
  const prow = under && under.closest('.prow');
  if (prow && prow._node && prow._node !== d.node) {
    const r = prow.getBoundingClientRect();
    const y = (e.clientY - r.top) / r.height;
    if (E.isFolder(prow._node) && y > 0.25 && y < 0.75 && E.canDropInto(d.node, prow._node)) {
      return { el: prow, target: { folder: prow._node, ref: null } };
    }
    const after = y >= 0.5;
    if (after) prow.after(d.placeholder);
    else prow.before(d.placeholder);
    return { el: null, target: { folder: mgr.shown, ref: prow._node, after } };
  }
  if (under && panelEl.contains(under)) {
    panelEl.append(d.placeholder);
    return { el: null, target: { folder: mgr.shown, ref: null } };
  }
  return { el: null, target: null };
}

document.addEventListener('mousemove', (e) => {
  if (!mgr.drag) return;
  moveGhost(e);
  clearMarks();
  const { el, target } = dropTarget(e);
  if (el) {
    el.classList.add('target');
    mgr.drag.placeholder.hidden = true;
  } else mgr.drag.placeholder.hidden = false;
  mgr.drag.target = target;
});

document.addEventListener('mouseup', () => {
  const d = mgr.drag;
  if (!d) return;
  mgr.drag = null;
  d.ghost.remove();
  d.placeholder.remove();
  clearMarks();
  // A search shows links from anywhere, whatever folder is shown: a drop beside one lands in
  // the list that holds it.
  const t = d.target;
  const holder = t && t.ref ? E.parentList(mgr.items, t.ref) : null;
  if (holder) t.folder = holder === mgr.items ? null : findFolderOf(holder);
  if (t && E.moveNode(mgr.items, d.node, t.folder, t.ref, t.after)) changed();
  else render();
});

function findFolderOf(list) {
  const walk = (nodes) => {
    for (const n of nodes) {
      if (!E.isFolder(n)) continue;
      if (E.kids(n) === list) return n;
      const found = walk(E.kids(n));
      if (found) return found;
    }
    return null;
  };
  return walk(mgr.items);
}

// ---- import and export

function showToast(text) {
  const toast = document.getElementById('toast');
  toast.textContent = text;
  toast.classList.add('shown');
  clearTimeout(showToast.timer);
  showToast.timer = setTimeout(() => toast.classList.remove('shown'), 2500);
}

function exportFile() {
  const blob = new Blob([E.exportHtml(mgr.items)], { type: 'text/html;charset=utf-8' });
  const url = URL.createObjectURL(blob);
  const a = M.el('a');
  a.href = url;
  a.download = 'favoris-qovi.html';
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

async function importFile(file) {
  const found = E.importLinks(mgr.items, await file.text());
  shownList().push(...found);
  changed();
  const n = found.length;
  showToast(n ? `${n} favori${n > 1 ? 's' : ''} importé${n > 1 ? 's' : ''} dans ce dossier` : 'Aucun lien trouvé');
}

const fileEl = document.getElementById('file');
fileEl.addEventListener('change', () => {
  const [file] = fileEl.files;
  fileEl.value = '';
  if (file) importFile(file).catch((err) => showToast(String(err)));
});

document.getElementById('io').addEventListener('click', (e) => {
  openMenu(e.currentTarget, [
    menuRow("Importer d'un autre navigateur…", () => {
      closeMenu();
      M.invoke('open_import').catch(() => {});
    }),
    menuRow('Importer un fichier .html', () => {
      closeMenu();
      fileEl.click();
    }),
    menuRow('Exporter les favoris (.html)', () => {
      closeMenu();
      exportFile();
    }),
  ]);
});
document.getElementById('newfolder').addEventListener('click', () => {
  const list = shownList();
  list.push({ type: 'folder', name: E.freshName(list), children: [] });
  changed();
});
document.getElementById('selmode').addEventListener('click', () => {
  mgr.selectMode = !mgr.selectMode;
  mgr.selected.clear();
  render();
});
searchEl.addEventListener('input', renderPanel);

function pathOf(node, list = mgr.items, prefix = []) {
  for (let i = 0; i < list.length; i++) {
    if (list[i] === node) return [...prefix, i];
    if (E.isFolder(list[i])) {
      const found = pathOf(node, E.kids(list[i]), [...prefix, i]);
      if (found) return found;
    }
  }
  return null;
}

// Another page's change replaces this copy, unless the user is editing or dragging here; the
// shown and expanded folders are kept where their places still hold folders.
function reload() {
  if (mgr.editing || mgr.drag) return;
  M.load().then((items) => {
    if (mgr.editing || mgr.drag) return;
    const shown = mgr.shown ? pathOf(mgr.shown) : null;
    const expanded = [...mgr.expanded].map((n) => pathOf(n)).filter(Boolean);
    mgr.items = items;
    mgr.shown = shown ? M.folderAt(items, shown) : null;
    mgr.expanded = new Set(expanded.map((p) => M.folderAt(items, p)).filter(Boolean));
    mgr.selected.clear();
    render();
  });
}

if (window.__QOVI_BRIDGE) {
  Promise.resolve().then(() => window.__QOVI_BRIDGE.listen('favorites-updated', reload)).catch(() => {});
}
M.load().then((items) => {
  mgr.items = items;
  render();
});
