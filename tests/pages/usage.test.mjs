// The screen-time window with a fixed clock in Paris, one day after the change to summer time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openOwnPage } from './lib/serve.mjs';

const suite = pageSuite(async (s) => {
  s.paris = await s.browser.newContext({ timezoneId: 'Europe/Paris', locale: 'fr-FR' });
});
const NOW = '2026-03-30T00:30:00+02:00'; // just after local midnight; summer time since the 29th
const MIN = 60000;

// As text: an object literal would take "__proto__" as its prototype, not as a key.
const USAGE = `{
  "2026-03-30": {"x.com": ${10 * MIN}, "twitter.com": ${70 * MIN}, "lemonde.fr": ${20 * MIN},
    "tiny.fr": 900, "bad.fr": ${-5 * MIN}, "text.fr": "600000", "nan.fr": 1e999, "__proto__": ${5 * MIN}},
  "2026-03-29": {"lemonde.fr": ${30 * MIN}},
  "2026-03-28": {"lemonde.fr": ${45 * MIN}},
  "2026-03-23": {"lemonde.fr": ${500 * MIN}},
  "2026-03-01": {"github.com": ${60 * MIN}},
  "not-a-day": {"evil.fr": ${999 * MIN}},
  "2026-03-27": "not an object"
}`;
const SITES = '{"__proto__": {"name": "Proto <img src=x onerror=alert(1)>", "icon": "javascript:alert(1)"}}';

async function openUsage({ usage = USAGE, sites = SITES, replies = {} } = {}) {
  return openOwnPage(suite.paris, suite.server, 'usage.html', {
    label: 'usage', clock: NOW, replies: {
      load_sites: { value: sites },
      load_usage: { value: typeof usage === 'string' ? usage : JSON.stringify(usage) },
      usage_reset: { value: null }, ...replies,
    },
  });
}

function rows(page) {
  return page.$$eval('#rows .row', (list) => list.map((r) => ({
    rank: r.querySelector('.rank').textContent, name: r.querySelector('.name').textContent,
    time: r.querySelector('.figures div').textContent, share: r.querySelector('.share').textContent,
    width: r.querySelector('.fill').style.width, hosts: r.title,
  })));
}

const text = (page, sel) => page.$eval(sel, (e) => e.textContent);

// Leaves the intro screen, whose leaving runs on the page's paused clock.
async function enter(page) {
  await page.click('.pu-go');
  await page.clock.runFor(1000);
}

async function pick(page, range) {
  await page.click(`#ranges [data-range="${range}"]`);
}

test('durations', async () => {
  const { page } = await openUsage();
  const cases = [[0, '0 min'], [20000, '< 1 min'], [29999, '< 1 min'], [30000, '1 min'], [59 * MIN, '59 min'],
    [59.5 * MIN, '1 h'], [65 * MIN, '1 h 05'], [120 * MIN, '2 h'], [125.4 * MIN, '2 h 05']];
  for (const [ms, want] of cases) {
    assert.equal(await page.evaluate((v) => window.QoviPage.duration(v), ms), want, String(ms));
  }
  await page.close();
});

test('today: hosts grouped by name, small and unsound entries dropped, names as text', async () => {
  const { page, errors } = await openUsage();
  await enter(page);
  assert.deepEqual(await rows(page), [
    { rank: '1', name: 'X', time: '1 h 20', share: '76 %', width: '100%', hosts: 'x.com, twitter.com' },
    { rank: '2', name: 'Le Monde', time: '20 min', share: '19 %', width: '25%', hosts: 'lemonde.fr' },
    { rank: '3', name: 'Proto <img src=x onerror=alert(1)>', time: '5 min', share: '5 %', width: '6%',
      hosts: '__proto__' },
  ]);
  assert.equal(await page.$$eval('#rows img', (l) => l.filter((i) => !i.src.startsWith('https://')).length), 0);
  assert.equal(await text(page, '#total'), '1 h 45');
  assert.equal(await text(page, '#subtitle'), "Aujourd'hui : 1 h 45");
  assert.equal(await text(page, '#facts'), '3 sitesPrincipal : X');
  assert.equal(await page.$eval('#chart-box', (e) => e.hidden), true);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the intro shows today, the 7-day mean and the top site', async () => {
  const { page } = await openUsage();
  await page.waitForFunction(() => document.querySelectorAll('.pu-stat').length === 3);
  const stats = await page.$$eval('.pu-stat', (l) => l.map((s) => s.textContent));
  // 7 days: 105 + 30 + 45 min (the 23rd is eight days back) = 180 min, 25.7 a day.
  assert.deepEqual(stats, ["1 h 45aujourd'hui", '26 minmoyenne / jour (7 j)', 'Xsite principal']);
  await page.close();
});

test('week across the change to summer time: seven local days, oldest first', async () => {
  const { page } = await openUsage();
  await enter(page);
  await pick(page, 'week');
  const bars = await page.$$eval('#chart .bar-col', (l) => l.map((c) => c.title));
  assert.deepEqual(bars, ['mardi 24 mars : 0 min', 'mercredi 25 mars : 0 min', 'jeudi 26 mars : 0 min',
    'vendredi 27 mars : 0 min', 'samedi 28 mars : 45 min', 'dimanche 29 mars : 30 min', 'lundi 30 mars : 1 h 45']);
  const axis = await page.$$eval('#axis span', (l) => l.map((s) => s.textContent));
  assert.deepEqual(axis, ['mar', 'mer', 'jeu', 'ven', 'sam', 'dim', 'lun']);
  const heights = await page.$$eval('#chart .bar', (l) => l.map((b) => parseFloat(b.style.height).toFixed(1)));
  assert.deepEqual(heights.slice(3), ['2.0', '42.9', '28.6', '100.0']);
  assert.equal(await page.$eval('#chart .bar.today', (b) => b.parentElement === b.parentElement.parentElement.lastElementChild), true);
  assert.equal(await text(page, '#days-used'), "3 jours d'utilisation");
  assert.equal(await text(page, '#record'), 'Record : 1 h 45');
  assert.equal(await text(page, '#total-label'), 'sur les 7 derniers jours');
  assert.match(await text(page, '#facts'), /Moyenne : 26 min \/ jour/);
  await pick(page, 'month');
  const month = await page.$$eval('#axis span', (l) => l.map((s) => s.textContent));
  assert.equal(month.length, 30);
  assert.deepEqual(month.filter(Boolean), ['1', '6', '11', '16', '21', '26', '30']);
  assert.equal(await text(page, '#total'), '12 h 20');
  await page.close();
});

test('no data: the empty text, no list title; unparsable data counts as none', async () => {
  for (const usage of ['{broken', '[]', {}]) {
    const { page } = await openUsage({ usage });
    assert.equal(await page.$eval('#empty', (e) => e.hidden), false);
    assert.equal(await page.$eval('#rows-title', (e) => e.hidden), true);
    assert.equal(await text(page, '#facts'), '');
    await page.close();
  }
});

test('erasing sends the range days or null, reloads, then tells the chrome pages', async () => {
  const { page, bridge } = await openUsage();
  await enter(page);
  await page.click('[data-erase="week"]');
  assert.equal(await text(page, '#dialog-text'), 'Le temps des 7 derniers jours sera effacé.');
  await page.click('#overlay', { position: { x: 5, y: 5 } });
  assert.equal(await page.$eval('#overlay', (e) => e.hidden), true);
  await page.click('[data-erase="week"]');
  await bridge.clearCalls();
  await page.click('#confirm');
  await page.waitForFunction(() => window.__fake.emitted.length > 0);
  const calls = await bridge.calls();
  assert.deepEqual(calls[0], { name: 'usage_reset', args: { days: ['2026-03-24', '2026-03-25', '2026-03-26',
    '2026-03-27', '2026-03-28', '2026-03-29', '2026-03-30'] } });
  assert.ok(calls.some((c) => c.name === 'load_usage'));
  assert.deepEqual(await bridge.emitted(), [{ event: 'usage-reset', payload: { scope: 'week' }, target: null }]);
  await page.click('[data-erase="all"]');
  assert.match(await text(page, '#dialog-text'), /Action irréversible/);
  await page.click('#confirm');
  await page.waitForFunction(() => window.__fake.emitted.length > 1);
  assert.deepEqual((await bridge.calls('usage_reset')).at(-1).args, { days: null });
  await page.close();
});

test('a failing reset is only logged and the event still goes', async () => {
  const { page, bridge } = await openUsage({ replies: { usage_reset: { error: 'disque plein' } } });
  await enter(page);
  await page.click('[data-erase="today"]');
  await page.click('#confirm');
  await page.waitForFunction(() => window.__fake.emitted.length > 0);
  assert.deepEqual((await bridge.calls('usage_reset'))[0].args, { days: ['2026-03-30'] });
  await page.close();
});
