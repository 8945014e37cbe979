// The downloads window: records and downloads in progress, sizes, types, the clear button.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openOwnPage } from './lib/serve.mjs';

const suite = pageSuite();
const START = new Date('2026-12-21T10:00:00Z');

function record(fields) {
  return { name: 'a.pdf', path: '/home/u/Téléchargements/a.pdf', size: 10, start: 1, success: true,
    ts: START.getTime(), url: 'https://example.com/a.pdf', ...fields };
}

async function openDownloads({ records = [], active = [], replies = {} } = {}) {
  const { page, bridge, errors } = await openOwnPage(suite.browser, suite.server, 'downloads.html', {
    label: 'downloads', clock: START,
    globals: { __QOVI_THEME: { preset: 'violet', accent: null } },
    replies: {
      load_downloads: { value: typeof records === 'string' ? records : JSON.stringify(records) },
      downloads_active: { value: JSON.stringify(active) },
      clear_downloads: { value: null }, open_file: { value: null }, reveal_in_folder: { value: null },
      ...replies,
    },
  });
  await page.clock.runFor(10);
  return { page, bridge, errors };
}

const rows = (page) => page.$$eval('#list .row', (nodes) => nodes.map((n) => ({
  name: n.querySelector('.name').textContent,
  sub: n.querySelector('.sub').textContent,
  badge: n.querySelector('.badge').textContent,
  failed: n.querySelector('.sub').classList.contains('failed'),
  buttons: [...n.querySelectorAll('button')].map((b) => b.textContent),
  title: n.title,
})));
const text = (page, sel) => page.$eval(sel, (n) => n.textContent);

test('sizes, types and dates', async () => {
  const { page } = await openDownloads();
  const got = await page.evaluate(() => ({
    sizes: [-1, 'x', 0, 1023, 1024, 1536, 10 * 1024, 5 * 1024 ** 4].map(formatSize),
    types: ['photo.JPG', 'report.backup', 'README', 'x.tar.gz', 'y.blend', 'z.7z', 'toString']
      .map((n) => { const t = fileType(n); return [t.label, t.badge]; }),
    date: formatDate(new Date(2025, 2, 3, 14, 5).getTime()),
  }));
  assert.deepEqual(got.sizes, ['', '', '0 o', '1023 o', '1,0 Ko', '1,5 Ko', '10 Ko', '5120 Go']);
  assert.deepEqual(got.types, [['Image JPEG', 'JPG'], ['Fichier', '?'], ['Fichier', '?'],
    ['Archive GZ', 'GZ'], ['Fichier BLEND', 'BLEN'], ['Archive 7z', '7Z'], ['Fichier', '?']]);
  assert.equal(got.date, '3 mars 2025 à 14:05');
  await page.close();
});

test('records newest first, failures, missing sizes and paths, names as text', async () => {
  const records = [
    record({ name: 'old.pdf', size: 1536 }),
    record({ name: 'broken.zip', success: false, size: 99 }),
    record({ name: 'nosize.png', size: null }),
    record({ name: '', url: 'https://example.com/<b>x</b>', path: null }),
  ];
  const { page, errors } = await openDownloads({ records });
  const got = await rows(page);
  assert.equal(got.length, 4);
  assert.equal(got[0].name, 'https://example.com/<b>x</b>');
  assert.deepEqual(got[0].buttons, []);
  assert.equal(got[0].title, '');
  assert.deepEqual([got[1].name, got[1].buttons], ['nosize.png', ['Ouvrir', 'Afficher']]);
  assert.ok(!/\d o|Ko/.test(got[1].sub.split(' · ')[1]), 'no size shown');
  assert.equal(got[2].failed, true);
  assert.ok(got[2].sub.startsWith('Échec · Archive ZIP · '));
  assert.deepEqual(got[2].buttons, []);
  assert.equal(got[3].sub.split(' · ').slice(0, 2).join(' · '), 'PDF · 1,5 Ko');
  assert.equal(got[3].title, '/home/u/Téléchargements/a.pdf');
  assert.equal(await page.$$eval('#list b', (n) => n.length), 0);
  assert.equal(await text(page, '#sub'), '3 fichiers téléchargés');
  assert.deepEqual(errors, []);
  await page.close();
});

test('plurals, empty lists and text that is not JSON', async () => {
  for (const [records, sub] of [[[], '0 fichier téléchargé'], [[record({})], '1 fichier téléchargé'],
    ['{broken', '0 fichier téléchargé']]) {
    const { page } = await openDownloads({ records });
    assert.equal(await text(page, '#sub'), sub);
    if (sub.startsWith('0')) assert.equal(await text(page, '#list'), 'Aucun téléchargement.');
    await page.close();
  }
});

test('downloads in progress above the records, live from download-progress', async () => {
  const active = [{ id: 1, name: 'big.iso', received: 0, start: 1, total: null }];
  const { page, bridge } = await openDownloads({ records: [record({})], active });
  assert.deepEqual(await page.$$eval('#list h2', (n) => n.map((x) => x.textContent)),
    ['En cours', 'Terminés']);
  let got = await rows(page);
  assert.equal(got[0].sub, 'Fichier ISO · démarrage…');
  assert.equal(await text(page, '#sub'), '1 en cours · 1 fichier téléchargé');
  assert.ok(await page.$eval('#list .bar', (b) => b.classList.contains('indeterminate')));

  await bridge.emit('download-progress', [{ id: 1, name: 'big.iso', received: 2048, start: 1, total: null },
    { id: 2, name: 'v.mp4', received: 683, start: 2, total: 2048 }]);
  got = await rows(page);
  assert.equal(got[0].sub, 'Fichier ISO · 2,0 Ko reçus');
  assert.equal(got[1].sub, 'Vidéo MP4 · 683 o sur 2,0 Ko · 33 %');
  assert.equal(await page.$$eval('#list .fill', (f) => f[1].style.width), '33.3%');

  await bridge.emit('download-progress', 'nonsense');
  assert.equal((await rows(page)).length, 1);
  assert.equal(await text(page, '#sub'), '1 fichier téléchargé');
  await page.close();
});

test('file buttons pass the path; downloads-updated reloads the records', async () => {
  const path = '/tmp/a b "c" & -d.pdf';
  const { page, bridge } = await openDownloads({ records: [record({ path })],
    replies: { open_file: { error: 'No such file or directory' } } });
  await page.evaluate(() => document.querySelector('.pu-intro')?.remove());
  await page.click('text=Ouvrir');
  await page.click('text=Afficher');
  const calls = await bridge.calls();
  assert.deepEqual(calls.filter((c) => c.name === 'open_file' || c.name === 'reveal_in_folder'),
    [{ name: 'open_file', args: { path } }, { name: 'reveal_in_folder', args: { path } }]);
  await bridge.reply('load_downloads', { value: JSON.stringify([record({}), record({ name: 'b.txt' })]) });
  await bridge.emit('downloads-updated', null);
  await page.clock.runFor(10);
  assert.equal((await rows(page)).length, 2);
  await page.close();
});

test('the clear button arms for three seconds, then clears on a second click', async () => {
  const { page, bridge } = await openDownloads({ records: [record({})] });
  await page.evaluate(() => document.querySelector('.pu-intro')?.remove());
  await page.click('#clear');
  assert.equal(await text(page, '#clear'), 'Confirmer');
  await page.clock.runFor(3000);
  assert.equal(await text(page, '#clear'), 'Tout effacer');
  assert.equal((await bridge.calls()).filter((c) => c.name === 'clear_downloads').length, 0);
  await page.click('#clear');
  await page.click('#clear');
  await page.clock.runFor(10);
  assert.equal((await bridge.calls()).filter((c) => c.name === 'clear_downloads').length, 1);
  assert.equal(await text(page, '#list'), 'Aucun téléchargement.');
  assert.equal(await text(page, '#clear'), 'Tout effacer');
  await page.close();
});

test('the intro counts running, today, files and bytes', async () => {
  const records = [record({ size: 1024 }), record({ size: 2048, ts: START.getTime() - 3 * 86400000 }),
    record({ success: false, size: 5000 })];
  const active = [{ id: 3, name: 'x', received: 0, start: 1, total: null }];
  const { page } = await openDownloads({ records, active });
  assert.deepEqual(await page.$$eval('.pu-stat', (n) => n.map((x) => x.textContent)),
    ['1en cours', "1aujourd'hui", '2fichiers', '3,0 Koau total']);
  await page.close();
});
