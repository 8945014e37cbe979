// The shared intro screen of the tool windows (qovi-ui.js), on a small test page and on the
// theme window that uses it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openOwnPage } from './lib/serve.mjs';

const suite = pageSuite();
const START = new Date('2026-12-21T10:00:00Z');

// A page taller than the window, so that Space would scroll it; it counts onEnter calls and
// the keys that reach its own listeners.
const PAGE = `<!DOCTYPE html><html lang="fr"><head><meta charset="utf-8">
<script src="theme-common.js"></script><script src="qovi-ui.js"></script></head>
<body><main style="height: 4000px">Contenu</main><script src="intro-page.js"></script></body></html>`;
const SCRIPT = `
window.entered = 0;
window.keys = [];
window.addEventListener('keydown', (e) => keys.push([e.key, e.defaultPrevented]));
window.intro = QoviIntro({
  art: '<svg id="art" viewBox="0 0 150 150"><circle cx="75" cy="75" r="40"/></svg>',
  title: 'Titre <b>ici</b>', text: 'Texte', button: 'Commencer',
  stats: [{ n: 3, l: 'sites' }, { n: '<i>x</i>', l: 'brut' }],
  onEnter: () => { window.entered += 1; },
});`;

function openIntro() {
  return openOwnPage(suite.browser, suite.server, 'intro-page.html', {
    label: 'usage', clock: START, files: { 'intro-page.html': PAGE, 'intro-page.js': SCRIPT },
  });
}

const state = (page) => page.evaluate(() => {
  const s = document.querySelector('.pu-intro');
  return {
    shown: !!s, anim: !!s?.classList.contains('pu-anim'), leave: !!s?.classList.contains('pu-leave'),
    entered: window.entered,
  };
});

test('the intro shows its texts as text, its figures and the page art', async () => {
  const { page, errors } = await openIntro();
  const parts = await page.evaluate(() => ({
    title: document.querySelector('.pu-title').textContent,
    button: document.querySelector('.pu-go').textContent,
    hint: document.querySelector('.pu-hint').textContent,
    stats: [...document.querySelectorAll('.pu-stat')].map((n) => n.textContent),
    art: !!document.querySelector('.pu-art > svg#art'),
    markup: document.querySelectorAll('.pu-intro b, .pu-intro i').length,
  }));
  assert.deepEqual(parts, {
    title: 'Titre <b>ici</b>', button: 'Commencer', hint: 'ou appuyez sur Entrée',
    stats: ['3sites', '<i>x</i>brut'], art: true, markup: 0,
  });
  await page.evaluate(() => window.intro.setStats([]));
  assert.equal(await page.locator('.pu-stats').isVisible(), false);
  await page.evaluate(() => window.intro.setStats([{ n: 7, l: 'jours' }]));
  assert.deepEqual(await page.$$eval('.pu-stat', (n) => n.map((x) => x.textContent)), ['7jours']);
  assert.equal(await page.locator('.pu-stats').isVisible(), true);
  // The button takes the focus shortly after it appears.
  await page.clock.runFor(60);
  assert.equal(await page.evaluate(() => document.activeElement.className), 'pu-go');
  assert.deepEqual(errors, []);
  await page.close();
});

test('Enter leaves once: the animation class, the fade at 380 ms, removal and onEnter at 830 ms', async () => {
  const { page } = await openIntro();
  await page.keyboard.press('Enter');
  assert.deepEqual(await state(page), { shown: true, anim: true, leave: false, entered: 0 });
  await page.keyboard.press('Enter');
  await page.clock.runFor(379);
  assert.equal((await state(page)).leave, false);
  await page.clock.runFor(1);
  assert.deepEqual(await state(page), { shown: true, anim: true, leave: true, entered: 0 });
  await page.clock.runFor(449);
  assert.equal((await state(page)).shown, true);
  await page.clock.runFor(1);
  assert.deepEqual(await state(page), { shown: false, anim: false, leave: false, entered: 1 });
  await page.keyboard.press('Enter');
  await page.evaluate(() => window.intro.enter());
  await page.clock.runFor(2000);
  assert.equal((await state(page)).entered, 1);
  await page.close();
});

test('Space and the button enter too; Space does not scroll the page while the intro shows', async () => {
  const { page } = await openIntro();
  await page.keyboard.press(' ');
  assert.equal(await page.evaluate(() => window.scrollY), 0);
  assert.deepEqual(await page.evaluate(() => window.keys), [[' ', true]]);
  await page.clock.runFor(830);
  assert.equal((await state(page)).entered, 1);
  // Once the intro is gone the keys are the page's again.
  await page.keyboard.press(' ');
  assert.deepEqual(await page.evaluate(() => window.keys.at(-1)), [' ', false]);
  await page.close();

  const clicked = await openIntro();
  await clicked.page.click('.pu-go');
  await clicked.page.clock.runFor(830);
  assert.deepEqual(await state(clicked.page), { shown: false, anim: false, leave: false, entered: 1 });
  await clicked.page.close();
});

test('the theme window opens on its intro and shows the palettes after it', async () => {
  const { page, errors } = await openOwnPage(suite.browser, suite.server, 'theme.html', {
    label: 'theme', clock: START,
    replies: { load_theme: { value: '{"preset":"nuit","accent":"#e0443e"}' }, save_theme: { value: null } },
  });
  await page.waitForFunction(() => document.querySelector('.pu-stat')?.textContent === 'Nuitpalette actuelle');
  assert.deepEqual(await page.$$eval('.pu-stat', (n) => n.map((x) => x.textContent)),
    ['Nuitpalette actuelle', 'Personnaliséaccent', '5palettes']);
  assert.equal(await page.locator('.pu-art .wheel-ring path').count(), 5);
  assert.equal(await page.locator('.pu-go').textContent(), 'Personnaliser');
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('.pu-intro.pu-anim').count(), 1);
  await page.clock.runFor(830);
  assert.equal(await page.locator('.pu-intro').count(), 0);
  await page.locator('.card[data-preset="ocean"]').click();
  assert.deepEqual(JSON.parse((await page.evaluate(() => window.__fake.calls))
    .filter((c) => c.name === 'save_theme')[0].args.data), { preset: 'ocean', accent: '#e0443e' });
  assert.deepEqual(errors, []);
  await page.close();
});
