// The add-favourite popup: the pending page goes at the end of a chosen folder. Folders are
// entered by a click, renamed by a double-click, and created in place.
'use strict';

const ENTER_DELAY_MS = 260;

const P = window.QoviFavs;
const nameField = document.getElementById('name');
const whereEl = document.getElementById('where');
const foldersEl = document.getElementById('folders');
const picker = { items: [], path: [], ctx: null, enterTimer: null };

function pickerSend(name) {
  P.invoke(name).catch(() => {});
}

// The shown folder, its missing children list made on the way; a lost path falls back to the bar.
function shownFolder() {
  let folder = P.folderAt(picker.items, picker.path);
  if (!folder) {
    picker.path = [];
    folder = P.folderAt(picker.items, []);
  }
  if (!Array.isArray(folder.children)) folder.children = [];
  return folder;
}

function save() {
  return P.persist(picker.items).then(() => true, () => false);
}

function editField(value, placeholder, onDone) {
  const field = P.el('input');
  field.type = 'text';
  field.value = value;
  if (placeholder) field.placeholder = placeholder;
  let done = false;
  const finish = (keep) => {
    if (done) return;
    done = true;
    onDone(keep ? field.value.trim() : null);
  };
  field.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Enter') finish(true);
    if (e.key === 'Escape') finish(false);
  });
  field.addEventListener('blur', () => finish(true));
  return field;
}

function folderRow(node, i) {
  const row = P.el('div', 'row');
  row.append(P.folderIcon(), P.el('span', '', node.name ?? ''));
  row.addEventListener('click', () => {
    clearTimeout(picker.enterTimer);
    picker.enterTimer = setTimeout(() => {
      picker.path = [...picker.path, i];
      render();
    }, ENTER_DELAY_MS);
  });
  row.addEventListener('dblclick', () => {
    clearTimeout(picker.enterTimer);
    const field = editField(String(node.name ?? ''), '', (name) => {
      if (name && name !== node.name) {
        node.name = name;
        save();
      }
      render();
    });
    row.replaceWith(field);
    field.focus();
    field.select();
  });
  return row;
}

function newFolderRow(folder) {
  const row = P.el('div', 'row', '＋ Nouveau dossier');
  row.addEventListener('click', () => {
    const field = editField('', 'Nom du dossier', (name) => {
      if (!name) {
        render();
        return;
      }
      folder.children.push({ type: 'folder', name, children: [] });
      picker.path = [...picker.path, folder.children.length - 1];
      save();
      render();
    });
    row.replaceWith(field);
    field.focus();
  });
  return row;
}

function render() {
  const folder = shownFolder();
  whereEl.replaceChildren('Dans : ', P.el('b', '', picker.path.length ? folder.name ?? '' : 'Barre de favoris'));
  foldersEl.replaceChildren();
  if (picker.path.length) {
    const back = P.el('div', 'row', '‹ Retour');
    back.addEventListener('click', () => {
      picker.path = picker.path.slice(0, -1);
      render();
    });
    foldersEl.append(back);
  }
  let any = false;
  folder.children.forEach((node, i) => {
    if (!P.isFolder(node)) return;
    any = true;
    foldersEl.append(folderRow(node, i));
  });
  if (!any && picker.path.length === 0) foldersEl.append(P.el('div', 'empty', '(aucun dossier)'));
  foldersEl.append(newFolderRow(folder));
}

async function add() {
  const ctx = picker.ctx;
  if (!ctx || typeof ctx.url !== 'string') return;
  const title = nameField.value.trim() || ctx.title || ctx.url;
  shownFolder().children.push({ type: 'link', url: ctx.url, title });
  // A failed save leaves the popup open.
  if (await save()) pickerSend('hide_fav_picker');
}

async function start() {
  picker.ctx = await P.invoke('get_fav_picker_ctx').then((text) => {
    const v = typeof text === 'string' ? JSON.parse(text) : text;
    return v !== null && typeof v === 'object' ? v : null;
  }).catch(() => null);
  nameField.value = picker.ctx && typeof picker.ctx.title === 'string' ? picker.ctx.title : '';
  picker.items = await P.load();
  picker.path = [];
  render();
}

document.getElementById('add').addEventListener('click', add);
document.getElementById('cancel').addEventListener('click', () => pickerSend('hide_fav_picker'));
nameField.addEventListener('keydown', (e) => {
  if (e.key === 'Enter') add();
});
window.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') pickerSend('hide_fav_picker');
});
if (window.__QOVI_BRIDGE) {
  Promise.resolve().then(() => window.__QOVI_BRIDGE.listen('fav-picker-open', start)).catch(() => {});
}
start();
