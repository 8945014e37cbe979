// The attention window: today's score on a half dial, its zone, the key figures, the day's
// hourly curve and the erase action. Status objects come from the host as JSON text or as
// event payloads.
'use strict';

const { bridge: attnBridge, invoke: attnInvoke } = window.QoviPage;
const SVG = 'http://www.w3.org/2000/svg';
const ZONE_COLOURS = { 1: '#22c55e', 2: '#facc15', 3: '#f97316', 4: '#ef4444' };
// Zone arcs in score order along the dial: [zone, from, to].
const ARCS = [[4, 0, 35], [3, 35, 50], [2, 50, 70], [1, 70, 100]];
const $ = (id) => document.getElementById(id);

function parseStatus(value) {
  const s = typeof value === 'string' ? JSON.parse(value) : value;
  return s && typeof s === 'object' ? s : {};
}

const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);

function svgEl(tag, attrs) {
  const node = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs || {})) node.setAttribute(k, String(v));
  return node;
}

// ---- gauge

function dialPoint(score) {
  const a = (score / 100) * Math.PI;
  return [110 - 86 * Math.cos(a), 104 - 86 * Math.sin(a)];
}

function drawArcs() {
  for (const [zone, from, to] of ARCS) {
    const [x1, y1] = dialPoint(from);
    const [x2, y2] = dialPoint(to);
    document.querySelector(`.arc[data-zone="${zone}"]`)
      .setAttribute('d', `M ${x1.toFixed(2)} ${y1.toFixed(2)} A 86 86 0 0 1 ${x2.toFixed(2)} ${y2.toFixed(2)}`);
  }
}

// ---- rendering

function roundedOrDash(v) {
  return isNumber(v) ? String(Math.round(v)) : '—';
}

function disBand(f) {
  if (f <= 0.85) return 'green';
  if (f <= 1.05) return 'yellow';
  if (f <= 1.25) return 'orange';
  return 'red';
}

function renderDis(f) {
  const node = $('dis');
  node.className = 'n';
  if (!isNumber(f)) {
    node.textContent = '—';
    return;
  }
  node.textContent = '×' + f.toFixed(2).replace('.', ',');
  node.classList.add(disBand(f));
}

function labelOf(s, ok) {
  if (ok) return String(s.label ?? '');
  if (s.status === 'error') return 'Calcul impossible';
  return 'Mesure en cours…';
}

function adviceOf(s, ok) {
  if (ok) return String(s.advice ?? '');
  if (s.status === 'error') return typeof s.error === 'string' ? s.error : '';
  return 'Le score apparaît après quelques minutes d\'usage.';
}

function frenchDay(ms) {
  return new Date(ms).toLocaleDateString('fr-FR', { day: 'numeric', month: 'long' });
}

function render(value) {
  const s = parseStatus(value);
  const ok = s.status === 'ok';
  const zone = ok && [1, 2, 3, 4].includes(s.zone) ? s.zone : 0;
  const score = ok && isNumber(s.score) ? s.score : null;
  const turn = score === null ? 0 : Math.min(100, Math.max(0, score)) * 1.8;
  $('needle').style.transform = `rotate(${turn}deg)`;
  for (const node of document.querySelectorAll('.arc, .box')) {
    const on = Number(node.dataset.zone) === zone;
    node.classList.toggle(node.classList.contains('arc') ? 'on' : 'current', on);
  }
  $('score').textContent = score === null ? '—' : String(score);
  $('score').className = 'z' + zone;
  $('unc').textContent = score === null ? '' : '±' + s.uncertainty + ' /100';
  $('label').textContent = labelOf(s, ok);
  $('advice').textContent = adviceOf(s, ok);
  $('partial').hidden = !(ok && s.partial === true);
  $('real').textContent = roundedOrDash(s.realMinutes);
  $('weighted').textContent = roundedOrDash(s.weightedMinutes);
  $('episodes').textContent = roundedOrDash(s.episodes);
  renderDis(s.disFactor);
  $('subtitle').textContent = isNumber(s.since) && s.since !== 0
    ? 'Mesure depuis le ' + frenchDay(s.since)
    : 'Indicateur QOVI de continuité attentionnelle';
  $('foot-text').textContent = '100 % local · moteur QOVI ' + String(s.core ?? '')
    + ' · formule ' + String(s.formula ?? '');
  return s;
}

// ---- curve

const DAY_MS = 86400000;
const curveX = (t, day) => 22 + ((t - day) / DAY_MS) * 494;
const curveY = (v) => 4 + (1 - v / 100) * 110;

function scoreColour(v) {
  if (v >= 70) return ZONE_COLOURS[1];
  if (v >= 50) return ZONE_COLOURS[2];
  if (v >= 35) return ZONE_COLOURS[3];
  return ZONE_COLOURS[4];
}

function validPoints(list) {
  if (!Array.isArray(list)) return [];
  return list.filter((p) => p && isNumber(p.t) && isNumber(p.score));
}

function drawCurve(points) {
  const box = $('curve');
  if (points.length < 2) {
    const empty = document.createElement('div');
    empty.className = 'empty';
    empty.textContent = 'La courbe apparaît au fil de la journée.';
    box.replaceChildren(empty);
    return;
  }
  const midnight = new Date(points[0].t);
  midnight.setHours(0, 0, 0, 0);
  const day = midnight.getTime();
  const svg = svgEl('svg', { viewBox: '0 0 520 130', preserveAspectRatio: 'none' });
  for (const [zone, from, to] of [[1, 70, 100], [2, 50, 70], [3, 35, 50], [4, 0, 35]]) {
    svg.append(svgEl('rect', {
      x: 22, y: curveY(to), width: 494, height: curveY(from) - curveY(to),
      fill: ZONE_COLOURS[zone], 'fill-opacity': 0.09, class: 'band',
    }));
  }
  for (const h of [0, 6, 12, 18, 24]) {
    const mark = svgEl('text', {
      x: curveX(day + h * 3600000, day), y: 127, 'font-size': 9, 'fill-opacity': 0.55,
      fill: 'currentColor', 'text-anchor': { 0: 'start', 24: 'end' }[h] || 'middle', class: 'hour',
    });
    mark.textContent = h + 'h';
    svg.append(mark);
  }
  for (const v of [35, 50, 70]) {
    const mark = svgEl('text', {
      x: 2, y: curveY(v) + 3, 'font-size': 9, 'fill-opacity': 0.55, fill: 'currentColor',
      class: 'value',
    });
    mark.textContent = String(v);
    svg.append(mark);
  }
  const coords = points.map((p) => `${curveX(p.t, day)},${curveY(p.score)}`).join(' ');
  svg.append(svgEl('polyline', {
    points: coords, fill: 'none', stroke: 'currentColor', 'stroke-width': 2,
    'stroke-linejoin': 'round', 'stroke-linecap': 'round',
  }));
  const last = points[points.length - 1];
  svg.append(svgEl('circle', {
    cx: curveX(last.t, day), cy: curveY(last.score), r: 4, fill: scoreColour(last.score),
    class: 'last',
  }));
  box.replaceChildren(svg);
}

function loadCurve() {
  return attnInvoke('attention_timeline')
    .then((text) => validPoints(JSON.parse(text)))
    .catch((e) => {
      console.error('attention_timeline', e);
      return [];
    })
    .then(drawCurve);
}

// ---- load, refresh and erase

function load() {
  return attnInvoke('attention_refresh')
    .then(render)
    .catch((e) => console.error('attention_refresh', e))
    .then(loadCurve);
}

function showOverlay(shown) {
  $('overlay').hidden = !shown;
}

$('refresh').addEventListener('click', () => { load(); });
$('erase').addEventListener('click', () => showOverlay(true));
$('cancel-erase').addEventListener('click', () => showOverlay(false));
$('confirm-erase').addEventListener('click', () => {
  showOverlay(false);
  attnInvoke('attention_erase')
    .catch((e) => console.error('attention_erase', e))
    .then(load);
});

// ---- intro and start

// The dial of the intro: the four zone arcs and a needle, fixed markup of this page.
function introArt() {
  const point = (score) => {
    const a = (score / 100) * Math.PI;
    return `${(75 - 60 * Math.cos(a)).toFixed(1)} ${(95 - 60 * Math.sin(a)).toFixed(1)}`;
  };
  const arcs = ARCS.map(([zone, from, to]) => `<path d="M ${point(from)} A 60 60 0 0 1 ${point(to)}" `
    + `fill="none" stroke="${ZONE_COLOURS[zone]}" stroke-width="10"/>`).join('');
  return `<svg viewBox="0 0 150 120">${arcs}<line id="intro-needle" x1="75" y1="95" x2="28" `
    + 'y2="95" stroke="currentColor" stroke-width="4" stroke-linecap="round"/>'
    + '<circle cx="75" cy="95" r="6" fill="currentColor"/></svg>';
}

drawArcs();
let intro = null;
if (typeof window.QoviIntro === 'function') {
  intro = window.QoviIntro({
    art: introArt(),
    title: 'Impact attentionnel',
    text: 'Mesure de la continuité de votre attention pendant l\'usage du navigateur, par le '
      + 'moteur QOVI. Vert : attention préservée. Rouge : faites une pause.',
    button: 'Voir mon score',
    onEnter: load,
  });
}

attnInvoke('attention_state')
  .then((text) => {
    const s = render(text);
    if (!intro || s.status !== 'ok') return;
    intro.setStats([{ n: String(s.score), l: String(s.label ?? '') },
      { n: roundedOrDash(s.realMinutes), l: 'min aujourd\'hui' }]);
    setTimeout(() => {
      const needle = document.getElementById('intro-needle');
      if (needle && isNumber(s.score)) needle.style.transform = `rotate(${s.score * 1.8}deg)`;
    }, 120);
  })
  .catch((e) => console.error('attention_state', e));

if (attnBridge) {
  Promise.resolve()
    .then(() => attnBridge.listen('attention-update', (e) => {
      try {
        render(e ? e.payload : null);
      } catch (err) {
        console.error('attention-update', err);
      }
    }))
    .catch((e) => console.error('listen attention-update', e));
}
