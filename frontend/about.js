// The about window: the version handed over by the host and today's date.
'use strict';

const FALLBACK_VERSION = '0.1.0';

function shownText(value, fallback) {
  return value === undefined || value === null || value === '' ? fallback : String(value);
}

function todayInFrench() {
  return new Date().toLocaleDateString('fr-FR', { day: 'numeric', month: 'long', year: 'numeric' });
}

const logo = document.getElementById('logo');
logo.addEventListener('error', () => logo.classList.add('failed'), { once: true });
// The image may have failed before this script ran.
if (logo.complete && logo.naturalWidth === 0) logo.classList.add('failed');

document.getElementById('version').textContent = shownText(window.__QOVI_VERSION, FALLBACK_VERSION);
document.getElementById('date').textContent = shownText(window.__QOVI_DATE, todayInFrench());
