// Theme window: picks the palette and the accent, applies them here at once and saves them;
// the host's theme-changed event then repaints every other window.
'use strict';

const PRESET_NAMES = { violet: 'Violet', nuit: 'Nuit', ardoise: 'Ardoise', ocean: 'Océan', clair: 'Clair' };
const ACCENTS = ['#8b7bff', '#5b9dff', '#25c2a0', '#34d399', '#f5b13d', '#ef7d2e', '#e0443e', '#ff5fa2'];
const DEFAULT_THEME = { preset: 'violet', accent: null };
const presets = window.__qoviThemePresets;
const { el, invoke } = window.QoviPage;

let current = { ...DEFAULT_THEME };
let picker = null;

function shownAccent() {
  return current.accent || presets[current.preset].accent;
}

// ---- palette cards

function renderCards() {
  const box = document.getElementById('cards');
  box.replaceChildren();
  for (const [name, p] of Object.entries(presets)) {
    const card = el('button', 'card');
    card.type = 'button';
    card.dataset.preset = name;
    const isCurrent = name === current.preset;
    card.classList.toggle('current', isCurrent);
    const head = el('div', 'card-name');
    head.append(el('span', '', PRESET_NAMES[name]), el('span', 'card-check', isCurrent ? '✓' : ''));
    const row = el('div', 'card-swatches');
    for (const colour of [p.bg, p.bg2, p.bg3, current.accent || p.accent, p.text]) {
      const dot = el('span');
      dot.style.background = colour;
      row.append(dot);
    }
    card.append(head, row);
    card.addEventListener('click', () => {
      current.preset = name;
      commit();
    });
    box.append(card);
  }
}

// ---- accent swatches

function renderSwatches() {
  const box = document.getElementById('swatches');
  box.replaceChildren();
  const own = el('button', 'swatch own', current.accent ? 'A' : '✓');
  own.type = 'button';
  own.title = 'Accent du thème';
  own.classList.toggle('selected', !current.accent);
  own.addEventListener('click', () => { current.accent = null; commit(); });
  box.append(own);
  for (const colour of ACCENTS) {
    const selected = !!current.accent && current.accent.toLowerCase() === colour;
    const sw = el('button', 'swatch', selected ? '✓' : '');
    sw.type = 'button';
    sw.title = colour;
    sw.dataset.colour = colour;
    sw.style.background = colour;
    sw.classList.toggle('selected', selected);
    sw.addEventListener('click', () => { current.accent = colour; commit(); });
    box.append(sw);
  }
  const label = el('label', 'custom');
  picker = el('input');
  picker.type = 'color';
  picker.id = 'custom';
  picker.value = (shownAccent() || '#8b7bff').toLowerCase();
  // Moving the picker previews here only; the confirmed choice is saved.
  picker.addEventListener('input', () => {
    current.accent = picker.value;
    window.__qoviApplyTheme(current);
    renderCards();
  });
  picker.addEventListener('change', () => {
    current.accent = picker.value;
    commit();
  });
  label.append(picker, el('span', '', 'Personnalisée'));
  box.append(label);
}

function commit() {
  window.__qoviApplyTheme(current);
  invoke('save_theme', { data: JSON.stringify(current) }).catch(() => {});
  renderCards();
  renderSwatches();
  if (intro) intro.setStats(introStats());
}

// ---- intro

function wheelArt() {
  const names = Object.keys(presets);
  const step = (2 * Math.PI) / names.length;
  const at = (r, a) => `${(75 + r * Math.sin(a)).toFixed(2)} ${(75 - r * Math.cos(a)).toFixed(2)}`;
  let wedges = '';
  names.forEach((name, i) => {
    const a0 = i * step;
    const a1 = a0 + step;
    const mid = a0 + step / 2;
    const p = presets[name];
    wedges += `<path d="M${at(58, a0)} A58 58 0 0 1 ${at(58, a1)} L${at(26, a1)} `
      + `A26 26 0 0 0 ${at(26, a0)} Z" fill="${p.bg3}" stroke="var(--bg)" stroke-width="2"/>`
      + `<circle cx="${at(42, mid).split(' ')[0]}" cy="${at(42, mid).split(' ')[1]}" r="6" `
      + `fill="${p.accent}"/>`;
  });
  return '<svg viewBox="0 0 150 150" width="150" height="150">'
    + '<circle cx="75" cy="75" r="62" fill="none" stroke="var(--accent)" stroke-width="2"/>'
    + `<g class="wheel-ring">${wedges}</g>`
    + '<circle cx="75" cy="75" r="23" fill="var(--panel)" stroke="var(--accent)" stroke-width="2"/>'
    + '<circle class="wheel-dot" cx="75" cy="75" r="11" fill="var(--accent)"/></svg>';
}

function introStats() {
  return [
    { n: PRESET_NAMES[current.preset], l: 'palette actuelle' },
    { n: current.accent ? 'Personnalisé' : 'Du thème', l: 'accent' },
    { n: String(Object.keys(presets).length), l: 'palettes' },
  ];
}

let intro = null;
if (typeof window.QoviIntro === 'function') {
  intro = window.QoviIntro({
    art: wheelArt(),
    title: 'Thème et couleurs',
    text: 'Choisissez l\'ambiance de QOVI : une palette et une couleur d\'accent, '
      + 'appliquées en direct à toutes les fenêtres.',
    button: 'Personnaliser',
    stats: introStats(),
  });
}

// ---- start

document.getElementById('reset').addEventListener('click', () => {
  current = { ...DEFAULT_THEME };
  commit();
});

// theme-common.js applies the same answer; a failed load keeps the injected colours.
function startThemePage(theme) {
  current = theme;
  renderCards();
  renderSwatches();
  if (intro) intro.setStats(introStats());
}

renderCards();
renderSwatches();
invoke('load_theme', {}).then(
  (answer) => startThemePage(window.__qoviApplyTheme(answer)),
  () => startThemePage({ ...DEFAULT_THEME }),
);
