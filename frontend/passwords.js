// The vault window: the locked screen, the saved logins, the editor with its generator and
// the delete sheet. Every action goes through the vault commands; the page keeps no secret.
'use strict';

const { bridge: pwBridge, el, invoke } = window.QoviPage;
const POLL_MS = 15000;
const OPEN_DELAY_MS = 450;
const TOAST_MS = 1800;
const DOTS = '••••••••••';
const LAPSED = 'Le coffre s\'est reverrouillé après 5 minutes d\'inactivité.';
const STORE_NAME = 'le trousseau du système';

let items = [];
let pollTimer = null;
let toastTimer = null;

function $(id) { return document.getElementById(id); }

function button(className, text, title) {
  const b = el('button', className, text);
  b.type = 'button';
  if (title) b.title = title;
  return b;
}

function toast(text) {
  const t = $('toast');
  t.textContent = text;
  t.classList.add('shown');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => t.classList.remove('shown'), TOAST_MS);
}

// ---- origins, strength, generator

function displayHost(origin) {
  try {
    return new URL(origin).hostname.replace(/^www\./, '');
  } catch (_) {
    return String(origin);
  }
}

function normOrigin(text) {
  let t = String(text).trim();
  if (!t) return '';
  if (!/^https?:\/\//i.test(t)) t = 'https://' + t;
  try {
    const u = new URL(t);
    return u.protocol + '//' + u.host;
  } catch (_) {
    return '';
  }
}

function strength(p) {
  let points = 0;
  if (p.length >= 8) points++;
  if (p.length >= 12) points++;
  if (p.length >= 16) points++;
  if (/[a-z]/.test(p) && /[A-Z]/.test(p)) points++;
  if (/[0-9]/.test(p)) points++;
  if (/[^A-Za-z0-9]/.test(p)) points++;
  return Math.min(1, points / 6);
}

function strengthColour(v) {
  if (v < 0.45) return '#e0443e';
  if (v < 0.8) return '#f5b13d';
  return '#34d399';
}

const FAMILIES = ['abcdefghijkmnopqrstuvwxyz', 'ABCDEFGHJKLMNPQRSTUVWXYZ', '23456789', '-_.!?@#%+='];
const ALL_CHARS = FAMILIES.join('');

function random32() {
  return crypto.getRandomValues(new Uint32Array(1))[0];
}

function genPassword() {
  const draws = crypto.getRandomValues(new Uint32Array(20));
  const chars = Array.from(draws, (v) => ALL_CHARS[v % ALL_CHARS.length]);
  FAMILIES.forEach((family, i) => { chars[i] = family[random32() % family.length]; });
  for (let i = 19; i >= 1; i--) {
    const j = random32() % (i + 1);
    [chars[i], chars[j]] = [chars[j], chars[i]];
  }
  return chars.join('');
}

function tileColour(host) {
  let h = 0;
  for (const ch of host) h = (h * 31 + ch.charCodeAt(0)) % 360;
  return `hsl(${h}, 45%, 45%)`;
}

// ---- locked and open

function errorText(e) {
  return e && typeof e === 'object' && 'message' in e ? String(e.message) : String(e);
}

// A failed command that says "verrouillé" means the unlock lapsed.
function guard(e) {
  if (errorText(e).includes('verrouillé')) {
    showLocked(LAPSED);
    return true;
  }
  return false;
}

function showLocked(message) {
  closeSheet();
  items = [];
  $('list').replaceChildren();
  clearInterval(pollTimer);
  pollTimer = null;
  $('vault').hidden = true;
  $('locked').hidden = false;
  $('door').classList.remove('turn');
  $('unlock-err').textContent = message || '';
}

function openVault(animate) {
  const reveal = () => {
    $('locked').hidden = true;
    $('vault').hidden = false;
    $('search').focus();
  };
  if (animate) {
    $('door').classList.add('turn');
    setTimeout(reveal, OPEN_DELAY_MS);
  } else {
    reveal();
  }
  clearInterval(pollTimer);
  pollTimer = setInterval(poll, POLL_MS);
  loadList();
}

function poll() {
  invoke('vault_status').then((open) => { if (open !== true) showLocked(LAPSED); }, () => {});
}

function unlock() {
  const b = $('unlock');
  b.disabled = true;
  $('unlock-err').textContent = '';
  invoke('vault_unlock').then(
    (ok) => {
      if (ok === true) openVault(true);
      else $('unlock-err').textContent = 'Déverrouillage annulé ou refusé.';
    },
    (e) => { $('unlock-err').textContent = 'Erreur : ' + errorText(e); },
  ).finally(() => { b.disabled = false; });
}

function lockNow() {
  invoke('vault_lock').catch(() => {}).finally(() => showLocked());
}

// ---- the list

function isOpen() {
  return !$('vault').hidden;
}

function loadList() {
  return invoke('pw_list').then((text) => {
    let parsed = [];
    try {
      parsed = JSON.parse(text);
    } catch (_) {
      parsed = [];
    }
    setItems(Array.isArray(parsed) ? parsed : []);
  }, (e) => {
    if (!guard(e)) setItems([]);
  });
}

function setItems(list) {
  const logins = list.filter((x) => x && typeof x === 'object' && typeof x.id === 'string');
  const key = (x) => [displayHost(String(x.origin ?? '')), String(x.username ?? '')];
  logins.sort((a, b) => {
    const [ha, ua] = key(a);
    const [hb, ub] = key(b);
    return ha.localeCompare(hb) || ua.localeCompare(ub);
  });
  items = logins;
  render();
}

function render() {
  const n = items.length;
  $('count').textContent = n + ' identifiant' + (n > 1 ? 's' : '') + ' · chiffrés par ' + STORE_NAME;
  const q = $('search').value.trim().toLowerCase();
  const shown = items.filter((x) => !q || String(x.origin ?? '').toLowerCase().includes(q) ||
    String(x.username ?? '').toLowerCase().includes(q));
  const list = $('list');
  if (!shown.length) {
    list.replaceChildren(el('div', 'empty', n ? 'Aucun résultat.'
      : 'Le coffre est vide. Les identifiants apparaissent ici quand vous les enregistrez sur un site, ou avec « + Ajouter ».'));
    return;
  }
  list.replaceChildren(...shown.map(row));
}

function siteIcon(origin, host) {
  const tile = el('div', 'tile', (host[0] || '?').toUpperCase());
  tile.style.background = tileColour(host);
  let url = null;
  try {
    const u = new URL(origin);
    if (u.protocol === 'http:' || u.protocol === 'https:') url = u.protocol + '//' + u.hostname + '/favicon.ico';
  } catch (_) {
    url = null;
  }
  if (!url) return tile;
  const img = el('img', 'icon');
  img.alt = '';
  img.addEventListener('error', () => img.replaceWith(tile), { once: true });
  img.src = url;
  return img;
}

function row(item) {
  const origin = String(item.origin ?? '');
  const host = displayHost(origin);
  const r = el('div', 'row');
  const info = el('div', 'info');
  const h = el('div', 'host', host);
  h.title = origin;
  info.append(h, el('div', 'user', String(item.username ?? '')));
  const secret = el('div', 'secret', DOTS);
  const show = button('act show', 'Afficher', 'Afficher le mot de passe');
  const copy = button('act copy', 'Copier', 'Copier le mot de passe');
  const edit = button('act edit', 'Modifier', 'Modifier');
  const del = button('act del', 'Supprimer', 'Supprimer');
  show.addEventListener('click', () => toggleSecret(item, secret, show));
  copy.addEventListener('click', () => copySecret(item));
  edit.addEventListener('click', () => openEditor(item));
  del.addEventListener('click', () => openDelete(item));
  r.append(siteIcon(origin, host), info, secret, show, copy, edit, del);
  return r;
}

function toggleSecret(item, secret, show) {
  if (secret.dataset.shown) {
    secret.textContent = DOTS;
    delete secret.dataset.shown;
    show.textContent = 'Afficher';
    return;
  }
  invoke('pw_get', { id: item.id }).then((p) => {
    secret.textContent = String(p);
    secret.dataset.shown = '1';
    show.textContent = 'Masquer';
  }, (e) => { if (!guard(e)) toast('Lecture impossible : ' + errorText(e)); });
}

function copyText(text) {
  return Promise.resolve().then(() => navigator.clipboard.writeText(text)).catch(() => {
    const area = el('textarea');
    area.value = text;
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.append(area);
    area.select();
    document.execCommand('copy');
    area.remove();
  });
}

function copySecret(item) {
  invoke('pw_get', { id: item.id })
    .then((p) => copyText(String(p)))
    .then(() => toast('Mot de passe copié'),
      (e) => { if (!guard(e)) toast('Copie impossible : ' + errorText(e)); });
}

// ---- sheets

function closeSheet() {
  const bg = $('sheetbg');
  bg.replaceChildren();
  bg.hidden = true;
}

function showSheet(sheet, focus) {
  const bg = $('sheetbg');
  bg.replaceChildren(sheet);
  bg.hidden = false;
  if (focus) focus.focus();
}

function field(labelText, input) {
  const label = el('label', '', labelText);
  return [label, input];
}

function input(type, value, placeholder) {
  const i = el('input');
  i.type = type;
  i.value = value || '';
  if (placeholder) i.placeholder = placeholder;
  return i;
}

function openEditor(item) {
  if (!item) {
    editorSheet(null, '');
    return;
  }
  invoke('pw_get', { id: item.id }).then((p) => editorSheet(item, String(p)),
    (e) => { if (!guard(e)) toast('Lecture impossible : ' + errorText(e)); });
}

function editorSheet(item, password) {
  const sheet = el('form', 'sheet');
  const site = input('text', item ? displayHost(String(item.origin ?? '')) : '', 'exemple.fr');
  if (item) {
    site.readOnly = true;
    site.title = String(item.origin ?? '');
  }
  const user = input('text', item ? String(item.username ?? '') : '');
  const pass = input('password', password);
  const reveal = button('pu-btn', 'Afficher');
  const gen = button('pu-btn', 'Générer', 'Générer un mot de passe robuste');
  const bar = el('div', '');
  bar.id = 'strength';
  const fill = el('div', '');
  fill.id = 'strength-fill';
  bar.append(fill);
  const err = el('div', 'sheet-err');
  const cancel = button('pu-btn', 'Annuler');
  const save = button('pu-btn', 'Enregistrer');
  save.type = 'submit';
  const update = () => {
    const v = strength(pass.value);
    fill.style.width = (v * 100) + '%';
    fill.style.background = strengthColour(v);
  };
  pass.addEventListener('input', update);
  reveal.addEventListener('click', () => { pass.type = pass.type === 'password' ? 'text' : 'password'; });
  gen.addEventListener('click', () => { pass.value = genPassword(); pass.type = 'text'; update(); });
  cancel.addEventListener('click', closeSheet);
  sheet.addEventListener('submit', (e) => {
    e.preventDefault();
    saveEditor(item, password, site.value, user.value, pass.value, err);
  });
  const line = el('div', 'pwline');
  line.append(pass, reveal, gen);
  const btns = el('div', 'sheet-btns');
  btns.append(cancel, save);
  sheet.append(el('h2', '', item ? 'Modifier l\'identifiant' : 'Ajouter un identifiant'),
    ...field('Site', site), ...field('Identifiant', user), ...field('Mot de passe', line),
    bar, err, btns);
  update();
  showSheet(sheet, item ? pass : site);
}

function saveEditor(item, oldPassword, siteText, userText, p, err) {
  const u = userText.trim();
  if (!u || !p) {
    err.textContent = 'Identifiant et mot de passe obligatoires.';
    return;
  }
  let call;
  if (!item) {
    const o = normOrigin(siteText);
    if (!o) {
      err.textContent = 'Adresse du site invalide.';
      return;
    }
    if (items.some((x) => x.origin === o && x.username === u)) {
      err.textContent = 'Cet identifiant existe déjà pour ce site.';
      return;
    }
    call = invoke('pw_save', { origin: o, username: u, password: p }).then(() => toast('Identifiant ajouté'));
  } else {
    if (u === String(item.username ?? '') && p === oldPassword) {
      closeSheet();
      return;
    }
    call = invoke('pw_update', { id: item.id, username: u, password: p })
      .then(() => toast('Identifiant modifié'));
  }
  call.then(() => { closeSheet(); loadList(); },
    (e) => { if (!guard(e)) err.textContent = 'Échec : ' + errorText(e); });
}

function openDelete(item) {
  const sheet = el('div', 'sheet');
  const cancel = button('pu-btn', 'Annuler');
  const confirm = button('pu-btn danger', 'Supprimer');
  cancel.addEventListener('click', closeSheet);
  confirm.addEventListener('click', () => {
    invoke('pw_delete', { id: item.id }).then(() => {
      closeSheet();
      toast('Identifiant supprimé');
      loadList();
    }, (e) => { if (!guard(e)) toast('Échec : ' + errorText(e)); });
  });
  const btns = el('div', 'sheet-btns');
  btns.append(cancel, confirm);
  sheet.append(el('h2', '', 'Supprimer cet identifiant ?'),
    el('p', '', String(item.username ?? '') + ' sur ' + displayHost(String(item.origin ?? '')) +
      ' sera définitivement supprimé du coffre.'), btns);
  showSheet(sheet, cancel);
}

// ---- start

function start() {
  $('locked-text').textContent = 'Vos identifiants sont chiffrés par ' + STORE_NAME +
    '. Déverrouillez pour les voir, les copier ou les modifier.';
  $('unlock').addEventListener('click', unlock);
  $('lock').addEventListener('click', lockNow);
  $('add').addEventListener('click', () => openEditor(null));
  $('search').addEventListener('input', render);
  $('sheetbg').addEventListener('mousedown', (e) => { if (e.target === $('sheetbg')) closeSheet(); });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !$('sheetbg').hidden) closeSheet();
  });
  window.addEventListener('focus', () => { if (isOpen()) loadList(); });
  if (pwBridge) {
    Promise.resolve().then(() => pwBridge.listen('pw-refresh', () => { if (isOpen()) loadList(); }))
      .catch(() => {});
  }
  invoke('vault_status').then((open) => open === true, () => false)
    .then((open) => { if (open) openVault(false); else showLocked(); });
}

start();
