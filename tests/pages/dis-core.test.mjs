// The impact-score script against a small table that shows each lookup rule, and the shipped
// table's counts, categories, grades and score range.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { pageSuite, openOwnPage } from './lib/serve.mjs';
import { frontendDir } from './lib/browser.mjs';

const suite = pageSuite();
const HOST_PAGE = '<!DOCTYPE html><meta charset="utf-8"><script src="dis-core.js"></script>';
const shipped = JSON.parse(await readFile(path.join(frontendDir, 'dis.json'), 'utf8'));

function fixtureTable() {
  return {
    ...shipped,
    noParent: ['portal.test'],
    sites: {
      'news.test': { cat: 'Actualités', c: ['ads', 'unknown'] },
      'video.news.test': { cat: 'Vidéo et streaming', c: ['autoplay'] },
      'portal.test': { cat: 'Portails', c: ['feed'] },
      'mail.portal.test': { cat: 'Messagerie', c: [] },
      'all.test': { cat: 'Jeux', c: Object.keys(shipped.criteria) },
    },
  };
}

async function openCore(table) {
  const files = { 'core-host.html': HOST_PAGE };
  if (table !== undefined) files['dis.json'] = table;
  const opened = await openOwnPage(suite.browser, suite.server, 'core-host.html', { bridge: false, files });
  await opened.page.evaluate(() => window.QoviDIS.ready);
  return opened;
}

test('lookup: www, parents, listed subdomains, noParent and inherited names', async () => {
  const { page, errors } = await openCore(JSON.stringify(fixtureTable()));
  const cases = [
    ['https://www.news.test/a?b', 'news.test', 92],
    ['news.test', 'news.test', 92],
    ['www.news.test', 'news.test', 92],
    ['https://a.b.news.test/', 'news.test', 92],
    ['https://video.news.test/x', 'video.news.test', 86],
    ['https://x.video.news.test/', 'video.news.test', 86],
    ['https://portal.test/', 'portal.test', 78],
    ['https://mail.portal.test/', 'mail.portal.test', 100],
    ['https://x.mail.portal.test/', 'mail.portal.test', 100],
    ['https://other.portal.test/', null],
    ['https://all.test/', 'all.test', 5],
    ['https://unknown.test/', null],
    ['__proto__', null], ['constructor', null], ['toString', null], ['hasOwnProperty', null],
    ['https://__proto__/', null], ['', null], [null, null], ['about:blank', null],
  ];
  for (const [target, domain, score] of cases) {
    const r = await page.evaluate((t) => window.QoviDIS.lookup(t), target);
    assert.equal(r ? r.domain : null, domain, String(target));
    if (domain) assert.equal(r.score, score, String(target));
  }
  const news = await page.evaluate(() => window.QoviDIS.lookup('news.test'));
  assert.deepEqual(news, {
    domain: 'news.test', category: 'Actualités', score: 92, grade: 'A', label: 'Constructif',
    criteria: [{ id: 'ads', label: 'Publicité intrusive', penalty: 8,
      desc: 'Publicités nombreuses ou pistage publicitaire intensif.' }],
  });
  assert.equal((await page.evaluate(() => window.QoviDIS.lookup('all.test'))).grade, 'E');
  assert.deepEqual(errors, []);
  await page.close();
});

test('grade bands and the live estimate', async () => {
  const { page } = await openCore();
  const grades = await page.evaluate(() =>
    [100, 80, 79, 65, 64, 50, 49, 35, 34, 0].map((s) => window.QoviDIS.grade(s).grade).join(''));
  assert.equal(grades, 'AABBCCDDEE');
  const cases = [
    [null, null], [{}, null], [{ autoplay: false, infinite: false }, null], [{ autoplay: 'true' }, null],
    [{ infinite: true }, [48, 'D', 'fil infini détecté', ['feed']]],
    [{ autoplay: true }, [56, 'C', 'lecture automatique détecté', ['autoplay']]],
    [{ autoplay: true, infinite: true }, [34, 'E', 'fil infini + lecture automatique détectés', ['feed', 'autoplay']]],
  ];
  for (const [sig, want] of cases) {
    const e = await page.evaluate((s) => window.QoviDIS.estimate(s), sig);
    assert.deepEqual(e && [e.score, e.grade, e.why, e.criteria.map((c) => c.id)], want, JSON.stringify(sig));
  }
  await page.close();
});

test('a missing or malformed table gives the defaults and one console line', async () => {
  for (const body of ['not json', '[1,2]', '{"sites": [], "grades": {}}']) {
    const { page, errors } = await openCore(body);
    const got = await page.evaluate(() => [window.QoviDIS.lookup('github.com'),
      window.QoviDIS.estimate({ autoplay: true }).grade, window.QoviDIS.grade(100).grade]);
    assert.deepEqual(got, [null, 'E', 'E'], body);
    if (body === 'not json') assert.match(errors.join('\n'), /^dis\.json:/);
    await page.close();
  }
});

test('the shipped table: counts, categories, grades and score range', async () => {
  const { page } = await openCore();
  const graded = await page.evaluate(() => Object.keys(window.QoviDIS.data().sites)
    .map((key) => window.QoviDIS.lookup(key)));
  const keys = Object.keys(shipped.sites);
  assert.equal(keys.length, 208);
  // Every entry grades as itself: no key is shadowed by a parent rule.
  assert.deepEqual(graded.map((r) => r && r.domain), keys);
  const tally = (list) => list.reduce((m, v) => ({ ...m, [v]: (m[v] || 0) + 1 }), {});
  assert.deepEqual(tally(graded.map((r) => r.grade)), { A: 127, B: 32, C: 18, D: 17, E: 14 });
  const scores = graded.map((r) => r.score);
  assert.deepEqual([Math.min(...scores), Math.max(...scores)], [6, 100]);
  assert.deepEqual(tally(keys.map((k) => shipped.sites[k].cat)), {
    'Développement': 25, 'Productivité': 24, 'Réseaux sociaux': 16, 'Services': 16, 'Commerce': 16,
    'Apprentissage': 16, 'Messagerie': 15, 'Actualités': 13, 'Vidéo et streaming': 11,
    'Création et images': 10, 'Finance': 9, 'Culture et loisirs': 7, 'IA': 6, 'Recherche': 5,
    'Portails': 5, 'Musique': 4, 'Jeux': 4, 'Emploi': 4, 'Rencontres': 2,
  });
  // Product subdomains: more labels than the registrable domain (gouv.fr is a public suffix).
  const subdomains = keys.filter((k) => k.split('.').length > (k.endsWith('.gouv.fr') ? 3 : 2));
  assert.equal(subdomains.length, 24);
  for (const k of keys) {
    assert.match(k, /^[a-z0-9-]+(\.[a-z0-9-]+)+$/, k);
    assert.ok(!k.startsWith('www.'), k);
    for (const c of shipped.sites[k].c) assert.ok(Object.hasOwn(shipped.criteria, c), `${k}: ${c}`);
  }
  assert.equal(shipped.version, 2);
  assert.equal(shipped.liveBaseline, 70);
  assert.equal(shipped.noParent.length, 4);
  assert.deepEqual(Object.values(shipped.criteria).map((c) => c.penalty), [22, 14, 14, 12, 12, 10, 10, 16, 8]);
  await page.close();
});
