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

const DAY_FORMAT = new Intl.DateTimeFormat('fr-FR', { weekday: 'long', day: 'numeric', month: 'long' });

function dayHeading(start) {
  const today = dayStart(Date.now());
  if (start === today) return "Aujourd'hui";
  const yesterday = new Date(today);
  yesterday.setDate(yesterday.getDate() - 1);
  if (start === yesterday.getTime()) return 'Hier';
  return DAY_FORMAT.format(new Date(start));
}

function clock(ts) {
  const d = new Date(ts);
  const pad = (n) => String(n).padStart(2, '0');
  return pad(d.getHours()) + ':' + pad(d.getMinutes());
}

function visitRow(e) {
  const row = H.el('div', 'row');
  row.title = e.url;
  const info = H.el('div', 'info');
  info.append(H.el('div', 'host', H.hostOf(e.url)), H.el('div', 'url', e.url));
  row.append(H.siteIcon(e.url), info, H.el('span', 'time', clock(e.ts)));
  row.addEventListener('click', () => openVisit(e.url));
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

function render() {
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
    listEl.replaceChildren(H.el('div', 'empty', n > 0 ? 'Aucun résultat.'
      : 'L\'historique est vide. Les pages visitées apparaîtront ici.'));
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
    ? H.el('h2', '', dayHeading(items[i].heading)) : visitRow(items[i])));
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
searchEl.addEventListener('input', render);

function introStats() {
  const today = dayStart(Date.now());
  const hosts = new Set(hist.entries.map((e) => H.hostOf(e.url)));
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
  render();
  if (historyIntro) historyIntro.setStats(introStats());
});
