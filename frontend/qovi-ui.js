// Shared look of the tool-window pages: the header, button, search and footer classes, and
// the full-window intro screen QoviIntro. Loaded right after theme-common.js; a page's own
// styles come later in the document and override these.
(function () {
  'use strict';

  const CSS = `
.pu-intro {
  position: fixed; inset: 0; z-index: 100; box-sizing: border-box;
  display: flex; flex-direction: column; align-items: center; justify-content: center;
  gap: 12px; padding: 30px; text-align: center; color: var(--text, #ece9ff);
  background:
    radial-gradient(circle at 50% 36%,
      color-mix(in srgb, var(--accent, #8b7bff) 17%, transparent), transparent 62%),
    var(--bg, #1a1240);
  opacity: 1; transform: scale(1);
  transition: opacity .45s ease, transform .45s ease;
}
.pu-intro.pu-leave { opacity: 0; transform: scale(1.03); pointer-events: none; }
.pu-art { width: 150px; height: 150px; margin-bottom: 6px; flex: none; }
.pu-art > svg { display: block; width: 100%; height: 100%; overflow: visible; }
.pu-title { margin: 0; font-size: 21px; font-weight: 700; }
.pu-text {
  margin: 0; max-width: 380px; font-size: 13px; line-height: 1.55; color: var(--muted, #8d86b8);
}
.pu-stats { display: flex; flex-wrap: wrap; justify-content: center; gap: 10px; }
.pu-stats[hidden] { display: none; }
.pu-stat {
  background: var(--panel, #241a52); border-radius: 11px; padding: 8px 14px; min-width: 96px;
  box-sizing: border-box;
}
.pu-stat-n { font-size: 17px; font-weight: 700; }
.pu-stat-l { font-size: 11px; color: var(--muted, #8d86b8); }
.pu-go {
  height: 42px; padding: 0 20px; border: none; border-radius: 11px; cursor: pointer;
  display: inline-flex; align-items: center; gap: 8px;
  background: var(--accent, #8b7bff); color: var(--accent-ink, #150f33);
  font: 700 14px system-ui, sans-serif;
}
.pu-go svg { transition: transform .2s ease; }
.pu-go:hover svg { transform: translateX(3px); }
.pu-go:focus-visible { outline: 2px solid var(--text, #ece9ff); outline-offset: 2px; }
.pu-hint { font-size: 11px; color: var(--muted, #8d86b8); opacity: .7; }

.pu-head { display: flex; align-items: center; gap: 12px; padding: 16px 18px 10px; }
.pu-icon {
  width: 38px; height: 38px; border-radius: 10px; flex: none; box-sizing: border-box;
  display: flex; align-items: center; justify-content: center;
  background: var(--panel, #241a52); color: var(--accent, #8b7bff);
  border: 1px solid color-mix(in srgb, var(--accent, #8b7bff) 45%, transparent);
}
.pu-htxt { min-width: 0; }
.pu-htxt h1 { margin: 0; font-size: 17px; font-weight: 700; }
.pu-htxt p {
  margin: 2px 0 0; font-size: 11.5px; color: var(--muted, #8d86b8);
  white-space: nowrap; overflow: hidden; text-overflow: ellipsis;
}
.pu-btn {
  height: 32px; padding: 0 12px; border-radius: 8px; font-size: 12px; cursor: pointer;
  white-space: nowrap; flex: none; background: transparent; color: var(--text, #ece9ff);
  border: 1px solid rgba(255,255,255,.2);
}
.pu-btn:hover { border-color: var(--accent, #8b7bff); }
.pu-btn.danger { color: #ff8a8a; border-color: rgba(192,57,43,.8); }
.pu-btn.danger.armed { background: #c0392b; color: #fff; border-color: #c0392b; }
.pu-search {
  height: 36px; border-radius: 18px; padding: 0 14px; box-sizing: border-box;
  background: var(--panel, #241a52); color: var(--text, #ece9ff); font-size: 13px;
  border: 1px solid rgba(255,255,255,.08); outline: none;
}
.pu-search:focus { border-color: var(--accent, #8b7bff); }
.pu-foot {
  padding: 10px 18px; font-size: 11px; color: var(--muted, #8d86b8);
  border-top: 1px solid rgba(255,255,255,.06);
}
`;

  const SVG_NS = 'http://www.w3.org/2000/svg';
  const LEAVE_MS = 380;
  const GONE_MS = 830;
  const FOCUS_MS = 60;

  const style = document.createElement('style');
  style.textContent = CSS;
  (document.head || document.documentElement).append(style);

  // An element with its class and its text, never markup.
  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = String(text);
    return node;
  }

  function arrowIcon() {
    const svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('width', '16');
    svg.setAttribute('height', '16');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('fill', 'none');
    svg.setAttribute('stroke', 'currentColor');
    svg.setAttribute('stroke-width', '2.2');
    svg.setAttribute('stroke-linecap', 'round');
    svg.setAttribute('stroke-linejoin', 'round');
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', 'M5 12h14M13 6l6 6-6 6');
    svg.append(path);
    return svg;
  }

  // The intro screen shown over a tool window until the user enters.
  function QoviIntro(options) {
    const o = options || {};
    const section = el('section', 'pu-intro');
    const art = el('div', 'pu-art');
    // `art` is markup by definition: each page passes its own inline SVG, never data.
    if (typeof o.art === 'string') art.innerHTML = o.art;
    const stats = el('div', 'pu-stats');
    const button = el('button', 'pu-go');
    button.type = 'button';
    button.append(el('span', '', o.button || 'Entrer'), arrowIcon());
    section.append(art, el('h1', 'pu-title', o.title || ''), el('p', 'pu-text', o.text || ''),
      stats, button, el('div', 'pu-hint', 'ou appuyez sur Entrée'));

    function setStats(list) {
      const entries = Array.isArray(list) ? list : [];
      stats.replaceChildren(...entries.map((s) => {
        const tile = el('div', 'pu-stat');
        tile.append(el('div', 'pu-stat-n', s && s.n !== undefined ? s.n : ''),
          el('div', 'pu-stat-l', s && s.l !== undefined ? s.l : ''));
        return tile;
      }));
      stats.hidden = entries.length === 0;
    }

    let entered = false;
    function onKey(e) {
      if (e.key !== 'Enter' && e.key !== ' ') return;
      e.preventDefault();
      enter();
    }

    function enter() {
      if (entered) return;
      entered = true;
      window.removeEventListener('keydown', onKey, true);
      section.classList.add('pu-anim');
      setTimeout(() => section.classList.add('pu-leave'), LEAVE_MS);
      setTimeout(() => {
        section.remove();
        if (typeof o.onEnter === 'function') o.onEnter();
      }, GONE_MS);
    }

    setStats(o.stats);
    button.addEventListener('click', enter);
    window.addEventListener('keydown', onKey, true);
    (document.body || document.documentElement).append(section);
    setTimeout(() => { if (!entered) button.focus(); }, FOCUS_MS);
    return { setStats, enter };
  }

  window.QoviIntro = QoviIntro;
})();
