// Screen-time window: time per site and day from usage.json, grouped under the sites' names.
'use strict';

const { bridge, invoke, el, dayKey, lastDays, duration, parseUsage, dayEntries } = window.QoviPage;
const RANGES = {
  today: { days: 1, label: "aujourd'hui" },
  week: { days: 7, label: 'sur les 7 derniers jours' },
  month: { days: 30, label: 'sur les 30 derniers jours' },
};
const ERASE_TEXTS = {
  today: "Le temps enregistré aujourd'hui sera effacé.",
  week: 'Le temps des 7 derniers jours sera effacé.',
  month: 'Le temps des 30 derniers jours sera effacé.',
  all: 'Tout le journal de temps d\'écran sera effacé. Action irréversible.',
};
const MAX_ROWS = 100;
const MIN_GROUP_MS = 1000;
const CHART_FLOOR_MS = 60000;
const RELOAD_MS = 20000;

let usage = {};
let range = 'today';
let pendingErase = null;
let intro = null;

const $ = (id) => document.getElementById(id);

// ---- data

function dayTotal(key) {
  return dayEntries(usage, key).reduce((sum, [, ms]) => sum + ms, 0);
}

// Hosts summed over the days, grouped by display name, largest first.
function rowsFor(keys) {
  const hosts = new Map();
  for (const key of keys) {
    for (const [host, ms] of dayEntries(usage, key)) hosts.set(host, (hosts.get(host) || 0) + ms);
  }
  const groups = new Map();
  for (const [host, ms] of hosts) {
    const name = window.QoviSites.name(host);
    const g = groups.get(name) || { name, ms: 0, hosts: [], top: host, topMs: -1 };
    g.ms += ms;
    g.hosts.push(host);
    if (ms > g.topMs) {
      g.top = host;
      g.topMs = ms;
    }
    groups.set(name, g);
  }
  return [...groups.values()].filter((g) => g.ms >= MIN_GROUP_MS).sort((a, b) => b.ms - a.ms);
}

function rangeKeys(name, now = new Date()) {
  return lastDays(RANGES[name].days, now).map(dayKey);
}

// ---- icons

function letterColour(name) {
  let hue = 0;
  for (const ch of name) hue = (hue * 31 + ch.charCodeAt(0)) % 360;
  return `hsl(${hue}, 45%, 45%)`;
}

function letterTile(name) {
  const tile = el('span', 'letter', (name.charAt(0) || '?').toUpperCase());
  tile.style.background = letterColour(name);
  return tile;
}

// Tries each address in turn; when all fail, the name's first letter on its colour.
function siteIcon(host, name) {
  const addresses = window.QoviSites.icons(host);
  const img = el('img', 'icon');
  img.alt = '';
  img.referrerPolicy = 'no-referrer';
  let next = 0;
  const tryNext = () => {
    if (next >= addresses.length) {
      img.replaceWith(letterTile(name));
      return;
    }
    img.src = addresses[next];
    next += 1;
  };
  img.addEventListener('error', tryNext);
  tryNext();
  return img;
}

// ---- rendering

function renderTotals(total, rows, days) {
  $('total').textContent = duration(total);
  $('total-label').textContent = RANGES[range].label;
  const facts = $('facts');
  facts.replaceChildren();
  if (!rows.length) return;
  const fact = (label, value) => {
    const line = el('span', '', label);
    line.append(el('b', '', value));
    facts.append(line);
  };
  facts.append(el('span', '', rows.length + ' site' + (rows.length > 1 ? 's' : '')));
  if (range !== 'today') fact('Moyenne : ', duration(total / days) + ' / jour');
  fact('Principal : ', rows[0].name);
}

function axisLabel(date, i, count, isToday) {
  if (count === 7) return date.toLocaleDateString('fr-FR', { weekday: 'short' }).replace('.', '');
  return i % 5 === 0 || isToday ? String(date.getDate()) : '';
}

function renderChart(now) {
  const box = $('chart-box');
  box.hidden = range === 'today';
  if (box.hidden) return;
  const dates = lastDays(RANGES[range].days, now);
  const totals = dates.map((d) => dayTotal(dayKey(d)));
  const record = Math.max(0, ...totals);
  const max = Math.max(record, CHART_FLOOR_MS);
  const chart = $('chart');
  const axis = $('axis');
  chart.replaceChildren();
  axis.replaceChildren();
  dates.forEach((date, i) => {
    const isToday = i === dates.length - 1;
    const col = el('div', 'bar-col');
    const bar = el('div', 'bar' + (isToday ? ' today' : ''));
    bar.style.height = Math.max(2, (totals[i] / max) * 100) + '%';
    col.title = date.toLocaleDateString('fr-FR', { weekday: 'long', day: 'numeric', month: 'long' }) +
      ' : ' + duration(totals[i]);
    col.append(bar);
    chart.append(col);
    axis.append(el('span', '', axisLabel(date, i, dates.length, isToday)));
  });
  const used = totals.filter((t) => t > 0).length;
  $('days-used').textContent = used + ' jour' + (used > 1 ? 's' : '') + " d'utilisation";
  $('record').textContent = 'Record : ' + duration(record);
}

function renderRows(rows, total) {
  const list = $('rows');
  list.replaceChildren();
  $('empty').hidden = rows.length > 0;
  $('rows-title').hidden = rows.length === 0;
  rows.slice(0, MAX_ROWS).forEach((g, i) => {
    const row = el('div', 'row');
    row.title = g.hosts.join(', ');
    const mid = el('div', 'mid');
    const track = el('div', 'track');
    const fill = el('div', 'fill');
    fill.style.width = Math.max(3, Math.round((g.ms / rows[0].ms) * 100)) + '%';
    track.append(fill);
    mid.append(el('div', 'name', g.name), track);
    const figures = el('div', 'figures');
    figures.append(el('div', '', duration(g.ms)),
      el('div', 'share', Math.round((g.ms / total) * 100) + ' %'));
    row.append(el('span', 'rank', String(i + 1)), siteIcon(g.top, g.name), mid, figures);
    list.append(row);
  });
}

function render() {
  const now = new Date();
  const keys = rangeKeys(range, now);
  const total = keys.reduce((sum, k) => sum + dayTotal(k), 0);
  const rows = rowsFor(keys);
  $('subtitle').textContent = "Aujourd'hui : " + duration(dayTotal(dayKey(now)));
  for (const b of document.querySelectorAll('#ranges button')) {
    b.classList.toggle('selected', b.dataset.range === range);
  }
  renderTotals(total, rows, RANGES[range].days);
  renderChart(now);
  renderRows(rows, total);
}

function introStats() {
  const now = new Date();
  const today = dayTotal(dayKey(now));
  const week = rangeKeys('week', now).reduce((sum, k) => sum + dayTotal(k), 0);
  const stats = [{ n: duration(today), l: "aujourd'hui" }, { n: duration(week / 7), l: 'moyenne / jour (7 j)' }];
  const top = rowsFor([dayKey(now)])[0];
  if (top) {
    const name = top.name.length > 16 ? top.name.slice(0, 15) + '…' : top.name;
    stats.push({ n: name, l: 'site principal' });
  }
  return stats;
}

let loadedOnce = false;

function load() {
  return window.QoviSites.load(invoke)
    .then(() => invoke('load_usage'))
    .then(parseUsage, () => ({}))
    .then((data) => {
      usage = data;
      render();
      if (!loadedOnce && intro) intro.setStats(introStats());
      loadedOnce = true;
    });
}

// ---- erasing

function openErase(scope) {
  pendingErase = scope;
  $('dialog-text').textContent = ERASE_TEXTS[scope];
  $('overlay').hidden = false;
}

function closeErase() {
  pendingErase = null;
  $('overlay').hidden = true;
}

function confirmErase() {
  const scope = pendingErase;
  closeErase();
  if (!scope) return Promise.resolve();
  const days = scope === 'all' ? null : rangeKeys(scope);
  return invoke('usage_reset', { days })
    .catch((e) => console.warn('usage_reset:', e))
    .then(load)
    .then(() => (bridge ? bridge.emit('usage-reset', { scope }) : undefined))
    .catch((e) => console.warn('usage-reset:', e));
}

// ---- start

for (const b of document.querySelectorAll('#ranges button')) {
  b.addEventListener('click', () => {
    range = b.dataset.range;
    render();
  });
}
for (const b of document.querySelectorAll('[data-erase]')) {
  b.addEventListener('click', () => openErase(b.dataset.erase));
}
$('cancel').addEventListener('click', closeErase);
$('confirm').addEventListener('click', confirmErase);
$('overlay').addEventListener('click', (e) => {
  if (e.target === $('overlay')) closeErase();
});
window.addEventListener('focus', () => load());

const HOURGLASS = `<svg viewBox="0 0 150 150" fill="none" stroke="currentColor" stroke-width="5"
  stroke-linecap="round" stroke-linejoin="round" style="color: var(--accent)">
  <g class="sand"><path d="M45 25h60M45 125h60"/>
  <path d="M52 25c0 30 46 30 46 50s-46 20-46 50M98 25c0 30-46 30-46 50s46 20 46 50"/>
  <path d="M62 112c6-8 20-8 26 0z" fill="currentColor"/></g></svg>`;

if (typeof window.QoviIntro === 'function') {
  intro = window.QoviIntro({
    art: HOURGLASS,
    title: "Temps d'écran",
    text: 'Le temps passé sur chaque site, jour après jour. Mesuré et conservé uniquement sur cet ordinateur.',
    button: 'Voir le détail',
    stats: [],
  });
}
load();
setInterval(load, RELOAD_MS);
