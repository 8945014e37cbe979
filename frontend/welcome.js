// The welcome window: a theme step, an import step and a final step (import only in mode "import").
// The import logic lives in welcome-import.js.
'use strict';

const MODE = window.__QOVI_WELCOME_MODE === 'import' ? 'import' : 'first';
const STEPS = MODE === 'import' ? ['import', 'done'] : ['theme', 'import', 'done'];
const PRESET_NAMES = { violet: 'Violet', nuit: 'Nuit', ardoise: 'Ardoise', ocean: 'Océan', clair: 'Clair' };
const ACCENTS = ['#8b7bff', '#5b9dff', '#25c2a0', '#34d399', '#f5b13d', '#ef7d2e', '#e0443e', '#ff5fa2'];
const BADGE_COLOURS = {
  'Google Chrome': '#3b78e7', 'Microsoft Edge': '#1f8fd0', Brave: '#e2582a', Vivaldi: '#d9393b',
  Opera: '#d6262f', Arc: '#6c5ce7', Chromium: '#5f7d95', Firefox: '#e8710a', Safari: '#1e90d6',
  Fichier: '#6b7280',
};

let step = 0;
let theme = { preset: 'violet', accent: null };
let sources = [];
let selected = new Set();
let scanned = false;
let imported = 0;
let busy = false;

const $ = (id) => document.getElementById(id);

const { el } = window.QoviPage;
const call = (name, args = {}) => window.QoviPage.invoke(name, args);

// ---- steps

function show(i) {
  step = i;
  const name = STEPS[i];
  for (const s of ['theme', 'import', 'done']) $('s-' + s).hidden = s !== name;
  const dots = $('dots');
  dots.replaceChildren(...STEPS.map((_, k) => el('span', k <= i ? 'on' : '')));
  $('back').hidden = !(MODE === 'first' && name === 'import');
  $('skip').hidden = name !== 'import';
  $('skip').textContent = MODE === 'import' ? 'Annuler' : 'Passer';
  $('hint').textContent = '';
  const next = $('next');
  if (name === 'theme') {
    next.textContent = 'Continuer';
    next.disabled = false;
  } else if (name === 'import') {
    refreshMain();
    if (!scanned) scan();
  } else {
    next.textContent = MODE === 'import' ? 'Fermer' : 'Commencer à naviguer';
    next.disabled = false;
    $('donemsg').textContent = doneMessage();
  }
}

function doneMessage() {
  if (imported > 0) {
    return plural(imported, 'favori') + ' importé' + (imported > 1 ? 's' : '') +
      '. Ils sont dans votre barre de favoris.';
  }
  return MODE === 'import' ? 'Aucun nouveau favori à importer.'
    : 'Vous pourrez importer vos favoris plus tard depuis le gestionnaire de favoris (menu ⋮).';
}

function finish() {
  call('welcome_done').catch(() => window.close());
}

function showDone() {
  show(STEPS.indexOf('done'));
}

// ---- theme step

function renderTheme() {
  const presets = window.__qoviThemePresets || {};
  $('presets').replaceChildren(...Object.keys(presets).map((key) => presetCard(key, presets[key])));
  const auto = swatch(null, 'Accent du thème');
  $('accents').replaceChildren(auto, ...ACCENTS.map((c) => swatch(c, c)));
}

function presetCard(key, p) {
  const card = el('button', 'card' + (theme.preset === key ? ' sel' : ''));
  card.type = 'button';
  card.dataset.preset = key;
  const accent = theme.accent || p.accent;
  const mini = el('div', 'mini');
  mini.style.background = p.bg;
  const tabs = el('div', 'tabs');
  for (const colour of [p.bg3, p.bg2]) {
    const t = el('i');
    t.style.background = colour;
    tabs.append(t);
  }
  const addr = el('div', 'addr');
  addr.style.background = p.bg3;
  const field = el('b');
  field.style.background = p.bg2;
  addr.append(field);
  for (let k = 0; k < 2; ++k) {
    const dot = el('u');
    dot.style.background = accent;
    addr.append(dot);
  }
  const pg = el('div', 'pg');
  pg.style.background = p.bg2;
  [['45%', accent], ['85%', p.text], ['65%', p.text]].forEach(([w, c]) => {
    const line = el('s');
    line.style.width = w;
    line.style.background = c;
    pg.append(line);
  });
  mini.append(tabs, addr, pg);
  card.append(mini, el('div', 'name', PRESET_NAMES[key] || key));
  if (theme.preset === key) card.append(el('span', 'tick', '✓'));
  card.addEventListener('click', () => setTheme({ preset: key, accent: theme.accent }));
  return card;
}

function swatch(colour, tip) {
  const chosen = colour === null ? theme.accent === null
    : (theme.accent || '').toLowerCase() === colour.toLowerCase();
  const b = el('button', 'sw' + (colour === null ? ' auto' : '') + (chosen ? ' sel' : ''),
    colour === null ? 'A' : (chosen ? '✓' : ''));
  b.type = 'button';
  b.title = tip;
  if (colour !== null) b.style.background = colour;
  b.addEventListener('click', () => setTheme({ preset: theme.preset, accent: colour }));
  return b;
}

function setTheme(next) {
  theme = window.__qoviApplyTheme ? window.__qoviApplyTheme(next) : next;
  renderTheme();
  call('save_theme', { data: JSON.stringify(theme) }).catch(() => {});
}

// ---- import step

function scan() {
  scanned = true;
  call('import_scan').then((reply) => {
    let list = null;
    try { list = typeof reply === 'string' ? JSON.parse(reply) : reply; } catch { list = null; }
    return Array.isArray(list) ? list.filter((s) => s && typeof s === 'object') : [];
  }, () => []).then((list) => {
    sources = sortSources(list);
    const pick = preselect(sources);
    selected = new Set(pick === null ? [] : [pick]);
    renderSources();
    refreshMain();
  });
}

function sourcesAnswered() {
  return scanned && !$('sources').dataset.waiting;
}

function renderSources() {
  const box = $('sources');
  delete box.dataset.waiting;
  if (!sources.length) {
    box.replaceChildren(el('div', 'empty', 'Aucun autre navigateur détecté sur cet ordinateur. ' +
      'Vous pouvez importer un fichier .html exporté depuis votre ancien navigateur.'));
    return;
  }
  box.replaceChildren(...sources.map(sourceRow));
}

function sourceRow(s) {
  const usable = isUsable(s);
  const on = selected.has(s.id);
  const row = el('div', 'src' + (on ? ' sel' : '') + (usable ? '' : ' off'));
  const browser = String(s.browser ?? '');
  const badge = el('div', 'badge', [...browser][0] || '?');
  badge.style.background = BADGE_COLOURS[browser] || '#6b7280';
  const who = el('div', 'who');
  who.append(el('div', 'name', browser + (s.profile ? ' · ' + s.profile : '')));
  if (s.error) who.append(el('div', 'err', String(s.error)));
  const count = s.error ? '' : (s.count > 0 ? plural(s.count, 'favori') : 'aucun favori');
  row.append(el('div', 'box', on ? '✓' : ''), badge, who, el('div', 'cnt', count));
  if (usable) {
    row.addEventListener('click', () => {
      if (selected.has(s.id)) selected.delete(s.id);
      else selected.add(s.id);
      renderSources();
      refreshMain();
    });
  }
  return row;
}

function chosenSources() {
  return sources.filter((s) => selected.has(s.id) && s.count > 0);
}

function refreshMain() {
  if (STEPS[step] !== 'import') return;
  const next = $('next');
  const n = chosenSources().reduce((sum, s) => sum + s.count, 0);
  if (!sourcesAnswered() || busy) {
    next.textContent = busy ? 'Import en cours…' : 'Importer';
    next.disabled = true;
  } else if (n > 0) {
    next.textContent = 'Importer ' + plural(n, 'favori');
    next.disabled = false;
  } else {
    next.textContent = MODE === 'import' ? 'Importer' : 'Continuer sans importer';
    next.disabled = MODE === 'import';
  }
}

function loadFavorites() {
  return call('load_favorites').then((reply) => {
    try {
      const v = typeof reply === 'string' ? JSON.parse(reply) : reply;
      return Array.isArray(v) ? v : [];
    } catch { return []; }
  }, () => []);
}

async function runImport() {
  const chosen = chosenSources();
  if (!chosen.length) {
    imported = 0;
    showDone();
    return;
  }
  busy = true;
  refreshMain();
  const merged = mergeSources(await loadFavorites(), chosen);
  imported = merged.imported;
  try {
    if (imported > 0) {
      await call('save_favorites', { data: JSON.stringify(merged.favorites) });
      await Promise.resolve().then(() => window.QoviPage.bridge.emit('favorites-updated')).catch(() => {});
    }
  } catch (e) {
    busy = false;
    imported = 0;
    refreshMain();
    $('hint').textContent = 'Échec de l\'import : ' + String(e);
    return;
  }
  busy = false;
  showDone();
}

function readFile(file) {
  file.text().then((text) => {
    // Two files read within one millisecond still get ids of their own.
    let now = Date.now();
    while (sources.some((s) => s.id === 'file:' + now)) now += 1;
    const source = fileSource(file.name, text, now);
    sources.push(source);
    if (source.count > 0) selected.add(source.id);
    renderSources();
    refreshMain();
  }, (e) => { $('hint').textContent = String(e); });
}

// ---- start

function start() {
  if (MODE === 'import') {
    $('htitle').textContent = 'Importer des favoris';
    $('hsub').textContent = 'Depuis Chrome, Firefox, Safari, Edge… ou un fichier .html.';
    document.title = 'Importer des favoris — QOVI Browser';
    $('dots').hidden = true;
  }
  $('sources').dataset.waiting = '1';
  $('back').addEventListener('click', () => show(Math.max(0, step - 1)));
  $('skip').addEventListener('click', () => {
    if (MODE === 'import') { finish(); return; }
    imported = 0;
    showDone();
  });
  $('next').addEventListener('click', () => {
    const name = STEPS[step];
    if (name === 'theme') show(step + 1);
    else if (name === 'import') { if (!busy) runImport(); }
    else finish();
  });
  $('pick').addEventListener('click', () => $('file').click());
  $('file').addEventListener('change', (e) => {
    const file = e.target.files && e.target.files[0];
    e.target.value = '';
    if (file) readFile(file);
  });
  renderTheme();
  show(0);
  call('load_theme').then((reply) => {
    if (window.__qoviApplyTheme) theme = window.__qoviApplyTheme(reply);
    renderTheme();
  }, () => {});
}

start();
