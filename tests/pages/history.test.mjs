// The history window on the fake bridge, in Paris time with a paused clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openOwnPage } from './lib/serve.mjs';

const suite = pageSuite();
const NOW = new Date('2026-12-27T10:00:00Z');

async function openHistory(entries, replies = {}) {
  const context = await suite.browser.newContext({ timezoneId: 'Europe/Paris', locale: 'fr-FR' });
  const opened = await openOwnPage(context, suite.server, 'history.html', {
    label: 'history', clock: NOW,
    globals: { __QOVI_THEME: { preset: 'violet', accent: null } },
    replies: {
      load_history: { value: typeof entries === 'string' ? entries : JSON.stringify(entries) },
      clear_history: { value: null },
      ...replies,
    },
  });
  await opened.page.clock.runFor(10);
  await opened.page.evaluate(() => document.querySelector('.pu-intro')?.remove());
  return { ...opened, context };
}

const visit = (iso, url) => ({ ts: new Date(iso).getTime(), url });
const listText = (page) => page.$$eval('#list h2, #list .row, #list .empty', (els) => els.map((e) =>
  (e.tagName === 'H2' ? '# ' + e.textContent
    : e.classList.contains('row') ? `${e.querySelector('.host').textContent} ${e.querySelector('.time').textContent}`
      : e.textContent)));

test('day headings in local time, newest first', async () => {
  const { page, context, errors } = await openHistory([
    visit('2026-02-01T12:00:00Z', 'https://fevrier.fr/'),
    visit('2026-08-15T12:00:00Z', 'https://aout.fr/'),
    visit('2026-12-20T12:00:00Z', 'https://www.ancien.fr/x'),
    visit('2026-12-26T22:30:00Z', 'https://hier.fr/'),
    visit('2026-12-26T23:30:00Z', 'https://minuit.fr/'),
    visit('2026-12-27T08:05:00Z', 'https://matin.fr/a?b'),
    { ts: 'bad', url: 'https://skip.fr/' }, 7,
  ]);
  assert.deepEqual(await listText(page), [
    "# Aujourd'hui", 'matin.fr 09:05', 'minuit.fr 00:30',
    '# Hier', 'hier.fr 23:30',
    '# dimanche 20 décembre', 'ancien.fr 13:00',
    '# samedi 15 août', 'aout.fr 14:00',
    '# dimanche 1 février', 'fevrier.fr 13:00',
  ]);
  assert.equal(await page.$eval('#sub', (e) => e.textContent), '6 pages visitées');
  assert.deepEqual(errors, []);
  await context.close();
});

test('3,500 visits: 3,000 rows and the full count; the search filters by address', async () => {
  const entries = [];
  for (let i = 0; i < 3500; i++) entries.push({ ts: NOW.getTime() - (3500 - i) * 1000, url: `https://s${i % 7}.fr/p${i}` });
  const { page, context } = await openHistory(entries);
  await page.clock.runFor(1000);
  assert.equal(await page.$$eval('#list .row', (r) => r.length), 3000);
  assert.equal(await page.$eval('#list .row .url', (e) => e.textContent), 'https://s6.fr/p3499');
  assert.match(await page.$eval('#sub', (e) => e.textContent), /^3\s500 pages visitées$/u);
  // The search reaches past the newest 3,000 too.
  await page.fill('#search', '  S6.FR/P349 ');
  assert.deepEqual(await page.$$eval('#list .row .url', (r) => r.map((e) => e.textContent)),
    ['https://s6.fr/p3499', 'https://s6.fr/p3492', 'https://s6.fr/p349']);
  await page.fill('#search', 'absent');
  assert.deepEqual(await listText(page), ['Aucun résultat.']);
  await context.close();
});

test('a search with no result stops the rows of the list it replaces', async () => {
  const entries = Array.from({ length: 3000 }, (_, i) => ({ ts: NOW.getTime() - (3000 - i) * 1000, url: `https://s.fr/p${i}` }));
  const { page, context } = await openHistory(entries);
  // The long answer draws its first rows, and the rest frame by frame, after the next keystroke.
  await page.fill('#search', 's.fr');
  await page.fill('#search', 's.fr/absent');
  await page.clock.runFor(1000);
  assert.deepEqual(await listText(page), ['Aucun résultat.']);
  await context.close();
});

test('icons are made for the rows near the view only, and follow the scroll and the search', async () => {
  const entries = Array.from({ length: 2000 }, (_, i) => ({ ts: NOW.getTime() - (2000 - i) * 1000, url: `https://s${i}.fr/` }));
  const { page, context } = await openHistory(entries);
  // Favicons cannot load here: a made icon ends as its letter tile.
  const made = () => page.$$eval('#list .row', (rows) => rows.map((r) => r.querySelector('.icon').childNodes.length > 0));
  await page.waitForFunction(() => document.querySelector('#list .row .icon.tile'));
  let flags = await made();
  assert.equal(flags[0], true);
  assert.equal(flags.at(-1), false);
  const near = flags.filter(Boolean).length;
  assert.ok(near < 400, `${near} icons made at once`);
  await page.$eval('#list', (l) => { l.scrollTop = l.scrollHeight; });
  await page.waitForFunction(() => [...document.querySelectorAll('#list .row .icon')].at(-1).childNodes.length > 0);
  await page.fill('#search', 's1999');
  await page.waitForFunction(() => document.querySelector('#list .row .icon.tile'));
  assert.equal(await page.$eval('#list .row .icon', (e) => e.textContent), 'S');
  await context.close();
});

test('empty and unreadable history', async () => {
  for (const stored of ['[]', 'not json', '{"a":1}']) {
    const { page, context } = await openHistory(stored);
    assert.deepEqual(await listText(page), ["L'historique est vide. Les pages visitées apparaîtront ici."], stored);
    assert.equal(await page.$eval('#sub', (e) => e.textContent), '0 page visitée');
    await context.close();
  }
});

test('"Tout effacer" needs a second click within 3 s', async () => {
  const { page, bridge, context } = await openHistory([visit('2026-12-27T08:00:00Z', 'https://a.fr/')]);
  await page.click('#clear');
  assert.equal(await page.$eval('#clear', (e) => e.textContent), "Confirmer l'effacement");
  await page.clock.runFor(3001);
  assert.equal(await page.$eval('#clear', (e) => e.textContent), 'Tout effacer');
  assert.equal((await bridge.calls('clear_history')).length, 0);
  await page.click('#clear');
  await page.clock.runFor(2000);
  await page.click('#clear');
  await page.clock.runFor(10);
  assert.equal((await bridge.calls('clear_history')).length, 1);
  assert.deepEqual(await listText(page), ["L'historique est vide. Les pages visitées apparaîtront ici."]);
  assert.equal(await page.$eval('#clear', (e) => e.textContent), 'Tout effacer');
  await context.close();
});

test('a row opens web addresses only', async () => {
  const { page, bridge, context } = await openHistory([
    visit('2026-12-27T08:00:00Z', 'javascript:alert(1)'),
    visit('2026-12-27T08:01:00Z', 'https://a.fr/<b>'),
  ]);
  await page.click('#list .row:nth-of-type(1)');
  await page.click('#list .row:nth-of-type(2)');
  await page.clock.runFor(10);
  assert.deepEqual(await bridge.emitted(), [{ event: 'navigate-to', payload: 'https://a.fr/<b>', target: null }]);
  assert.equal(await page.$eval('#list .row .url', (e) => e.textContent), 'https://a.fr/<b>');
  await context.close();
});
