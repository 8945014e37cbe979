// The red alert window: the score read once at load, and the two answers. Fixed colours: no
// theme here.
'use strict';

const { invoke: alertInvoke } = window.QoviPage;
const isFiniteNumber = (v) => typeof v === 'number' && Number.isFinite(v);

function showStatus(text) {
  const s = JSON.parse(text);
  if (!s || typeof s !== 'object') return;
  if (isFiniteNumber(s.score)) document.getElementById('ring').textContent = String(s.score);
  if (typeof s.advice === 'string' && s.advice !== '') {
    document.getElementById('message').textContent = s.advice;
  }
  const facts = [];
  if (isFiniteNumber(s.realMinutes)) facts.push(Math.round(s.realMinutes) + ' min d\'usage aujourd\'hui');
  if (isFiniteNumber(s.episodes)) facts.push(s.episodes + ' sessions');
  document.getElementById('facts').textContent = facts.join(' · ');
}

function answer(action) {
  alertInvoke('attention_alert_ack', { action }).catch(() => {});
}

alertInvoke('attention_state').then(showStatus).catch(() => {});
document.getElementById('pause').addEventListener('click', () => answer('pause'));
document.getElementById('continue').addEventListener('click', () => answer('continue'));
window.addEventListener('keydown', (e) => {
  if (e.key !== 'Escape') return;
  e.preventDefault();
  answer('continue');
});
setTimeout(() => document.getElementById('pause').focus(), 50);
