// The Digital Impact Score window: the current site, the user's browsing graded by time spent,
// the scale, the criteria, the categories and the audited sites.
'use strict';

const LEVELS = {
  A: 'Soutient une attention orientée vers un but : apprendre, créer, travailler.',
  B: 'Majoritairement utile, avec quelques sollicitations.',
  C: 'Ni particulièrement constructif, ni fragmentant.',
  D: 'Consommation de contenu, sollicitations fréquentes.',
  E: 'Fil sans fin, notifications, attention morcelée.',
};
const GRADES = ['A', 'B', 'C', 'D', 'E'];
const DIS = window.QoviDIS;
const { bridge, invoke, el, isObject, dayKey, lastDays, duration, parseUsage, dayEntries } = window.QoviPage;
const $ = (id) => document.getElementById(id);

let usage = {};
let days = 7;
let intro = null;
let loadedOnce = false;

const gradeOf = (v) => (GRADES.includes(v) ? v : null);
const plural = (n, word) => n + ' ' + word + (n > 1 ? 's' : '');

function square(grade, { estimate = false, size = '' } = {}) {
  const g = gradeOf(grade);
  const node = el('div', 'grade sq ' + size + ' ' + (g ? 'g-' + g : 'g-none') + (estimate && g ? ' estimate' : ''));
  node.textContent = g ? (estimate ? '~' + g : g) : '?';
  return node;
}

// ---- current site

function showCurrent(grade, estimate, title, text, tags = []) {
  const box = $('current');
  const sq = square(grade, { estimate, size: 'big' });
  sq.id = 'current-square';
  $('current-square').replaceWith(sq);
  $('current-title').textContent = title;
  $('current-text').textContent = text;
  $('current-tags').replaceChildren(...tags);
  return box;
}

async function renderCurrent() {
  let info = null;
  try {
    info = JSON.parse(await invoke('get_dis_data'));
  } catch {
    info = null;
  }
  const host = isObject(info) && typeof info.host === 'string' ? info.host : '';
  if (!host) {
    showCurrent(null, false, 'Aucun site', 'Ouvrez un site puis cliquez sur la pastille de la barre pour le voir ici.');
    return '?';
  }
  const a = DIS.lookup(host) || (isObject(info.audited) ? info.audited : null);
  if (a) {
    const criteria = Array.isArray(a.criteria) ? a.criteria.filter(isObject) : [];
    const tags = criteria.length
      ? criteria.map((c) => el('span', 'tag', String(c.label ?? c.id ?? '') + ' −' + String(c.penalty ?? '')))
      : [el('span', 'tag good', 'aucun mécanisme de captation relevé')];
    showCurrent(a.grade, false, host, [a.score + '/100', a.label, a.category].join(' · '), tags);
    return gradeOf(a.grade) || '?';
  }
  const e = isObject(info.estimate) ? info.estimate : null;
  if (e) {
    showCurrent(e.grade, true, host, 'Estimation en direct : ' + String(e.why ?? '') +
      ". Ce site n'est pas dans la base auditée.");
    return gradeOf(e.grade) ? '~' + e.grade : '?';
  }
  showCurrent(null, false, host, 'Site non évalué : absent de la base, aucun signal d\'impact détecté.');
  return '?';
}

// ---- your browsing

function browsing(n) {
  const per = new Map();
  for (const date of lastDays(n)) {
    for (const [domain, ms] of dayEntries(usage, dayKey(date))) per.set(domain, (per.get(domain) || 0) + ms);
  }
  const shares = Object.fromEntries(GRADES.map((g) => [g, 0]));
  let total = 0;
  let rated = 0;
  let wsum = 0;
  let unrated = 0;
  for (const [domain, ms] of per) {
    total += ms;
    const r = DIS.lookup(domain);
    if (r && gradeOf(r.grade)) {
      rated += ms;
      wsum += r.score * ms;
      shares[r.grade] += ms;
    } else {
      unrated += ms;
    }
  }
  return { total, rated, unrated, shares, score: rated > 0 ? Math.round(wsum / rated) : null };
}

function renderNav() {
  for (const b of document.querySelectorAll('#days button')) b.classList.toggle('selected', Number(b.dataset.days) === days);
  const card = $('nav');
  card.replaceChildren();
  const b = browsing(days);
  if (b.total === 0) {
    card.append(el('div', 'caption', 'Pas encore de temps d\'écran enregistré sur cette période.'));
    return null;
  }
  const score = el('div', '');
  score.id = 'nav-score';
  score.append(b.score === null ? '—' : String(b.score), el('small', '', ' /100'));
  const text = el('div', '', duration(b.total) + ' de navigation, dont ' +
    Math.round((b.rated / b.total) * 100) + ' % sur des sites évalués.');
  text.id = 'nav-text';
  const bar = el('div', '');
  bar.id = 'nav-bar';
  const legend = el('div', '');
  legend.id = 'nav-legend';
  const pct = (ms) => Math.round((ms / b.total) * 100) + ' %';
  for (const g of GRADES) {
    if (!b.shares[g]) continue;
    const seg = el('div', 'grade g-' + g);
    seg.style.width = (b.shares[g] / b.total) * 100 + '%';
    seg.title = g + ' : ' + duration(b.shares[g]);
    bar.append(seg);
    legend.append(el('span', '', g + ' · ' + pct(b.shares[g])));
  }
  if (b.unrated) {
    const seg = el('div', 'unrated');
    seg.style.width = (b.unrated / b.total) * 100 + '%';
    seg.title = 'non évalué : ' + duration(b.unrated);
    bar.append(seg);
    legend.append(el('span', '', 'non évalué · ' + pct(b.unrated)));
  }
  card.append(score, el('div', 'caption', 'score moyen, pondéré par le temps'), text, bar, legend);
  return b.score;
}

// ---- static sections

function line(lead, title, desc, right) {
  const row = el('div', 'line');
  const body = el('div', 'body');
  body.append(title);
  if (desc !== undefined) body.append(el('div', 'desc', desc));
  row.append(lead, body);
  if (right !== undefined) row.append(right);
  return row;
}

function renderScale(data) {
  $('scale').replaceChildren(...data.grades.map((g, i) => {
    const upper = i === 0 ? 100 : data.grades[i - 1].min - 1;
    return line(square(g.grade), el('b', '', `${g.label} · ${g.min}–${upper}`), LEVELS[g.grade] || '');
  }));
}

function siteKeys(data) {
  return Object.keys(data.sites);
}

function renderCriteria(data) {
  const uses = new Map();
  for (const key of siteKeys(data)) {
    const c = data.sites[key] && data.sites[key].c;
    for (const id of new Set(Array.isArray(c) ? c : [])) uses.set(id, (uses.get(id) || 0) + 1);
  }
  const list = Object.entries(data.criteria).filter(([, c]) => isObject(c))
    .sort(([, a], [, b]) => (Number(b.penalty) || 0) - (Number(a.penalty) || 0));
  $('criteria').replaceChildren(...list.map(([id, c]) =>
    line(el('span', 'pen', '−' + String(c.penalty ?? '')), el('b', '', String(c.label ?? id)),
      String(c.desc ?? ''), el('span', 'right', (uses.get(id) || 0) + ' sites'))));
}

function renderCategories(data) {
  const cats = new Map();
  for (const key of siteKeys(data)) {
    const r = DIS.lookup(key);
    if (!r) continue;
    const c = cats.get(r.category) || { count: 0, sum: 0 };
    c.count += 1;
    c.sum += r.score;
    cats.set(r.category, c);
  }
  const rows = [...cats].map(([name, c]) => ({ name: String(name), count: c.count, avg: Math.round(c.sum / c.count) }))
    .sort((a, b) => b.avg - a.avg);
  $('categories').replaceChildren(...rows.map((c) => {
    const g = DIS.grade(c.avg);
    const title = el('b', '', c.name + ' ');
    title.append(el('span', 'small', plural(c.count, 'site') + ' · ' + g.label));
    const bar = el('div', 'cat-bar');
    const fill = el('div', gradeOf(g.grade) ? 'g-' + g.grade : '');
    fill.style.width = c.avg + '%';
    bar.append(fill);
    const body = el('div', '');
    body.append(title, bar);
    return line(square(g.grade), body, undefined, el('span', 'right', c.avg + '/100'));
  }));
}

function renderSites(data) {
  const q = $('search').value.trim().toLowerCase();
  const rows = siteKeys(data)
    .filter((key) => {
      const cat = String(data.sites[key] && data.sites[key].cat || '').toLowerCase();
      return !q || key.includes(q) || cat.includes(q);
    })
    .map((key) => DIS.lookup(key))
    .filter(Boolean)
    .sort((a, b) => a.score - b.score || a.domain.localeCompare(b.domain));
  $('no-sites').hidden = rows.length > 0;
  $('sites').replaceChildren(...rows.map((r) => {
    const row = el('div', 'site');
    row.title = r.criteria.length ? r.criteria.map((c) => c.label).join(', ') : 'aucun mécanisme relevé';
    row.append(square(r.grade), el('span', 'dom', r.domain), el('span', 'cat', String(r.category ?? '')),
      el('span', 'score', String(r.score)));
    return row;
  }));
}

// ---- loading

async function loadAll() {
  const data = await DIS.ready;
  try {
    usage = parseUsage(await invoke('load_usage'));
  } catch {
    usage = {};
  }
  renderScale(data);
  renderCriteria(data);
  renderCategories(data);
  renderSites(data);
  const current = await renderCurrent();
  renderNav();
  if (!loadedOnce && intro) {
    const week = browsing(7).score;
    intro.setStats([{ n: current, l: 'site actuel' },
      { n: week === null ? '—' : week + '/100', l: 'votre navigation (7 j)' },
      { n: String(siteKeys(data).length), l: 'sites évalués' }]);
  }
  loadedOnce = true;
}

for (const b of document.querySelectorAll('#days button')) {
  b.addEventListener('click', () => {
    days = Number(b.dataset.days);
    renderNav();
  });
}
$('search').addEventListener('input', () => renderSites(DIS.data()));
if (bridge) Promise.resolve(bridge.listen('dis-refresh', () => loadAll())).catch(() => {});

const DIAL = `<svg viewBox="0 0 150 150" fill="none" stroke-width="12">
  <path d="M23 95a52 52 0 0 1 9.6-30" stroke="#e0443e"/>
  <path d="M36 60a52 52 0 0 1 23-19" stroke="#ef7d2e"/>
  <path d="M65 39a52 52 0 0 1 20 0" stroke="#f5b13d"/>
  <path d="M91 41a52 52 0 0 1 23 19" stroke="#7cb342"/>
  <path d="M117.4 65a52 52 0 0 1 9.6 30" stroke="#1f8f4e"/>
  <g fill="currentColor" stroke="none" font-size="11" font-weight="700" text-anchor="middle">
  <text x="16" y="70">E</text><text x="40" y="38">D</text><text x="75" y="27">C</text>
  <text x="110" y="38">B</text><text x="134" y="70">A</text></g>
  <g class="needle"><path d="M75 95L75 50" stroke="currentColor" stroke-width="4" stroke-linecap="round"/></g>
  <circle cx="75" cy="95" r="6" fill="currentColor"/></svg>`;

if (typeof window.QoviIntro === 'function') {
  intro = window.QoviIntro({
    art: DIAL,
    title: 'Digital Impact Score',
    text: 'Chaque site a un effet sur votre attention. QOVI le note de A (constructif) à E (fragmentant) ' +
      "et mesure l'impact de votre navigation.",
    button: 'Découvrir',
    stats: [],
  });
}
loadAll();
