// The impact window with the shipped table, a fixed clock in Paris just after the change to
// summer time, and screen time over the last 30 days.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openOwnPage } from './lib/serve.mjs';

const suite = pageSuite(async (s) => {
  s.paris = await s.browser.newContext({ timezoneId: 'Europe/Paris' });
});
const NOW = '2026-03-30T00:30:00+02:00';
const MIN = 60000;
// wikipedia.org 100 (A), tiktok.com 6 (E), unrated.test outside the table.
const USAGE = JSON.stringify({
  '2026-03-30': { 'wikipedia.org': 30 * MIN, 'tiktok.com': 10 * MIN },
  '2026-03-28': { 'fr.wikipedia.org': 20 * MIN, 'unrated.test': 40 * MIN, 'bad.test': -9 },
  '2026-03-23': { 'tiktok.com': 100 * MIN },
  '2026-03-01': { 'unrated.test': 500 * MIN },
  '2026-02-27': { 'tiktok.com': 9999 * MIN },
});

async function openDis({ data = 'null', usage = USAGE, enter = true } = {}) {
  const opened = await openOwnPage(suite.paris, suite.server, 'dis.html', {
    label: 'dis', clock: NOW, replies: {
      get_dis_data: { value: typeof data === 'string' ? data : JSON.stringify(data) },
      load_usage: { value: usage },
    },
  });
  await opened.page.waitForFunction(() => document.querySelectorAll('#sites .site').length > 0);
  await opened.page.waitForFunction(() => document.querySelectorAll('.pu-stat').length === 3);
  if (enter) {
    await opened.page.click('.pu-go');
    await opened.page.clock.runFor(1000);
  }
  return opened;
}

const text = (page, sel) => page.$eval(sel, (e) => e.textContent);

async function navigation(page, days) {
  await page.click(`#days [data-days="${days}"]`);
  return page.evaluate(() => ({
    score: document.getElementById('nav-score')?.textContent ?? null,
    text: (document.getElementById('nav-text') || document.querySelector('#nav .caption')).textContent,
    bar: [...document.querySelectorAll('#nav-bar > div')].map((d) => d.title),
    legend: [...document.querySelectorAll('#nav-legend span')].map((s) => s.textContent),
  }));
}

test('your browsing over 1, 7 and 30 local days across the change of time', async () => {
  const { page, errors } = await openDis();
  assert.deepEqual(await navigation(page, 1), {
    score: '77 /100', text: '40 min de navigation, dont 100 % sur des sites évalués.',
    bar: ['A : 30 min', 'E : 10 min'], legend: ['A · 75 %', 'E · 25 %'],
  });
  // The 28th is two local days back although fewer than 48 hours have passed.
  assert.deepEqual(await navigation(page, 7), {
    score: '84 /100', text: '1 h 40 de navigation, dont 60 % sur des sites évalués.',
    bar: ['A : 50 min', 'E : 10 min', 'non évalué : 40 min'], legend: ['A · 50 %', 'E · 10 %', 'non évalué · 40 %'],
  });
  assert.deepEqual(await navigation(page, 30), {
    score: '35 /100', text: '11 h 40 de navigation, dont 23 % sur des sites évalués.',
    bar: ['A : 50 min', 'E : 1 h 50', 'non évalué : 9 h'], legend: ['A · 7 %', 'E · 16 %', 'non évalué · 77 %'],
  });
  assert.deepEqual(errors, []);
  await page.close();
});

test('only unrated time gives no score; no time gives the empty text', async () => {
  const unrated = await openDis({ usage: JSON.stringify({ '2026-03-30': { 'unrated.test': 5 * MIN } }) });
  assert.deepEqual(await navigation(unrated.page, 7), {
    score: '— /100', text: '5 min de navigation, dont 0 % sur des sites évalués.',
    bar: ['non évalué : 5 min'], legend: ['non évalué · 100 %'],
  });
  await unrated.page.close();
  const empty = await openDis({ usage: 'not json' });
  const n = await navigation(empty.page, 7);
  assert.equal(n.text, "Pas encore de temps d'écran enregistré sur cette période.");
  assert.equal(n.score, null);
  await empty.page.close();
});

test('the current site: audited by the table, estimated, unknown, none', async () => {
  const cases = [
    [{ host: 'tiktok.com', audited: null, estimate: null }, '', 'E', /^6\/100 · Fragmentant · Réseaux sociaux$/, 7],
    [{ host: 'gitlab.com', audited: null }, '', 'A', /^100\/100 · Constructif · Développement$/, 1],
    [{ host: 'blog.test', estimate: { score: 56, grade: 'C', why: 'lecture automatique détecté' } }, ' estimate', '~C',
      /^Estimation en direct : lecture automatique détecté\. Ce site n'est pas/, 0],
    [{ host: 'blog.test' }, '', '?', /^Site non évalué : absent de la base/, 0],
    ['null', '', '?', /^Ouvrez un site/, 0],
  ];
  for (const [data, ring, square, line, tags] of cases) {
    const { page } = await openDis({ data });
    assert.equal(await text(page, '#current-square'), square, JSON.stringify(data));
    assert.equal(await page.$eval('#current-square', (e) => e.classList.contains('estimate')), ring !== '');
    assert.match(await text(page, '#current-text'), line);
    assert.equal(await page.$$eval('#current-tags .tag', (l) => l.length), tags);
    await page.close();
  }
  const { page } = await openDis({ data: { host: 'gitlab.com' }, enter: false });
  assert.equal(await text(page, '#current-tags'), 'aucun mécanisme de captation relevé');
  const stats = await page.$$eval('.pu-stat', (l) => l.map((s) => s.textContent));
  assert.deepEqual(stats, ['Asite actuel', '84/100votre navigation (7 j)', '208sites évalués']);
  await page.close();
});

test('the scale, the criteria, the categories and the site search', async () => {
  const { page } = await openDis();
  const scale = await page.$$eval('#scale .line b', (l) => l.map((b) => b.textContent));
  assert.deepEqual(scale, ['Constructif · 80–100', 'Plutôt constructif · 65–79', 'Neutre · 50–64',
    'Passif · 35–49', 'Fragmentant · 0–34']);
  const criteria = await page.$$eval('#criteria .line', (l) => l.map((r) => r.querySelector('.pen').textContent));
  assert.deepEqual(criteria, ['−22', '−16', '−14', '−14', '−12', '−12', '−10', '−10', '−8']);
  const cats = await page.$$eval('#categories .line', (l) => l.map((r) => r.querySelector('.right').textContent));
  assert.equal(cats.length, 19);
  assert.deepEqual([...cats].map((c) => parseInt(c, 10)), [...cats].map((c) => parseInt(c, 10)).sort((a, b) => b - a));
  assert.equal(await page.$$eval('#sites .site', (l) => l.length), 208);
  const first = await page.$eval('#sites .site', (r) => [r.querySelector('.dom').textContent, r.title]);
  assert.deepEqual(first, ['tiktok.com', 'Fil infini, Recommandations algorithmiques, Lecture automatique, ' +
    'Formats courts enchaînés, Notifications et compteurs sociaux, Récompense variable, Consommation passive']);
  await page.fill('#search', '  MUSIQUE ');
  assert.deepEqual(await page.$$eval('#sites .dom', (l) => l.map((d) => d.textContent)),
    ['soundcloud.com', 'deezer.com', 'music.youtube.com', 'spotify.com']);
  await page.fill('#search', '<b>');
  assert.equal(await page.$eval('#no-sites', (e) => e.hidden), false);
  await page.close();
});
