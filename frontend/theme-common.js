// Shared theme script: the first script of every own page. It turns the theme record
// (a preset name and an optional accent) into the pages' colour variables, before the
// page is drawn, then follows live changes made in the theme window.
(function () {
  'use strict';

  const PRESETS = {
    violet: { bg: '#1a1240', bg2: '#241a52', bg3: '#322763', text: '#ece9ff', muted: '#8d86b8',
      gold: '#f5b13d', usage: '#d4ff00', accent: '#8b7bff' },
    nuit: { bg: '#0e1014', bg2: '#161922', bg3: '#222633', text: '#e6e9f0', muted: '#8a91a3',
      gold: '#e3b341', usage: '#b6e000', accent: '#5b9dff' },
    ardoise: { bg: '#121821', bg2: '#1b232f', bg3: '#28323f', text: '#e7edf4', muted: '#8794a3',
      gold: '#e0a93b', usage: '#9ae600', accent: '#25c2a0' },
    ocean: { bg: '#0d1830', bg2: '#142244', bg3: '#1d2f5c', text: '#e6edff', muted: '#8595bd',
      gold: '#f0b54a', usage: '#4be0c0', accent: '#3d8bff' },
    clair: { bg: '#f4f5fb', bg2: '#e9eaf4', bg3: '#dee0ef', text: '#1b1733', muted: '#6c6790',
      gold: '#b97e12', usage: '#5a7d00', accent: '#6a4bff' },
  };
  const DEFAULT_PRESET = 'violet';
  const HEX6 = /^#[0-9a-fA-F]{6}$/;

  // Any value (record, JSON text, anything else) to {preset, accent}; accent is null
  // when the value carries none of the "#rrggbb" form.
  function normalizeTheme(value) {
    let v = value;
    if (typeof v === 'string') {
      try { v = JSON.parse(v); } catch { v = null; }
    }
    if (v === null || typeof v !== 'object' || Array.isArray(v)) v = {};
    const preset = typeof v.preset === 'string' && Object.hasOwn(PRESETS, v.preset)
      ? v.preset : DEFAULT_PRESET;
    const accent = typeof v.accent === 'string' && HEX6.test(v.accent.trim())
      ? v.accent.trim() : null;
    return { preset, accent };
  }

  function relativeLuminance(hex) {
    const channel = (i) => {
      const c = parseInt(hex.slice(i, i + 2), 16) / 255;
      return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
  }

  function accentInk(hex) {
    return relativeLuminance(hex) > 0.55 ? '#15102e' : '#ffffff';
  }

  // Applies a theme value to this page and answers the normalised record.
  function applyTheme(value) {
    const theme = normalizeTheme(value);
    const p = PRESETS[theme.preset];
    const accent = theme.accent || p.accent;
    const root = document.documentElement;
    const vars = {
      '--bg': p.bg, '--bg-2': p.bg2, '--panel': p.bg2, '--bg2': p.bg2, '--bg-3': p.bg3,
      '--row': p.bg3, '--text': p.text, '--muted': p.muted, '--gold': p.gold,
      '--usage': p.usage, '--accent': accent, '--accent-ink': accentInk(accent),
    };
    for (const [name, colour] of Object.entries(vars)) root.style.setProperty(name, colour);
    root.setAttribute('data-theme', theme.preset);
    return theme;
  }

  window.__qoviApplyTheme = applyTheme;
  window.__qoviThemePresets = PRESETS;

  applyTheme(window.__QOVI_THEME === undefined ? null : window.__QOVI_THEME);

  // Catch up with a change made after this window was created, then follow live changes.
  // Pages outside the listen permission get a refused listen, which changes nothing.
  const bridge = window.__QOVI_BRIDGE;
  if (!bridge) return;
  Promise.resolve()
    .then(() => bridge.invoke('load_theme', {}))
    .then(applyTheme, () => {});
  Promise.resolve()
    .then(() => bridge.listen('theme-changed', (event) => applyTheme(event && event.payload)))
    .catch(() => {});
})();
