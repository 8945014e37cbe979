// Kids-mode window: the switch (on freely, off with the PIN), the PIN box and what is filtered.
'use strict';

const kidsBridge = window.__QOVI_BRIDGE || null;

function kidsInvoke(name, args) {
  if (!kidsBridge) return Promise.reject('no bridge');
  return Promise.resolve().then(() => kidsBridge.invoke(name, args));
}

const $ = (id) => document.getElementById(id);

const CARDS = [
  ['🔞', 'Contenus adultes',
    'Sites pornographiques bloqués (listes de plus de 60 000 domaines, tenues à jour).'],
  ['⚠', 'Violence et haine',
    "Sites haineux ou extrémistes (liste de l'Université Toulouse Capitole) et sites choquants connus."],
  ['🎲', "Jeux d'argent", 'Casinos et paris en ligne bloqués.'],
  ['🔍', 'Recherche sécurisée',
    'Filtre strict imposé sur Google, Bing, Qwant, DuckDuckGo, Yahoo, Ecosia et Brave ; mode restreint sur YouTube. Startpage et Yandex bloqués.'],
  ['💬', 'Langage grossier', 'Les grossièretés sont masquées dans le texte des pages.'],
  ['🖼', 'Images suggestives', "Floutées d'après leur contexte (légende, lien, titre de la page)."],
];

const MODES = {
  create: ['Créer le code PIN',
    'Il sera demandé pour désactiver le mode enfants. Au moins 4 caractères.',
    'Nouveau code PIN', 'Confirmer le code'],
  disable: ['Désactiver le mode enfants', 'Saisissez le code PIN.', 'Code PIN', null],
  change: ['Changer le code PIN',
    'Saisissez le code actuel, puis le nouveau (4 caractères minimum).',
    'Code actuel', 'Nouveau code PIN'],
};

const LEAD_ON = 'La navigation est protégée dans toutes les fenêtres et tous les onglets. Désactiver demande le code PIN.';
const LEAD_OFF = "Protégez la navigation des enfants : contenus adultes, violence et jeux d'argent bloqués, recherches sécurisées, langage filtré.";

let st = { enabled: false, hasPin: false };
let mode = null;
let leadError = null;

function keyPlace() {
  return /mac/i.test(navigator.platform || '') ? 'le trousseau de macOS' : 'le trousseau du système';
}

function drawCards() {
  const box = $('cards');
  box.textContent = '';
  for (const [icon, title, text] of CARDS) {
    const card = document.createElement('div');
    card.className = 'card';
    const ic = document.createElement('div');
    ic.className = 'ic';
    ic.textContent = icon;
    const b = document.createElement('b');
    b.textContent = title;
    const span = document.createElement('span');
    span.textContent = text;
    card.append(ic, b, span);
    box.append(card);
  }
}

function render() {
  document.body.classList.toggle('on', st.enabled);
  $('chip').textContent = st.enabled ? 'Activé' : 'Désactivé';
  $('lead').textContent = leadError || (st.enabled ? LEAD_ON : LEAD_OFF);
  const main = $('main');
  if (st.enabled) main.textContent = 'Désactiver…';
  else main.textContent = st.hasPin ? 'Activer le mode enfants' : 'Activer et créer un code PIN';
  main.hidden = mode !== null;
  $('pinbox').hidden = mode === null;
  $('change').hidden = !st.hasPin || mode !== null;
  $('foottext').textContent = 'Le code PIN est conservé dans ' + keyPlace() +
    '. Activer est libre ; désactiver demande toujours le code.';
}

function refresh() {
  return kidsInvoke('kid_status').then((answer) => {
    if (answer && typeof answer === 'object') {
      st = { enabled: answer.enabled === true, hasPin: answer.hasPin === true };
    }
  }).catch(() => {}).then(render);
}

function animate(node, name) {
  node.classList.remove(name);
  void node.offsetWidth;
  node.classList.add(name);
  setTimeout(() => node.classList.remove(name), 800);
}

function openBox(next) {
  mode = next;
  const [title, hint, label1, label2] = MODES[next];
  $('pintitle').textContent = title;
  $('pinhint').textContent = hint;
  $('label1').textContent = label1;
  $('field2').hidden = label2 === null;
  $('label2').textContent = label2 || '';
  $('pin1').value = '';
  $('pin2').value = '';
  $('pinerr').textContent = '';
  render();
  setTimeout(() => $('pin1').focus(), 30);
}

function closeBox() {
  mode = null;
  $('pin1').value = '';
  $('pin2').value = '';
  render();
}

function refuse(text) {
  $('pinerr').textContent = String(text);
  animate($('pinbox'), 'shake');
  $('pin1').select();
}

function succeeded() {
  closeBox();
  return refresh().then(() => animate(document.querySelector('.hero'), 'pulse'));
}

// The command for the box's fields, or a refusal text.
function request(a, b) {
  if (mode === 'create') {
    if (Array.from(a).length < 4) return 'Au moins 4 caractères.';
    if (a !== b) return 'Les deux codes ne correspondent pas.';
    return ['kid_enable', { pin: a }];
  }
  if (mode === 'disable') {
    if (!a) return 'Saisissez le code PIN.';
    return ['kid_disable', { pin: a }];
  }
  if (Array.from(b).length < 4) return 'Le nouveau code doit faire au moins 4 caractères.';
  return ['kid_change_pin', { old: a, new: b }];
}

function submit() {
  if (mode === null) return;
  const asked = request($('pin1').value.trim(), $('pin2').value.trim());
  if (typeof asked === 'string') {
    refuse(asked);
    return;
  }
  kidsInvoke(asked[0], asked[1]).then(succeeded, refuse);
}

function onMain() {
  leadError = null;
  if (st.enabled) openBox('disable');
  else if (!st.hasPin) openBox('create');
  else {
    kidsInvoke('kid_enable', { pin: null }).then(succeeded, (error) => {
      leadError = String(error);
      render();
    });
  }
}

$('main').addEventListener('click', onMain);
$('change').addEventListener('click', () => openBox('change'));
$('cancel').addEventListener('click', closeBox);
$('pinbox').addEventListener('submit', (e) => {
  e.preventDefault();
  submit();
});
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && mode !== null) closeBox();
});

drawCards();
render();
refresh();
if (kidsBridge) {
  Promise.resolve().then(() => kidsBridge.listen('kid-changed', () => refresh())).catch(() => {});
}
