// The impact popup under the toolbar badge: the active site's grade, why, its live signals and
// today's time on it. It receives computed results and does no scoring of its own.
'use strict';

const MEANINGS = {
  A: 'Usage constructif : ce type de site soutient une attention orientée vers un but (apprendre, produire).',
  B: 'Usage plutôt constructif.',
  C: 'Usage neutre : ni particulièrement constructif, ni fragmentant.',
  D: 'Usage passif : consommation de contenu, sollicitations fréquentes.',
  E: 'Usage fragmentant : fil sans fin, notifications, attention morcelée.',
};
const GRADES = ['A', 'B', 'C', 'D', 'E'];
const { bridge, invoke, el, isObject, dayKey, duration, parseUsage, dayEntries } = window.QoviPage;
const $ = (id) => document.getElementById(id);

const gradeOf = (v) => (GRADES.includes(v) ? v : null);

function setSquare(grade, estimate) {
  const sq = $('square');
  const g = gradeOf(grade);
  sq.className = 'grade ' + (g ? 'g-' + g : 'g-none') + (estimate && g ? ' estimate' : '');
  sq.textContent = g ? (estimate ? '~' + g : g) : '?';
}

function setGauge(score) {
  const shown = typeof score === 'number' && Number.isFinite(score);
  $('gauge').hidden = !shown;
  if (shown) $('needle').style.left = Math.min(99, Math.max(1, score)) + '%';
}

function setSub(bold, rest) {
  const sub = $('sub');
  sub.replaceChildren();
  if (bold) sub.append(el('b', '', bold));
  sub.append(rest);
}

function whyBox(title, criteria) {
  const box = el('div', 'why');
  box.append(el('div', 'why-title', title));
  const list = Array.isArray(criteria) ? criteria.filter(isObject) : [];
  if (!list.length) box.append(el('div', 'why-none', "Aucun mécanisme de captation de l'attention relevé."));
  for (const c of list) {
    const row = el('div', 'why-row');
    row.title = String(c.desc ?? '');
    row.append(el('span', '', String(c.label ?? c.id ?? '')), el('span', 'pen', '−' + String(c.penalty ?? '')));
    box.append(row);
  }
  $('facts').before(box);
}

function fact(key, value, hot = false) {
  const row = el('div', 'fact');
  row.append(el('span', 'k', key), el('span', 'v' + (hot ? ' hot' : ''), value));
  $('facts').append(row);
}

function criteriaCount(list) {
  const n = Array.isArray(list) ? list.length : 0;
  return n === 0 ? 'aucun critère' : n + ' critère' + (n > 1 ? 's' : '');
}

function showAudited(a) {
  setSquare(a.grade, false);
  setSub(a.score + '/100', ' · ' + String(a.label ?? '').toLowerCase());
  setGauge(a.score);
  $('message').textContent = MEANINGS[gradeOf(a.grade)] || '';
  whyBox('Ce qui pèse sur la note', a.criteria);
  fact('Catégorie', String(a.category ?? ''));
  fact('Source', 'base QOVI (' + criteriaCount(a.criteria) + ')');
}

function showEstimate(e) {
  setSquare(e.grade, true);
  setSub('~' + e.score + '/100', ' · estimation en direct');
  setGauge(e.score);
  whyBox('Détecté sur cette page', e.criteria);
  $('message').textContent = "Ce site n'est pas dans la base auditée. La note est estimée d'après ce que " +
    'QOVI détecte sur la page : ' + String(e.why ?? '') + '.';
}

// Today's time on the host, its subdomains and its parents.
function timeToday(host, mine) {
  return invoke('load_usage').then((text) => {
    if (mine !== generation) return;
    const usage = parseUsage(text);
    const entries = dayEntries(usage, dayKey(new Date()));
    const ms = entries
      .filter(([d]) => d === host || d.endsWith('.' + host) || host.endsWith('.' + d))
      .reduce((sum, [, v]) => sum + v, 0);
    fact("Temps aujourd'hui sur ce site", duration(ms));
  }).catch(() => {});
}

function fit() {
  requestAnimationFrame(() => {
    invoke('resize_dis_pop', { height: Math.ceil($('box').scrollHeight) }).catch(() => {});
  });
}

// A reopening while a render still waits for the host makes the older one stop.
let generation = 0;

async function render() {
  const mine = ++generation;
  let info = null;
  try {
    info = JSON.parse(await invoke('get_dis_data'));
  } catch {
    info = null;
  }
  if (mine !== generation) return;
  $('facts').replaceChildren();
  for (const box of document.querySelectorAll('.why')) box.remove();
  setSquare(null, false);
  const host = isObject(info) && typeof info.host === 'string' ? info.host : '';
  if (!host) {
    $('host').textContent = 'Page interne';
    setSub('', 'Aucun site affiché');
    setGauge(null);
    $('message').textContent = "Le score s'affiche quand une page web est ouverte dans l'onglet actif.";
    fit();
    return;
  }
  $('host').textContent = host;
  const sig = isObject(info.sig) ? info.sig : {};
  if (isObject(info.audited)) showAudited(info.audited);
  else if (isObject(info.estimate)) showEstimate(info.estimate);
  else {
    setSub('', 'Site non évalué');
    setGauge(null);
    $('message').textContent = "Ce site n'est pas dans la base auditée, et aucun signal d'impact " +
      "(lecture automatique, défilement infini) n'a été détecté sur la page.";
  }
  fact('Lecture automatique', sig.autoplay === true ? 'détectée' : 'non détectée', sig.autoplay === true);
  fact('Défilement infini', sig.infinite === true ? 'détecté' : 'non détecté', sig.infinite === true);
  await timeToday(host, mine);
  if (mine === generation) fit();
}

$('more').addEventListener('click', () => invoke('open_dis').catch(() => {}));
window.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') invoke('hide_dis_pop').catch(() => {});
});
if (bridge) Promise.resolve(bridge.listen('dis-pop-open', () => render())).catch(() => {});
render();
