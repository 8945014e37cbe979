// The chrome page of one browser window: its tab model and strip, navigation, zoom, the
// toolbar with its indicators and the overlays. Page text (titles, addresses, names) is
// always put in as text.
'use strict';

// ---- settings and host globals

const HOME = 'https://duckduckgo.com/';
const SEARCH_PREFIX = 'https://duckduckgo.com/?q=';
const ZOOM_STEPS = [0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3];
const NAV_LIMIT = 200;
const LONG_PRESS_MS = 450;
const RING_LENGTH = 87.96;

const WIN = typeof window.__QOVI_WIN === 'number' && Number.isFinite(window.__QOVI_WIN)
  ? window.__QOVI_WIN : 0;
const PRIVATE = window.__QOVI_PRIVATE === true;
const LABEL = 'chrome-' + WIN;
const bridge = window.__QOVI_BRIDGE || null;

const $ = (id) => document.getElementById(id);
const tablistEl = $('tablist');

// ---- bridge helpers

function invoke(name, args) {
  if (!bridge) return Promise.reject('bridge absent');
  return Promise.resolve().then(() => bridge.invoke(name, args || {}));
}

// Commands whose host side is not there yet answer "Command … not found": the indicator
// keeps its state and nothing is reported.
function isMissingCommand(err) {
  return typeof err === 'string' && /^Command \S+ not found$/.test(err);
}

function logFailure(name) {
  return (err) => {
    if (!isMissingCommand(err)) console.error(name + ':', err);
  };
}

function parseMaybeJson(value) {
  if (typeof value !== 'string') return value;
  try { return JSON.parse(value); } catch { return undefined; }
}

// Events about this window's tabs and popups carry this chrome's label as target; those
// addressed to another chrome are not ours.
function onEvent(event, handler, addressed) {
  if (!bridge) return;
  const wrapped = (e) => {
    if (addressed && (!e || e.target !== LABEL)) return;
    handler(e ? e.payload : undefined);
  };
  Promise.resolve().then(() => bridge.listen(event, wrapped)).catch(logFailure('listen ' + event));
}

// ---- addresses

function isWebUrl(url) {
  return typeof url === 'string' && /^https?:\/\//i.test(url);
}

function parseUrl(url) {
  try { return new URL(url); } catch { return null; }
}

function hostName(url) {
  const u = parseUrl(url);
  return u ? u.hostname.replace(/^www\./, '') : String(url);
}

function normalizeUrl(text) {
  const t = (text === undefined || text === null ? '' : String(text)).trim();
  if (!t) return HOME;
  if (/^https?:\/\//i.test(t)) return t;
  if (/^[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)+(\/[\s\S]*)?$/.test(t)) return 'https://' + t;
  return SEARCH_PREFIX + encodeURIComponent(t);
}

// ---- favicon chip

function letterTile(host) {
  const tile = document.createElement('span');
  tile.className = 'favicon tile';
  const first = [...host][0];
  tile.textContent = first ? first.toUpperCase() : '?';
  let h = 0;
  for (const ch of host) h = (h * 31 + ch.charCodeAt(0)) % 360;
  tile.style.background = `hsl(${h} 45% 45%)`;
  return tile;
}

// A private window fetches nothing of the sites it visits through the shared session of own
// pages: its tabs get letter tiles.
function faviconChip(url) {
  const u = parseUrl(url);
  if (!u || !u.hostname) return letterTile(u ? '' : hostName(url));
  if (PRIVATE) return letterTile(hostName(url));
  const img = document.createElement('img');
  img.className = 'favicon';
  img.alt = '';
  img.draggable = false;
  img.addEventListener('error', () => img.replaceWith(letterTile(hostName(url))), { once: true });
  img.src = u.protocol + '//' + u.hostname + '/favicon.ico';
  return img;
}

// ---- tab model

const tabs = [];
let active = 0;
let nextTabId = 1;
let dragFrom = -1;
const tabEls = new Map();

function freshNav() {
  return { stack: [], idx: -1, pending: null };
}

function makeTab(id, url, title) {
  return { id, url, title, nav: freshNav(), zoom: 1, sig: null };
}

function tabIndexById(id) {
  return tabs.findIndex((t) => t.id === id);
}

function activeTab() {
  return tabs[active] || null;
}

// The favourites bar (favbar.js, loaded after this file) replaces it and gives the star its state.
function updateStar() {}

// ---- tab strip

function buildTabEl(id) {
  const el = document.createElement('div');
  el.className = 'tab';
  el.draggable = true;
  const label = document.createElement('span');
  label.className = 'tab-label';
  const close = document.createElement('span');
  close.className = 'tab-close';
  close.textContent = '×';
  el.append(label, close);
  el.addEventListener('click', () => switchTab(tabIndexById(id)));
  close.addEventListener('click', (e) => {
    e.stopPropagation();
    closeTab(tabIndexById(id));
  });
  el.addEventListener('dragstart', (e) => {
    dragFrom = tabIndexById(id);
    e.dataTransfer.effectAllowed = 'move';
    e.dataTransfer.setData('text/plain', String(id));
  });
  el.addEventListener('dragover', (e) => {
    if (dragFrom < 0) return;
    e.preventDefault();
    el.classList.add('dropover');
  });
  el.addEventListener('dragleave', () => el.classList.remove('dropover'));
  el.addEventListener('drop', (e) => {
    e.preventDefault();
    el.classList.remove('dropover');
    moveTab(dragFrom, tabIndexById(id));
    dragFrom = -1;
  });
  el.addEventListener('dragend', () => {
    dragFrom = -1;
    for (const other of tabEls.values()) other.classList.remove('dropover');
  });
  return { el, label, drawnLabel: null, drawnUrl: null };
}

function renderTabs() {
  const live = new Set(tabs.map((t) => t.id));
  for (const [id, item] of tabEls) {
    if (!live.has(id)) {
      item.el.remove();
      tabEls.delete(id);
    }
  }
  tabs.forEach((t, i) => {
    let item = tabEls.get(t.id);
    if (!item) {
      item = buildTabEl(t.id);
      tabEls.set(t.id, item);
    }
    item.el.classList.toggle('active', i === active);
    const text = t.title || hostName(t.url);
    if (item.drawnLabel !== text) {
      item.label.textContent = text;
      item.label.title = text;
      item.drawnLabel = text;
    }
    if (item.drawnUrl !== t.url) {
      const old = item.el.querySelector('.favicon');
      const chip = faviconChip(t.url);
      if (old) old.replaceWith(chip);
      else item.el.prepend(chip);
      item.drawnUrl = t.url;
    }
    if (tablistEl.children[i] !== item.el) tablistEl.insertBefore(item.el, tablistEl.children[i] || null);
  });
  scrollActiveTabIntoView();
  updateTabArrows();
}

function scrollActiveTabIntoView() {
  const t = activeTab();
  const item = t && tabEls.get(t.id);
  if (!item) return;
  const left = item.el.offsetLeft;
  const right = left + item.el.offsetWidth;
  if (left < tablistEl.scrollLeft) tablistEl.scrollLeft = left;
  else if (right > tablistEl.scrollLeft + tablistEl.clientWidth) tablistEl.scrollLeft = right - tablistEl.clientWidth;
}

function updateTabArrows() {
  const max = tablistEl.scrollWidth - tablistEl.clientWidth;
  $('tabprev').classList.toggle('shown', tablistEl.scrollLeft > 1);
  $('tabnext').classList.toggle('shown', tablistEl.scrollLeft < max - 1);
}

// ---- tabs

function switchTab(i) {
  if (i < 0 || i >= tabs.length) return;
  active = i;
  const t = tabs[i];
  setAddress(t.url);
  renderTabs();
  updateStar();
  refreshImpactBadge();
  updateZoomLabel();
  invoke('tab_activate', { win: WIN, id: t.id }).catch(logFailure('tab_activate'));
}

// The host makes a tab as a task and then shows it, so a switch or a close the user made in
// the meantime reached the host first: once the tab exists, the host is put back in step.
function createTab(t, args) {
  invoke('tab_create', { win: WIN, id: t.id, ...args }).then(() => {
    if (!tabs.includes(t)) {
      invoke('tab_close', { win: WIN, id: t.id }).catch(logFailure('tab_close'));
    } else if (activeTab() && activeTab() !== t) {
      invoke('tab_activate', { win: WIN, id: activeTab().id }).catch(logFailure('tab_activate'));
    }
  }, logFailure('tab_create'));
}

function newTab() {
  const t = makeTab(nextTabId++, HOME, 'Nouvel onglet');
  tabs.push(t);
  active = tabs.length - 1;
  setAddress(HOME);
  renderTabs();
  updateStar();
  refreshImpactBadge();
  updateZoomLabel();
  createTab(t, { url: HOME });
}

// Category text when kids mode refuses the address; a failed check lets the host decide.
async function kidsCategory(url) {
  try {
    const category = await invoke('kid_check', { url });
    return typeof category === 'string' && category ? category : null;
  } catch {
    return null;
  }
}

async function openTabFromPage(url) {
  if (typeof url !== 'string') return;
  const category = await kidsCategory(url);
  if (category) {
    showToast('Filtre enfants : site bloqué (' + category + ')');
    return;
  }
  const current = activeTab();
  const from = current && parseUrl(current.url);
  const referer = from && (from.protocol === 'http:' || from.protocol === 'https:') ? from.origin : null;
  const t = makeTab(nextTabId++, url, hostName(url));
  tabs.push(t);
  active = tabs.length - 1;
  setAddress(url);
  renderTabs();
  updateStar();
  refreshImpactBadge();
  updateZoomLabel();
  createTab(t, { url, referer });
}

function closeTab(i) {
  if (i < 0 || i >= tabs.length) return;
  if (tabs.length === 1) {
    // The last tab is recycled in place: the window always keeps one tab.
    const t = tabs[0];
    const zoomed = t.zoom !== 1;
    Object.assign(t, { url: HOME, title: 'Nouvel onglet', nav: freshNav(), zoom: 1, sig: null });
    active = 0;
    setAddress(HOME);
    renderTabs();
    updateStar();
    refreshImpactBadge();
    updateZoomLabel();
    // The web view keeps its zoom across loads, so it has to be told.
    if (zoomed) sendZoom(t);
    invoke('tab_navigate', { win: WIN, id: t.id, url: HOME }).catch(() => {});
    return;
  }
  const [t] = tabs.splice(i, 1);
  invoke('tab_close', { win: WIN, id: t.id }).catch(() => {});
  if (active > i) active -= 1;
  if (active >= tabs.length) active = tabs.length - 1;
  switchTab(active);
}

function moveTab(from, to) {
  if (from < 0 || from >= tabs.length || to < 0 || to >= tabs.length || from === to) return;
  const activeId = tabs[active].id;
  const [t] = tabs.splice(from, 1);
  tabs.splice(to, 0, t);
  active = tabIndexById(activeId);
  renderTabs();
}

// ---- navigation

// True once the tab was sent there.
async function go(text) {
  const u = normalizeUrl(text);
  const category = await kidsCategory(u);
  if (category) {
    showToast('Filtre enfants : site bloqué (' + category + ')');
    return false;
  }
  const t = activeTab();
  if (!t) return false;
  t.url = u;
  setAddress(u);
  renderTabs();
  updateStar();
  await invoke('tab_navigate', { win: WIN, id: t.id, url: u });
  return true;
}

// Infers the tab's back/forward list from the addresses it loads.
function navOnUrl(nav, url) {
  if (nav.pending !== null && nav.stack[nav.pending] === url) {
    nav.idx = nav.pending;
    nav.pending = null;
    return;
  }
  nav.pending = null;
  if (nav.idx >= 0 && nav.stack[nav.idx] === url) return;
  if (nav.idx > 0 && nav.stack[nav.idx - 1] === url) {
    nav.idx -= 1;
    return;
  }
  if (nav.idx + 1 < nav.stack.length && nav.stack[nav.idx + 1] === url) {
    nav.idx += 1;
    return;
  }
  nav.stack.length = nav.idx + 1;
  nav.stack.push(url);
  nav.idx = nav.stack.length - 1;
  if (nav.stack.length > NAV_LIMIT) {
    const drop = nav.stack.length - NAV_LIMIT;
    nav.stack.splice(0, drop);
    nav.idx -= drop;
  }
}

function navGo(payload) {
  let v = payload && typeof payload === 'object' ? payload.idx : payload;
  if (typeof v === 'string' && /^\s*[+-]?\d+\s*$/.test(v)) v = parseInt(v, 10);
  if (typeof v !== 'number' || !Number.isInteger(v)) return;
  const t = activeTab();
  if (!t || v < 0 || v >= t.nav.stack.length || v === t.nav.idx) return;
  t.nav.pending = v;
  invoke('tab_navigate', { win: WIN, id: t.id, url: t.nav.stack[v] }).catch(logFailure('tab_navigate'));
}

function shortLabel(url) {
  const u = parseUrl(url);
  if (!u) return String(url);
  const label = u.hostname.replace(/^www\./, '') + (u.pathname === '/' ? '' : u.pathname);
  return label.length > 48 ? label.slice(0, 47) + '…' : label;
}

function navMenuData(t) {
  const items = [];
  for (let i = t.nav.stack.length - 1; i >= 0; i -= 1) {
    const url = t.nav.stack[i];
    const current = i === t.nav.idx;
    items.push({
      idx: i, url, forward: i > t.nav.idx, current,
      title: current && t.title ? t.title : shortLabel(url),
    });
  }
  // The menu fetches favicons only for a window that says it is not private.
  return { private: PRIVATE, items };
}

function openNavMenu(button) {
  const t = activeTab();
  if (!t || t.nav.stack.length === 0) return;
  const r = button.getBoundingClientRect();
  invoke('open_nav_menu', {
    win: WIN, x: Math.round(r.left), y: Math.round(r.bottom + 2),
    data: JSON.stringify(navMenuData(t)),
  }).catch(logFailure('open_nav_menu'));
}

function activeTabCommand(name) {
  const t = activeTab();
  if (t) invoke(name, { win: WIN, id: t.id }).catch(logFailure(name));
}

// A press held 450 ms runs the second action and swallows the click that follows.
function wireLongPress(button, onClick, onLongPress) {
  let timer = null;
  let swallow = false;
  const cancel = () => {
    clearTimeout(timer);
    timer = null;
  };
  button.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    swallow = false;
    cancel();
    timer = setTimeout(() => {
      timer = null;
      swallow = true;
      onLongPress();
    }, LONG_PRESS_MS);
  });
  button.addEventListener('pointerup', cancel);
  button.addEventListener('pointerleave', cancel);
  button.addEventListener('click', () => {
    if (swallow) {
      swallow = false;
      return;
    }
    onClick();
  });
}

// ---- zoom

function zoomStep(factor, dir) {
  let f = factor;
  if (dir > 0) f = ZOOM_STEPS.find((s) => s > factor + 0.0001) ?? factor;
  else if (dir < 0) f = [...ZOOM_STEPS].reverse().find((s) => s < factor - 0.0001) ?? factor;
  else f = 1;
  return Math.min(3, Math.max(0.25, f));
}

function zoomLabel(factor) {
  return Math.round(factor * 100) + '%';
}

function sendZoom(t) {
  invoke('tab_zoom', { win: WIN, id: t.id, factor: t.zoom }).catch(logFailure('tab_zoom'));
}

function setZoom(t, factor) {
  if (factor === t.zoom) return;
  t.zoom = factor;
  sendZoom(t);
  if (t === activeTab()) updateZoomLabel();
}

function updateZoomLabel() {
  const t = activeTab();
  const factor = t ? t.zoom : 1;
  const el = $('zoomlvl');
  el.textContent = zoomLabel(factor);
  el.classList.toggle('changed', Math.abs(factor - 1) > 0.001);
}

function zoomActive(dir) {
  const t = activeTab();
  if (t) setZoom(t, zoomStep(t.zoom, dir));
}

// ---- tab events

function onUrlChanged(p) {
  const i = p ? tabIndexById(p.id) : -1;
  if (i < 0 || typeof p.url !== 'string') return;
  const t = tabs[i];
  t.url = p.url;
  navOnUrl(t.nav, p.url);
  // The engine may reset the zoom of a new page.
  if (t.zoom !== 1) sendZoom(t);
  t.sig = null;
  if (i === active) {
    showAddress(p.url);
    updateStar();
    refreshImpactBadge();
  }
  renderTabs();
  recordVisit(p.url);
}

function onTitleChanged(p) {
  const i = p ? tabIndexById(p.id) : -1;
  if (i < 0) return;
  tabs[i].title = typeof p.title === 'string' && /\S/.test(p.title) ? p.title : null;
  renderTabs();
}

function onZoomStep(p) {
  const i = p ? tabIndexById(p.id) : -1;
  if (i < 0 || typeof p.dir !== 'number') return;
  setZoom(tabs[i], zoomStep(tabs[i].zoom, Math.sign(p.dir)));
}

function onImpactSignal(p) {
  const i = p ? tabIndexById(p.id) : -1;
  if (i < 0) return;
  const t = tabs[i];
  const old = t.sig || {};
  t.sig = { autoplay: old.autoplay === true || p.autoplay === true, infinite: old.infinite === true || p.infinite === true };
  if (i === active) refreshImpactBadge();
}

// ---- window focus, as the host sees it

// The page itself cannot tell: its document loses the focus whenever the user clicks into a tab.
// `latest`: this is the browser window the user was in last, the one that acts on navigate-to.
let windowFocused = false;
let windowLatest = false;

function onWindowFocus(p) {
  if (!p || typeof p.focused !== 'boolean') return;
  const lost = windowFocused && !p.focused;
  windowFocused = p.focused;
  windowLatest = p.latest === true;
  if (lost) flushUsage();
}

function onNavigateTo(url) {
  if (typeof url === 'string' && windowLatest) go(url);
}

// ---- toast

let toastTimer = null;

function showToast(text) {
  const el = $('toast');
  el.textContent = text;
  el.classList.add('shown');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => el.classList.remove('shown'), 3500);
}

// ---- impact badge

let lastAttentionSite = null;

function disCall(name, arg) {
  try {
    return window.QoviDIS ? window.QoviDIS[name](arg) || null : null;
  } catch {
    return null;
  }
}

function refreshImpactBadge() {
  const t = activeTab();
  const audited = t ? disCall('lookup', t.url) : null;
  const estimate = t && !audited ? disCall('estimate', t.sig) : null;
  const score = audited ? audited.score : estimate ? estimate.score : null;
  const internal = !t || !/^https?:/i.test(t.url);
  const sent = score + '|' + internal;
  if (sent !== lastAttentionSite) {
    lastAttentionSite = sent;
    invoke('attention_site', { score, internal }).catch(() => {});
  }
  const el = $('impact');
  if (audited) {
    el.className = 'grade-' + audited.grade;
    el.textContent = audited.grade;
    el.title = `Digital Impact Score : ${audited.grade} — ${audited.score}/100 (cliquer pour le détail)`;
  } else if (estimate) {
    el.className = 'grade-' + estimate.grade + ' estimate';
    el.textContent = '~' + estimate.grade;
    el.title = `Digital Impact Score : ~${estimate.grade}, estimation (cliquer pour le détail)`;
  } else {
    el.className = 'nograde';
    el.textContent = '?';
    el.title = 'Digital Impact Score : site non évalué (cliquer pour en savoir plus)';
  }
}

function openImpactPopup() {
  const t = activeTab();
  if (!t) return;
  const audited = disCall('lookup', t.url);
  const u = parseUrl(t.url);
  const r = $('impact').getBoundingClientRect();
  const data = {
    host: u ? u.hostname.replace(/^www\./, '') : '',
    url: t.url,
    sig: t.sig || {},
    audited,
    estimate: audited ? null : disCall('estimate', t.sig),
  };
  invoke('open_dis_pop', {
    win: WIN, x: Math.round(Math.max(0, r.left - 12)), y: Math.round(r.bottom + 6),
    data: JSON.stringify(data),
  }).catch(logFailure('open_dis_pop'));
}

// ---- attention gauge and orange banner

function drawAttention(status) {
  const s = parseMaybeJson(status);
  if (!s || typeof s !== 'object') return;
  const ok = s.status === 'ok';
  const zone = ok && [1, 2, 3, 4].includes(s.zone) ? s.zone : 0;
  const score = typeof s.score === 'number' && Number.isFinite(s.score) ? s.score : null;
  const el = $('attn');
  el.className = 'zone' + zone;
  $('attn-val').textContent = score === null ? '—' : String(score);
  const turn = Math.min(100, Math.max(0, score ?? 0)) * 1.8;
  $('attn-needle').style.transform = `rotate(${turn}deg)`;
  el.title = ok
    ? `Impact attentionnel : ${score ?? '—'}/100 ±${s.uncertainty} · ${s.label}`
      + (s.partial ? ' (journée partiellement mesurée)' : '')
    : 'Impact attentionnel : mesure en cours…';
}

let bannerTimer = null;

function hideBanner() {
  clearTimeout(bannerTimer);
  $('attnbanner').classList.remove('shown');
}

function onAttentionAlert(p) {
  // Only the window the user is in shows the banner.
  if (!p || p.level !== 'orange' || !windowFocused) return;
  $('attnbanner-txt').textContent = `Attention fragmentée (score ${p.score}). ` + (p.advice || '');
  $('attnbanner').classList.add('shown');
  clearTimeout(bannerTimer);
  bannerTimer = setTimeout(hideBanner, 45000);
}

// ---- downloads indicator

function formatSize(bytes) {
  if (bytes < 1024) return bytes + ' o';
  const units = ['Ko', 'Mo', 'Go'];
  let v = bytes / 1024;
  let unit = 0;
  while (v >= 1024 && unit < 2) {
    v /= 1024;
    unit += 1;
  }
  const figure = v < 10 ? v.toFixed(1).replace('.', ',') : String(Math.round(v));
  return figure + ' ' + units[unit];
}

function drawDownloads(list) {
  const parsed = parseMaybeJson(list);
  if (parsed === undefined) return;
  const items = Array.isArray(parsed) ? parsed : [];
  const btn = $('dl');
  const count = $('dl-count');
  btn.classList.toggle('active', items.length > 0);
  count.textContent = items.length >= 2 ? String(items.length) : '';
  count.classList.toggle('shown', items.length >= 2);
  const ring = $('dl-ring');
  const bytes = (v) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);
  const received = items.reduce((sum, d) => sum + bytes(d && d.received), 0);
  const total = items.reduce((sum, d) => sum + bytes(d && d.total), 0);
  if (items.length === 0) {
    btn.classList.remove('spin');
    ring.setAttribute('stroke-dashoffset', String(RING_LENGTH));
    btn.title = 'Téléchargements';
  } else if (items.every((d) => d && bytes(d.total) > 0)) {
    const f = Math.min(0.99, received / total);
    btn.classList.remove('spin');
    ring.setAttribute('stroke-dashoffset', (RING_LENGTH * (1 - f)).toFixed(2));
    btn.title = `Téléchargement : ${Math.round(f * 100)} % (${formatSize(received)} sur ${formatSize(total)})`;
  } else {
    btn.classList.add('spin');
    btn.title = 'Téléchargement en cours' + (received > 0 ? ' : ' + formatSize(received) : '…');
  }
}

let dlDoneTimer = null;

function onDownloadStarted(p) {
  if (!p) return;
  showToast('Téléchargement : ' + (p.name || 'fichier') + '…');
  if (p.close === true) {
    const i = tabIndexById(p.tab);
    if (i >= 0) closeTab(i);
  }
}

function onDownloadFinished(p) {
  const name = (p && p.name) || 'fichier';
  $('dl').classList.add('done');
  clearTimeout(dlDoneTimer);
  dlDoneTimer = setTimeout(() => $('dl').classList.remove('done'), 1500);
  showToast(p && p.success === false ? 'Échec du téléchargement : ' + name : 'Téléchargé : ' + name);
}

// ---- ad blocking and kids mode

function showAdblock(on) {
  const el = $('adblock');
  el.classList.toggle('on', on);
  el.title = on ? 'Blocage pub activé — cliquer pour désactiver' : 'Blocage pub désactivé — cliquer pour activer';
}

function refreshAdblock() {
  invoke('adblock_get').then((on) => {
    if (typeof on === 'boolean') showAdblock(on);
  }).catch(logFailure('adblock_get'));
}

function toggleAdblock() {
  invoke('adblock_get')
    .then((on) => {
      const next = on !== true;
      return invoke('adblock_set', { enabled: next }).then(() => {
        showAdblock(next);
        showToast(next ? 'Blocage activé — rechargez la page' : 'Blocage désactivé — rechargez la page');
      });
    })
    .catch(logFailure('adblock'));
}

function showKids(on) {
  const el = $('kidfilter');
  el.classList.toggle('on', on);
  el.title = on ? 'Mode enfants : activé' : 'Mode enfants : désactivé';
}

function refreshKids() {
  invoke('kid_status').then((answer) => {
    const s = parseMaybeJson(answer);
    if (s && typeof s.enabled === 'boolean') showKids(s.enabled);
  }).catch(logFailure('kid_status'));
}

// Kids mode switched on: blocked tabs go to the start page, the other web tabs reload so
// that SafeSearch and the filters apply.
async function recheckTabsForKids() {
  for (const t of [...tabs]) {
    const category = await kidsCategory(t.url);
    if (!tabs.includes(t)) continue;
    if (category) {
      t.url = HOME;
      t.title = 'Nouvel onglet';
      invoke('tab_navigate', { win: WIN, id: t.id, url: HOME }).catch(logFailure('tab_navigate'));
    } else if (isWebUrl(t.url)) {
      invoke('tab_reload', { win: WIN, id: t.id }).catch(logFailure('tab_reload'));
    }
  }
  renderTabs();
  const t = activeTab();
  if (t) showAddress(t.url);
}

function onKidChanged(on) {
  showKids(on === true);
  if (on === true) recheckTabsForKids();
}

let lastKidToast = -Infinity;

function onKidBlocked(p) {
  const now = Date.now();
  if (now - lastKidToast < 2000) return;
  lastKidToast = now;
  showToast(`Filtre enfants : « ${(p && p.host) || 'site'} » bloqué (${(p && p.category) || 'filtré'})`);
}

// ---- password offer

function onOfferSavePassword(p) {
  const user = p && typeof p.username === 'string' ? p.username : '';
  $('pwprompt-txt').textContent = user
    ? 'Enregistrer le mot de passe pour ' + user + ' ?'
    : 'Enregistrer le mot de passe ?';
  $('pwprompt').classList.add('shown');
}

function confirmSavePassword() {
  $('pwprompt').classList.remove('shown');
  invoke('pw_confirm_save').then(
    (saved) => showToast(saved === true
      ? 'Identifiant enregistré dans Mots de passe'
      : 'Rien à enregistrer (invite expirée ou déjà connu)'),
    (err) => showToast('Échec de l\'enregistrement : ' + err),
  );
}

function dismissPassword() {
  invoke('pw_dismiss').catch(() => {});
  $('pwprompt').classList.remove('shown');
}

// ---- history

function recordVisit(url) {
  if (isWebUrl(url)) invoke('history_add', { url }).catch(logFailure('history_add'));
}

// ---- screen time, one day counter shared by every chrome page

let pendingUsage = {};

function dayKey(date) {
  const pad = (n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

function formatUsage(ms) {
  const total = Math.floor(ms / 1000);
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = String(total % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}

function storedNumber(key) {
  const text = localStorage.getItem(key);
  const v = text === null || text.trim() === '' ? NaN : Number(text);
  return Number.isFinite(v) ? v : null;
}

function usageTick() {
  const now = Date.now();
  const today = dayKey(new Date(now));
  try {
    let ms = storedNumber('qoviUsageMs') ?? 0;
    let last = storedNumber('qoviUsageLast') ?? now;
    if (localStorage.getItem('qoviUsageDay') !== today) {
      ms = 0;
      last = now;
    }
    const delta = now - last;
    // Gaps of 3 s or more (asleep, closed, throttled) are not screen time.
    if (delta > 0 && delta < 3000) {
      ms += delta;
      const t = activeTab();
      if (t && isWebUrl(t.url)) {
        const host = hostName(t.url);
        pendingUsage[host] = (pendingUsage[host] || 0) + delta;
      }
    }
    localStorage.setItem('qoviUsageDay', today);
    localStorage.setItem('qoviUsageMs', String(ms));
    localStorage.setItem('qoviUsageLast', String(now));
    $('usage-val').textContent = formatUsage(ms);
  } catch {
    // storage refused: the counter waits for the next tick
  }
}

function flushUsage() {
  const deltas = {};
  for (const [host, ms] of Object.entries(pendingUsage)) {
    const whole = Math.round(ms);
    if (whole > 0) deltas[host] = whole;
  }
  pendingUsage = {};
  if (Object.keys(deltas).length === 0) return;
  invoke('usage_add', { day: dayKey(new Date()), deltas }).catch(logFailure('usage_add'));
}

function onUsageReset() {
  pendingUsage = {};
  try {
    localStorage.setItem('qoviUsageDay', dayKey(new Date()));
    localStorage.setItem('qoviUsageMs', '0');
    localStorage.setItem('qoviUsageLast', String(Date.now()));
  } catch {
    // storage refused
  }
  $('usage-val').textContent = '0:00';
}

// ---- wiring: the strip never scrolls

// The engine may scroll the page (while the address is edited, say); the strip never scrolls.
window.addEventListener('scroll', () => {
  if (window.scrollY !== 0 || window.scrollX !== 0) window.scrollTo(0, 0);
});

// ---- wiring: toolbar

const TOOL_WINDOWS = {
  favmgr: 'open_manager', theme: 'open_theme', hist: 'open_history', dl: 'open_downloads',
  pw: 'open_passwords', shield: 'open_about', usage: 'open_usage', attn: 'open_attention',
  kidfilter: 'open_kids',
};
for (const [id, command] of Object.entries(TOOL_WINDOWS)) {
  $(id).addEventListener('click', () => invoke(command).catch(logFailure(command)));
}
$('privatewin').addEventListener('click', () =>
  invoke('open_window', { url: HOME, private: true }).catch(logFailure('open_window')));
$('impact').addEventListener('click', openImpactPopup);
$('adblock').addEventListener('click', toggleAdblock);
$('zoomout').addEventListener('click', () => zoomActive(-1));
$('zoomin').addEventListener('click', () => zoomActive(1));
$('zoomlvl').addEventListener('click', () => zoomActive(0));
wireLongPress($('back'), () => activeTabCommand('tab_back'), () => openNavMenu($('back')));
wireLongPress($('forward'), () => activeTabCommand('tab_forward'), () => openNavMenu($('forward')));
wireLongPress($('reload'), () => activeTabCommand('tab_reload'), () => {
  activeTabCommand('tab_repair');
  showToast('Réparation : service workers et caches du site vidés, rechargement…');
});
$('attnbanner-close').addEventListener('click', hideBanner);
$('attnbanner-more').addEventListener('click', () => {
  hideBanner();
  invoke('open_attention').catch(logFailure('open_attention'));
});
$('pwprompt-save').addEventListener('click', confirmSavePassword);
$('pwprompt-no').addEventListener('click', dismissPassword);

// ---- wiring: tab strip

$('tabadd').addEventListener('click', newTab);
$('tabprev').addEventListener('click', () => tablistEl.scrollBy({ left: -200, behavior: 'smooth' }));
$('tabnext').addEventListener('click', () => tablistEl.scrollBy({ left: 200, behavior: 'smooth' }));
tablistEl.addEventListener('scroll', updateTabArrows);
tablistEl.addEventListener('wheel', (e) => {
  if (e.deltaY === 0) return;
  tablistEl.scrollLeft += e.deltaY;
  e.preventDefault();
}, { passive: false });
window.addEventListener('resize', updateTabArrows);

// ---- wiring: screen time flushes (also when the window loses the focus)

document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') flushUsage();
});

// ---- wiring: events

onEvent('url-changed', onUrlChanged, true);
onEvent('title-changed', onTitleChanged, true);
onEvent('zoom-step', onZoomStep, true);
onEvent('impact-signal', onImpactSignal, true);
onEvent('open-tab', (p) => openTabFromPage(p && p.url), true);
onEvent('open-window', (p) => {
  if (p && typeof p.url === 'string') {
    invoke('open_window', { url: p.url, private: PRIVATE }).catch(logFailure('open_window'));
  }
}, true);
onEvent('nav-go', navGo, true);
onEvent('kid-blocked', onKidBlocked, true);
onEvent('download-started', onDownloadStarted, true);
onEvent('download-finished', onDownloadFinished, true);
onEvent('offer-save-password', onOfferSavePassword, true);
onEvent('window-focus', onWindowFocus, true);
onEvent('navigate-to', onNavigateTo, false);
onEvent('attention-update', drawAttention, false);
onEvent('attention-alert', onAttentionAlert, false);
onEvent('download-progress', drawDownloads, false);
onEvent('kid-changed', onKidChanged, false);
onEvent('usage-reset', onUsageReset, false);

// ---- start

if (PRIVATE) document.body.classList.add('private');
tabs.push(makeTab(0, HOME, 'Nouvel onglet'));
active = 0;
renderTabs();
updateStar();
updateZoomLabel();
showAddress(HOME);
refreshImpactBadge();
if (window.QoviDIS) Promise.resolve(window.QoviDIS.ready).then(refreshImpactBadge, refreshImpactBadge);
invoke('attention_state').then(drawAttention).catch(logFailure('attention_state'));
invoke('downloads_active').then(drawDownloads).catch(logFailure('downloads_active'));
refreshAdblock();
refreshKids();
usageTick();
setInterval(usageTick, 1000);
setInterval(flushUsage, 15000);
