// The history window: visits newest first by local day, searched by address, opened in the
// chrome and erased in two clicks. Addresses come from web pages: text only.
'use strict';

const MAX_ROWS = 3000;
const CLEAR_ARM_MS = 3000;

const H = window.QoviFavs;
const listEl = document.getElementById('list');
const searchEl = document.getElementById('search');
const clearEl = document.getElementById('clear');
const hist = { entries: [], armTimer: null };

function parseHistory(text) {
  let list;
  try { list = JSON.parse(text); } catch { return []; }
  if (!Array.isArray(list)) return [];
  return list.filter((e) => e !== null && typeof e === 'object' && typeof e.url === 'string'
    && Number.isFinite(e.ts));
}

function dayStart(ts) {
  const d = new Date(ts);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

// The French names as fr-FR dates spell them ("dimanche 20 décembre"): the engine's date
// formatter costs tens of milliseconds to start when the window opens.
const WEEKDAYS = ['dimanche', 'lundi', 'mardi', 'mercredi', 'jeudi', 'vendredi', 'samedi'];
const MONTHS = ['janvier', 'février', 'mars', 'avril', 'mai', 'juin', 'juillet', 'août', 'septembre',
  'octobre', 'novembre', 'décembre'];

function dayName(start) {
  const d = new Date(start);
  return `${WEEKDAYS[d.getDay()]} ${d.getDate()} ${MONTHS[d.getMonth()]}`;
}

function dayHeading(start) {
  const today = dayStart(Date.now());
  if (start === today) return "Aujourd'hui";
  const yesterday = new Date(today);
  yesterday.setDate(yesterday.getDate() - 1);
  if (start === yesterday.getTime()) return 'Hier';
  return dayName(start);
}

function clock(ts) {
  const d = new Date(ts);
  const pad = (n) => String(n).padStart(2, '0');
  return pad(d.getHours()) + ':' + pad(d.getMinutes());
}

// Rows are copies of one built row, their texts set on its text nodes: thousands of rows open
// at once.
const ROW = (() => {
  const row = H.el('div', 'row');
  const info = H.el('div', 'info');
  const host = H.el('div', 'host');
  const url = H.el('div', 'url');
  const time = H.el('span', 'time');
  for (const box of [host, url, time]) box.append(document.createTextNode(''));
  info.append(host, url);
  row.append(H.el('span', 'icon'), info, time);
  return row;
})();
const rowUrls = new WeakMap();
const visitHosts = new WeakMap();
const watchIcon = H.lazyIcons(listEl);

function hostOfVisit(e) {
  if (!visitHosts.has(e)) visitHosts.set(e, H.hostOf(e.url));
  return visitHosts.get(e);
}

function visitRow(e) {
  const row = ROW.cloneNode(true);
  const icon = row.firstChild;
  const info = icon.nextSibling;
  const time = info.nextSibling;
  row.title = e.url;
  info.firstChild.firstChild.data = hostOfVisit(e);
  info.lastChild.firstChild.data = e.url;
  time.firstChild.data = clock(e.ts);
  watchIcon(icon, e.url);
  rowUrls.set(row, e.url);
  return row;
}

// Only web addresses are handed on: the file is writable by any page's visit report.
function openVisit(url) {
  if (!/^https?:\/\//i.test(url) || !window.__QOVI_BRIDGE) return;
  Promise.resolve().then(() => window.__QOVI_BRIDGE.emit('navigate-to', url)).catch(() => {});
}

function plural(n) {
  return n > 1 ? 's' : '';
}

function render(first) {
  const n = hist.entries.length;
  document.getElementById('sub').textContent =
    `${n.toLocaleString('fr-FR')} page${plural(n)} visitée${plural(n)}`;
  const q = searchEl.value.trim().toLowerCase();
  const rows = [];
  for (let i = n - 1; i >= 0 && rows.length < MAX_ROWS; i--) {
    const e = hist.entries[i];
    if (!q || e.url.toLowerCase().includes(q)) rows.push(e);
  }
  if (rows.length === 0) {
    // Through fill, which stops the batches of the list this replaces.
    H.fill(listEl, 0, null, { extra: [H.el('div', 'empty', n > 0 ? 'Aucun résultat.'
      : 'L\'historique est vide. Les pages visitées apparaîtront ici.')] });
    return;
  }
  // Each row with the heading of its day when that day starts there.
  const items = [];
  let day = null;
  for (const e of rows) {
    const start = dayStart(e.ts);
    if (start !== day) items.push({ heading: start });
    day = start;
    items.push(e);
  }
  H.fill(listEl, items.length, (i) => ('heading' in items[i]
    ? H.el('h2', '', dayHeading(items[i].heading)) : visitRow(items[i])), { first, group: 50 });
}

function disarm() {
  clearTimeout(hist.armTimer);
  hist.armTimer = null;
  clearEl.classList.remove('armed');
  clearEl.textContent = 'Tout effacer';
}

clearEl.addEventListener('click', () => {
  if (!hist.armTimer) {
    clearEl.classList.add('armed');
    clearEl.textContent = "Confirmer l'effacement";
    hist.armTimer = setTimeout(disarm, CLEAR_ARM_MS);
    return;
  }
  disarm();
  H.invoke('clear_history').then(() => {
    hist.entries = [];
    render();
  }, () => {});
});
searchEl.addEventListener('input', () => render());
listEl.addEventListener('click', (e) => {
  const row = e.target instanceof Element ? e.target.closest('.row') : null;
  if (row && rowUrls.has(row)) openVisit(rowUrls.get(row));
});

function introStats() {
  const today = dayStart(Date.now());
  const hosts = new Set(hist.entries.map(hostOfVisit));
  return [
    { n: hist.entries.filter((e) => dayStart(e.ts) === today).length, l: 'pages aujourd\'hui' },
    { n: hosts.size, l: 'sites différents' },
    { n: hist.entries.length, l: 'pages au total' },
  ];
}

const CLOCK_ART = `<svg viewBox="0 0 150 150" fill="none" stroke="currentColor" stroke-width="4"
  stroke-linecap="round" style="color: var(--accent)"><circle cx="75" cy="75" r="50"/>
  <path class="hands" d="M75 45v30l20 14"/></svg>`;

let historyIntro = null;
if (typeof window.QoviIntro === 'function') {
  historyIntro = window.QoviIntro({
    art: CLOCK_ART,
    title: 'Historique',
    text: 'Votre journal de navigation, stocké uniquement sur cet ordinateur. Retrouvez une page '
      + 'visitée ou effacez tout en un clic.',
    button: "Ouvrir l'historique",
    stats: [],
    onEnter: () => searchEl.focus(),
  });
}

H.invoke('load_history').then(parseHistory, () => []).then((entries) => {
  hist.entries = entries;
  // The window opens with every row; later searches answer with the first rows at once.
  render(Infinity);
  if (historyIntro) historyIntro.setStats(introStats());
});
