// The impact popup: what it shows for each kind of popup data, today's time on the site, and
// the height it asks for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openOwnPage } from './lib/serve.mjs';

const suite = pageSuite(async (s) => {
  s.paris = await s.browser.newContext({ timezoneId: 'Europe/Paris' });
});
const NOW = '2026-03-30T00:30:00+02:00';
const MIN = 60000;
const ADS = { id: 'ads', label: 'Publicité intrusive', penalty: 8, desc: 'Publicités nombreuses.' };
const FEED = { id: 'feed', label: 'Fil infini', penalty: 22, desc: 'Défilement sans fin.' };
const USAGE = JSON.stringify({
  '2026-03-30': { 'lemonde.fr': 10 * MIN, 'm.lemonde.fr': 5 * MIN, 'notlemonde.fr': 60 * MIN, 'blog.test': 65 * MIN },
  '2026-03-29': { 'lemonde.fr': 600 * MIN },
});

async function openPop(data, replies = {}) {
  return openOwnPage(suite.paris, suite.server, 'dispop.html', {
    label: 'dispop', clock: NOW, replies: {
      get_dis_data: { value: typeof data === 'string' ? data : JSON.stringify(data) },
      load_usage: { value: USAGE }, resize_dis_pop: { value: null }, open_dis: { value: null },
      hide_dis_pop: { value: null }, ...replies,
    },
  });
}

async function shown(page) {
  await page.clock.runFor(100);
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.name === 'resize_dis_pop'));
  return page.evaluate(() => {
    const t = (id) => document.getElementById(id).textContent;
    const sq = document.getElementById('square');
    return {
      square: sq.textContent, cls: sq.className, host: t('host'), sub: t('sub'), message: t('message'),
      gauge: document.getElementById('gauge').hidden ? null : document.getElementById('needle').style.left,
      why: [...document.querySelectorAll('.why')].map((w) => [...w.children].map((c) => c.textContent + (c.title ? ' [' + c.title + ']' : ''))),
      facts: [...document.querySelectorAll('.fact')].map((f) => f.children[0].textContent + ' = ' + f.children[1].textContent),
    };
  });
}

test('internal pages and missing data', async () => {
  for (const data of ['null', 'not json', { host: '', url: 'about:blank' }, { host: 42 }]) {
    const { page } = await openPop(data);
    const s = await shown(page);
    assert.deepEqual([s.square, s.host, s.sub, s.gauge, s.facts, s.why],
      ['?', 'Page interne', 'Aucun site affiché', null, [], []], JSON.stringify(data));
    assert.match(s.message, /quand une page web est ouverte/);
    await page.close();
  }
});

test('an audited site, with and without criteria; time counts subdomains and parents', async () => {
  const audited = (criteria, score, grade, label) => ({ host: 'lemonde.fr', url: 'https://www.lemonde.fr/', sig: {},
    audited: { domain: 'lemonde.fr', category: 'Actualités', score, grade, label, criteria }, estimate: null });
  const { page } = await openPop(audited([FEED, ADS], 70, 'B', 'Plutôt constructif'));
  assert.deepEqual(await shown(page), {
    square: 'B', cls: 'grade g-B', host: 'lemonde.fr', sub: '70/100 · plutôt constructif',
    message: 'Usage plutôt constructif.', gauge: '70%',
    why: [['Ce qui pèse sur la note', 'Fil infini−22 [Défilement sans fin.]', 'Publicité intrusive−8 [Publicités nombreuses.]']],
    facts: ['Catégorie = Actualités', 'Source = base QOVI (2 critères)', 'Lecture automatique = non détectée',
      'Défilement infini = non détecté', "Temps aujourd'hui sur ce site = 15 min"],
  });
  await page.close();
  const bare = await openPop(audited([], 100, 'A', 'Constructif'));
  const s = await shown(bare.page);
  assert.deepEqual(s.why, [['Ce qui pèse sur la note', "Aucun mécanisme de captation de l'attention relevé."]]);
  assert.equal(s.facts[1], 'Source = base QOVI (aucun critère)');
  assert.equal(s.gauge, '99%');
  await bare.page.close();
  // The parent's time counts for a subdomain host.
  const sub = await openPop({ ...audited([ADS], 92, 'A', 'Constructif'), host: 'm.lemonde.fr' });
  assert.equal((await shown(sub.page)).facts.at(-1), "Temps aujourd'hui sur ce site = 15 min");
  await sub.page.close();
});

test('an estimate, a site with nothing known, and markup in the data', async () => {
  const est = await openPop({ host: 'blog.test', url: 'https://blog.test/', sig: { autoplay: true, infinite: true },
    audited: null, estimate: { score: 34, grade: 'E', label: 'Fragmentant', why: 'fil infini + lecture automatique détectés',
      criteria: [FEED] } });
  const s = await shown(est.page);
  assert.deepEqual([s.square, s.cls, s.sub, s.gauge], ['~E', 'grade g-E estimate', '~34/100 · estimation en direct', '34%']);
  assert.equal(s.message, "Ce site n'est pas dans la base auditée. La note est estimée d'après ce que QOVI détecte " +
    'sur la page : fil infini + lecture automatique détectés.');
  assert.deepEqual(s.why, [['Détecté sur cette page', 'Fil infini−22 [Défilement sans fin.]']]);
  assert.deepEqual(s.facts, ['Lecture automatique = détectée', 'Défilement infini = détecté',
    "Temps aujourd'hui sur ce site = 1 h 05"]);
  assert.equal(await est.page.$$eval('.fact .v.hot', (l) => l.length), 2);
  await est.page.close();

  const none = await openPop({ host: '<img src=x onerror=alert(1)>', url: 'x', sig: {}, audited: null, estimate: null });
  const n = await shown(none.page);
  assert.deepEqual([n.square, n.host, n.sub, n.gauge], ['?', '<img src=x onerror=alert(1)>', 'Site non évalué', null]);
  assert.equal(await none.page.$$eval('img', (l) => l.length), 0);
  assert.deepEqual(n.facts.slice(0, 2), ['Lecture automatique = non détectée', 'Défilement infini = non détecté']);
  await none.page.close();
});

test('a failing usage load leaves the time out; reopening renders afresh; the buttons', async () => {
  const { page, bridge } = await openPop({ host: 'blog.test', sig: {}, audited: null, estimate: null },
    { load_usage: { error: 'non' } });
  assert.equal((await shown(page)).facts.length, 2);
  await bridge.reply('get_dis_data', { value: 'null' });
  await bridge.clearCalls();
  await bridge.emit('dis-pop-open', null, 'dispop');
  const s = await shown(page);
  assert.deepEqual([s.host, s.facts], ['Page interne', []]);
  const height = (await bridge.calls('resize_dis_pop'))[0].args.height;
  assert.ok(Number.isInteger(height) && height > 60, String(height));
  await page.click('#more');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.name === 'hide_dis_pop'));
  assert.deepEqual((await bridge.calls()).filter((c) => c.name.includes('dis_pop') || c.name === 'open_dis')
    .map((c) => c.name), ['resize_dis_pop', 'open_dis', 'hide_dis_pop']);
  await page.close();
});
