// Downloads window: the records of downloads.json, newest first, under the downloads in
// progress; opens a file, shows it in its folder, empties the list.
'use strict';

const { bridge: dlBridge, el, invoke } = window.QoviPage;
const ARM_MS = 3000;

let items = [];
let active = [];
let armTimer = null;

// ---- file types, sizes and dates

const TYPES = {
  pdf: ['PDF', '#e0443e'],
  jpg: ['Image JPEG', '#2f9e6e'], jpeg: ['Image JPEG', '#2f9e6e'],
  png: ['Image PNG', '#2f9e6e'], gif: ['Image GIF', '#2f9e6e'], webp: ['Image WebP', '#2f9e6e'],
  heic: ['Image HEIC', '#2f9e6e'], svg: ['Image SVG', '#2f9e6e'],
  zip: ['Archive ZIP', '#d8962b'], rar: ['Archive RAR', '#d8962b'], '7z': ['Archive 7z', '#d8962b'],
  gz: ['Archive GZ', '#d8962b'], tar: ['Archive TAR', '#d8962b'],
  dmg: ['Image disque', '#6b7280'], pkg: ['Installeur', '#6b7280'], msi: ['Installeur', '#6b7280'],
  exe: ['Programme', '#6b7280'],
  doc: ['Document Word', '#2b6cd8'], docx: ['Document Word', '#2b6cd8'],
  odt: ['Document texte', '#2b6cd8'], rtf: ['Document RTF', '#2b6cd8'],
  xls: ['Classeur Excel', '#1f8a4c'], xlsx: ['Classeur Excel', '#1f8a4c'],
  csv: ['Tableau CSV', '#1f8a4c'], ods: ['Classeur', '#1f8a4c'],
  ppt: ['Présentation', '#d2562b'], pptx: ['Présentation', '#d2562b'],
  key: ['Présentation Keynote', '#d2562b'],
  txt: ['Texte', '#6b7280'], md: ['Texte Markdown', '#6b7280'], json: ['JSON', '#6b7280'],
  html: ['Page web', '#6b7280'],
  mp3: ['Audio MP3', '#9b59d0'], wav: ['Audio WAV', '#9b59d0'], m4a: ['Audio', '#9b59d0'],
  mp4: ['Vidéo MP4', '#c2417a'], mov: ['Vidéo', '#c2417a'], webm: ['Vidéo', '#c2417a'],
  ics: ['Calendrier', '#3b8bd8'], vcf: ['Contact', '#3b8bd8'],
  gpx: ['Trace GPX', '#25a0a0'], fit: ['Fichier FIT', '#25a0a0'],
};

function extensionOf(name) {
  const m = /\.([A-Za-z0-9]{1,5})$/.exec(String(name || ''));
  return m ? m[1].toLowerCase() : '';
}

function fileType(name) {
  const ext = extensionOf(name);
  if (!ext) return { label: 'Fichier', color: 'var(--accent)', badge: '?' };
  const known = Object.prototype.hasOwnProperty.call(TYPES, ext) ? TYPES[ext] : null;
  const badge = ext.slice(0, 4).toUpperCase();
  if (!known) return { label: 'Fichier ' + ext.toUpperCase(), color: 'var(--accent)', badge };
  return { label: known[0], color: known[1], badge };
}

function formatSize(value) {
  if (typeof value !== 'number' || !Number.isFinite(value) || value < 0) return '';
  if (value < 1024) return value + ' o';
  const units = ['Ko', 'Mo', 'Go'];
  let v = value / 1024;
  let unit = 0;
  while (v >= 1024 && unit < units.length - 1) { v /= 1024; unit += 1; }
  const text = v < 10 ? v.toFixed(1) : String(Math.round(v));
  return text.replace('.', ',') + ' ' + units[unit];
}

const MONTHS = ['janvier', 'février', 'mars', 'avril', 'mai', 'juin', 'juillet', 'août',
  'septembre', 'octobre', 'novembre', 'décembre'];

function formatDate(ts) {
  const d = new Date(ts);
  if (typeof ts !== 'number' || Number.isNaN(d.getTime())) return '';
  const two = (n) => String(n).padStart(2, '0');
  return d.getDate() + ' ' + MONTHS[d.getMonth()] + ' ' + d.getFullYear() + ' à '
    + two(d.getHours()) + ':' + two(d.getMinutes());
}

function isRecord(r) {
  return r !== null && typeof r === 'object' && !Array.isArray(r);
}

function successful() {
  return items.filter((r) => isRecord(r) && r.success === true);
}

// ---- rendering

function badge(type) {
  const b = el('div', 'badge', type.badge);
  b.style.background = type.color;
  return b;
}

function activeRow(d) {
  const name = String(d && d.name !== undefined ? d.name : '');
  const type = fileType(name);
  const received = typeof d.received === 'number' ? d.received : 0;
  const total = typeof d.total === 'number' ? d.total : 0;
  const row = el('div', 'row active');
  const info = el('div', 'info');
  const bar = el('div', 'bar');
  const fill = el('div', 'fill');
  let sub;
  if (total > 0) {
    const f = Math.min(1, received / total);
    fill.style.width = (f * 100).toFixed(1) + '%';
    sub = type.label + ' · ' + formatSize(received) + ' sur ' + formatSize(total) + ' · '
      + Math.round(f * 100) + ' %';
  } else {
    bar.classList.add('indeterminate');
    sub = type.label + ' · ' + (received !== 0 ? formatSize(received) + ' reçus' : 'démarrage…');
  }
  bar.append(fill);
  info.append(el('div', 'name', name), el('div', 'sub', sub), bar);
  row.append(badge(type), info);
  return row;
}

function actionButton(text, command, path, title) {
  const b = el('button', 'pu-btn', text);
  b.type = 'button';
  if (title) b.title = title;
  b.addEventListener('click', () => { invoke(command, { path }).catch(() => {}); });
  return b;
}

function recordRow(r) {
  const name = typeof r.name === 'string' && r.name !== '' ? r.name : String(r.url || '');
  const type = fileType(name);
  const row = el('div', 'row record');
  const hasPath = typeof r.path === 'string' && r.path !== '';
  if (hasPath) row.title = r.path;
  const failed = r.success !== true;
  const parts = [];
  if (failed) parts.push('Échec');
  parts.push(type.label);
  if (!failed && typeof r.size === 'number') parts.push(formatSize(r.size));
  const date = formatDate(r.ts);
  if (date) parts.push(date);
  const sub = el('div', failed ? 'sub failed' : 'sub', parts.join(' · '));
  const info = el('div', 'info');
  info.append(el('div', 'name', name), sub);
  row.append(badge(type), info);
  if (!failed && hasPath) {
    const actions = el('div', 'actions');
    actions.append(actionButton('Ouvrir', 'open_file', r.path),
      actionButton('Afficher', 'reveal_in_folder', r.path, 'Afficher dans le dossier'));
    row.append(actions);
  }
  return row;
}

function plural(k, word) {
  return k + ' ' + word + (k > 1 ? 's' : '');
}

function render() {
  const k = successful().length;
  const running = active.length > 0 ? active.length + ' en cours · ' : '';
  document.getElementById('sub').textContent =
    running + plural(k, 'fichier') + ' ' + (k > 1 ? 'téléchargés' : 'téléchargé');
  const list = document.getElementById('list');
  const records = items.filter(isRecord).slice().reverse();
  if (records.length === 0 && active.length === 0) {
    list.replaceChildren(el('div', 'empty', 'Aucun téléchargement.'));
    return;
  }
  const nodes = [];
  if (active.length > 0) {
    nodes.push(el('h2', '', 'En cours'));
    for (const d of active) nodes.push(activeRow(d || {}));
    if (records.length > 0) nodes.push(el('h2', '', 'Terminés'));
  }
  for (const r of records) nodes.push(recordRow(r));
  list.replaceChildren(...nodes);
}

// ---- loading and events

function parseList(text) {
  try {
    const value = JSON.parse(text);
    return Array.isArray(value) ? value : [];
  } catch (e) {
    return [];
  }
}

function loadRecords() {
  return invoke('load_downloads').then((text) => {
    items = typeof text === 'string' ? parseList(text) : [];
  }, () => { items = []; });
}

function loadActive() {
  return invoke('downloads_active').then((text) => {
    if (typeof text === 'string') active = parseList(text);
  }, () => {});
}

// ---- clearing: a first click arms the button, a second within 3 s empties the list

const clearButton = document.getElementById('clear');

function disarm() {
  clearTimeout(armTimer);
  armTimer = null;
  clearButton.classList.remove('armed');
  clearButton.textContent = 'Tout effacer';
}

clearButton.addEventListener('click', () => {
  if (!armTimer) {
    clearButton.classList.add('armed');
    clearButton.textContent = 'Confirmer';
    armTimer = setTimeout(disarm, ARM_MS);
    return;
  }
  disarm();
  invoke('clear_downloads').then(() => {
    items = [];
    render();
  }, () => {});
});

// ---- intro

function sameDay(a, b) {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth()
    && a.getDate() === b.getDate();
}

function introStats() {
  const done = successful();
  const now = new Date();
  const today = done.filter((r) => typeof r.ts === 'number' && sameDay(new Date(r.ts), now)).length;
  const bytes = done.reduce((sum, r) => sum + (typeof r.size === 'number' && r.size > 0 ? r.size : 0), 0);
  const stats = [];
  if (active.length > 0) stats.push({ n: active.length, l: 'en cours' });
  stats.push({ n: today, l: "aujourd'hui" }, { n: done.length, l: 'fichiers' });
  if (bytes !== 0) stats.push({ n: formatSize(bytes), l: 'au total' });
  return stats;
}

const ART = `<svg viewBox="0 0 150 150" fill="none" stroke="currentColor" stroke-width="4"
  stroke-linecap="round" stroke-linejoin="round" style="color: var(--accent)">
  <path class="dl-doc" d="M52 30h34l14 14v40H52z"/>
  <path class="dl-arrow" d="M76 50v36M64 74l12 12 12-12"/>
  <path d="M30 96v22h90V96M30 96h24l6 10h30l6-10h24"/></svg>`;

let intro = null;
if (typeof window.QoviIntro === 'function') {
  intro = window.QoviIntro({
    art: ART,
    title: 'Téléchargements',
    text: 'Tous les fichiers récupérés depuis le web, avec leur type, leur taille et leur date. '
      + 'Ouvrez-les ou retrouvez-les dans leur dossier.',
    button: 'Voir les téléchargements',
    stats: [],
  });
}

if (dlBridge) {
  dlBridge.listen('downloads-updated', () => { loadRecords().then(render); });
  dlBridge.listen('download-progress', (e) => {
    active = Array.isArray(e.payload) ? e.payload : [];
    render();
  });
}

Promise.all([loadActive(), loadRecords()]).then(() => {
  render();
  if (intro) intro.setStats(introStats());
});
