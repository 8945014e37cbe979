// The welcome window: theme step, import step (sources, bookmark files, merge) and final step.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { pageSuite, openOwnPage } from './lib/serve.mjs';

const suite = pageSuite();
const fixture = (name) => readFileSync(new URL('./fixtures/bookmarks/' + name, import.meta.url), 'utf8');

const link = (url, title) => ({ type: 'link', url, title });
const folder = (name, children) => ({ type: 'folder', name, children });
function source(id, browser, profile, bar, others = [], error = null) {
  const count = error ? 0 : JSON.stringify([bar, others]).split('"type":"link"').length - 1;
  return { bar, browser, count, error, id, others, profile };
}

const CHROME = source('chromium:Google Chrome:Default', 'Google Chrome', '',
  [link('https://a.example/', 'A'), folder('Dev', [link('https://b.example/', 'B')])],
  [folder('Autres favoris', [link('https://c.example/', 'C')])]);
const CHROME_SMALL = source('chromium:Google Chrome:Profile 1', 'Google Chrome', 'Travail',
  [link('https://w.example/', 'W')]);
const FIREFOX = source('firefox:x1.default-release', 'Firefox', 'default-release',
  [link('https://A.example', 'doublon'), link('https://f.example/', 'F'), link('https://g.example/', 'G'),
    link('https://h.example/', 'H'), link('https://i.example/', 'I')]);
const BROKEN = source('chromium:Brave:Default', 'Brave', '', [], [],
  'Lecture impossible : syntax error');

async function openWelcome({ mode, scan = [], favorites = '[]', replies = {}, clock } = {}) {
  const globals = mode === undefined ? {} : { __QOVI_WELCOME_MODE: mode };
  const { page, bridge, errors } = await openOwnPage(suite.browser, suite.server, 'welcome.html', {
    label: 'welcome', globals, clock,
    replies: {
      load_theme: { value: JSON.stringify({ preset: 'nuit', accent: null }) },
      save_theme: { value: null },
      import_scan: { value: typeof scan === 'string' ? scan : JSON.stringify(scan) },
      load_favorites: { value: favorites },
      save_favorites: { value: null },
      welcome_done: { value: null },
      ...replies,
    },
  });
  return { page, bridge, errors };
}

const text = (page, sel) => page.$eval(sel, (n) => n.textContent);
const visible = (page, sel) => page.$eval(sel, (n) => !n.hidden && getComputedStyle(n).display !== 'none');
const rows = (page) => page.$$eval('#sources .src', (nodes) => nodes.map((n) => ({
  name: n.querySelector('.name').textContent,
  count: n.querySelector('.cnt').textContent,
  error: n.querySelector('.err')?.textContent ?? null,
  selected: n.classList.contains('sel'),
  dimmed: n.classList.contains('off'),
})));

async function toImportStep(page) {
  await page.click('#next');
  await page.waitForFunction(() => !document.getElementById('sources').dataset.waiting);
}

test('merge: the first source fills empty favourites, later ones become folders, keys are shared', async () => {
  const { page } = await openWelcome({ mode: 'import' });
  const cases = [
    {
      name: 'empty favourites, Chrome then Firefox',
      favorites: [], chosen: [CHROME, FIREFOX],
      want: [...CHROME.bar, ...CHROME.others,
        folder('Firefox (default-release)', FIREFOX.bar.slice(1))],
      imported: 7,
    },
    {
      name: 'existing favourites: the first source is a folder too; trailing slashes, capitals and blanks match',
      favorites: [{ url: ' HTTPS://A.EXAMPLE// ', title: 'ancien format' },
        folder('x', [link('https://c.example', 'C')])],
      chosen: [CHROME],
      want: [{ url: ' HTTPS://A.EXAMPLE// ', title: 'ancien format' }, folder('x', [link('https://c.example', 'C')]),
        folder('Google Chrome', [folder('Dev', [link('https://b.example/', 'B')])])],
      imported: 1,
    },
    {
      name: 'a file source is named by its browser label alone; an empty title takes the address',
      favorites: [link('https://z.example/', 'Z')],
      chosen: [source('file:1', 'Fichier', 'export.html', [], [folder('Favoris importés',
        [link('https://n.example/', '')])])],
      want: [link('https://z.example/', 'Z'), folder('Fichier', [folder('Favoris importés',
        [link('https://n.example/', 'https://n.example/')])])],
      imported: 1,
    },
    {
      name: 'a source made only of duplicates adds nothing',
      favorites: [link('https://w.example', 'W')], chosen: [CHROME_SMALL],
      want: [link('https://w.example', 'W')], imported: 0,
    },
  ];
  for (const c of cases) {
    const got = await page.evaluate(([f, s]) => mergeSources(f, s), [c.favorites, c.chosen]);
    assert.deepEqual(got.favorites, c.want, c.name);
    assert.equal(got.imported, c.imported, c.name);
  }
  await page.close();
});

test('bookmark files: Chromium, Firefox and the manager\'s own exports', async () => {
  const { page } = await openWelcome({ mode: 'import' });
  const parse = (name) => page.evaluate((t) => parseBookmarkFile(t), fixture(name));
  assert.deepEqual(await parse('chromium-export.html'), {
    bar: [link('https://www.lemonde.fr/', 'Le Monde'), link('https://www.example.org/page', 'example.org'),
      folder('Travail', [link('http://intranet.local/outil', 'Outil & co')])],
    others: [folder('Autres favoris', [link('https://cuisine.example.fr/tarte', 'Recette')])],
  });
  assert.deepEqual(await parse('firefox-export.html'), {
    bar: [link('https://bar.example/', 'Barre')],
    others: [folder('Mozilla', [link('https://developer.mozilla.org/', 'MDN')]),
      folder('Autres marque-pages', []),
      folder('Favoris importés', [link('https://menu.example/', 'Dans le menu')])],
  });
  assert.deepEqual(await parse('manager-export.html'), {
    bar: [],
    others: [folder('Lectures & co', [link('https://b.example/?q="x"', 'https://b.example/?q="x"')]),
      folder('Favoris importés', [link('https://a.example/', 'A <b>')])],
  });
  // Nesting far below the depth limit neither hangs nor overflows.
  const deep = '<DL>' + '<DT><H3>d</H3><DL>'.repeat(3000) + '<DT><A HREF="https://deep.example/">x</A>';
  const got = await page.evaluate((t) => countLinks(parseBookmarkFile(t).others), deep);
  assert.equal(got, 0);
  await page.close();
});

test('first start: sources sorted and preselected, errors dimmed, import saves and announces', async () => {
  const { page, bridge, errors } = await openWelcome({ scan: [FIREFOX, BROKEN, CHROME_SMALL, CHROME] });
  assert.equal(await page.title(), 'Bienvenue — QOVI Browser');
  assert.equal(await page.$$eval('#dots span', (d) => d.length), 3);
  assert.equal(await visible(page, '#back'), false);
  await toImportStep(page);
  assert.equal(await visible(page, '#back'), true);
  assert.equal(await text(page, '#skip'), 'Passer');
  assert.deepEqual(await rows(page), [
    { name: 'Google Chrome', count: '3 favoris', error: null, selected: true, dimmed: false },
    { name: 'Google Chrome · Travail', count: '1 favori', error: null, selected: false, dimmed: false },
    { name: 'Firefox · default-release', count: '5 favoris', error: null, selected: false, dimmed: false },
    { name: 'Brave', count: '', error: 'Lecture impossible : syntax error', selected: false, dimmed: true },
  ]);
  await page.click('#sources .src:nth-child(4)');  // the error row does not toggle
  await page.click('#sources .src:nth-child(3)');
  assert.deepEqual((await rows(page)).map((r) => r.selected), [true, false, true, false]);
  assert.equal(await text(page, '#next'), 'Importer 8 favoris');
  await page.click('#next');
  await page.waitForFunction(() => !document.getElementById('s-done').hidden);
  const saves = await bridge.calls('save_favorites');
  assert.equal(saves.length, 1);
  assert.deepEqual(JSON.parse(saves[0].args.data), [...CHROME.bar, ...CHROME.others,
    folder('Firefox (default-release)', FIREFOX.bar.slice(1))]);
  assert.deepEqual((await bridge.emitted()).map((e) => e.event), ['favorites-updated']);
  assert.equal(await text(page, '#donemsg'), '7 favoris importés. Ils sont dans votre barre de favoris.');
  assert.equal(await text(page, '#next'), 'Commencer à naviguer');
  await page.click('#next');
  assert.equal((await bridge.calls('welcome_done')).length, 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test('mode import: no dots nor back, nothing new saves nothing, Annuler finishes', async () => {
  const favorites = JSON.stringify([link('https://w.example', 'W')]);
  const { page, bridge } = await openWelcome({ mode: 'import', scan: [CHROME_SMALL], favorites });
  await page.waitForFunction(() => !document.getElementById('sources').dataset.waiting);
  assert.equal(await page.title(), 'Importer des favoris — QOVI Browser');
  assert.equal(await text(page, '#htitle'), 'Importer des favoris');
  assert.equal(await visible(page, '#dots'), false);
  assert.equal(await visible(page, '#back'), false);
  assert.equal(await visible(page, '#s-theme'), false);
  assert.equal(await text(page, '#skip'), 'Annuler');
  await page.click('#sources .src');  // unselect: nothing to import is disabled here
  assert.equal(await text(page, '#next'), 'Importer');
  assert.equal(await page.$eval('#next', (b) => b.disabled), true);
  await page.click('#sources .src');
  await page.click('#next');
  await page.waitForFunction(() => !document.getElementById('s-done').hidden);
  assert.equal((await bridge.calls('save_favorites')).length, 0);
  assert.deepEqual(await bridge.emitted(), []);
  assert.equal(await text(page, '#donemsg'), 'Aucun nouveau favori à importer.');
  assert.equal(await text(page, '#next'), 'Fermer');
  await page.close();

  const again = await openWelcome({ mode: 'import', scan: [] });
  await again.page.waitForFunction(() => !document.getElementById('sources').dataset.waiting);
  assert.match(await text(again.page, '#sources'), /^Aucun autre navigateur détecté/);
  await again.page.click('#skip');
  assert.equal((await again.bridge.calls('welcome_done')).length, 1);
  await again.page.close();
});

test('a bookmark file becomes a selected source; one without links cannot be chosen', async () => {
  // A paused clock: both files are read in the same millisecond.
  const { page, bridge } = await openWelcome({ mode: 'import', scan: 'null', clock: new Date('2026-12-27T10:00:00Z') });
  await page.waitForFunction(() => !document.getElementById('sources').dataset.waiting);
  await page.setInputFiles('#file', { name: 'vide.html', mimeType: 'text/html',
    buffer: Buffer.from('<DL><DT><A HREF="file:///etc/passwd">x</A></DL>') });
  await page.setInputFiles('#file', { name: '<b>export</b>.html', mimeType: 'text/html',
    buffer: Buffer.from(fixture('manager-export.html')) });
  await page.waitForFunction(() => document.querySelectorAll('#sources .src').length === 2);
  assert.deepEqual(await rows(page), [
    { name: 'Fichier · vide.html', count: '', error: 'Aucun favori trouvé dans ce fichier.', selected: false,
      dimmed: true },
    { name: 'Fichier · <b>export</b>.html', count: '2 favoris', error: null, selected: true, dimmed: false },
  ]);
  const ids = await page.evaluate(() => sources.map((s) => s.id));
  assert.equal(new Set(ids).size, 2, ids.join());
  await page.click('#next');
  await page.waitForFunction(() => !document.getElementById('s-done').hidden);
  const saved = JSON.parse((await bridge.calls('save_favorites'))[0].args.data);
  assert.deepEqual(saved.map((n) => n.name), ['Lectures & co', 'Favoris importés']);
  await page.close();
});

test('a failed save stays on the import step with the error in the hint', async () => {
  const { page, bridge } = await openWelcome({ mode: 'import', scan: [CHROME],
    replies: { save_favorites: { error: 'Permission denied' } } });
  await page.waitForFunction(() => !document.getElementById('sources').dataset.waiting);
  await page.click('#next');
  await page.waitForFunction(() => document.getElementById('hint').textContent !== '');
  assert.equal(await text(page, '#hint'), 'Échec de l\'import : Permission denied');
  assert.equal(await visible(page, '#s-import'), true);
  assert.equal(await text(page, '#next'), 'Importer 3 favoris');
  assert.deepEqual(await bridge.emitted(), []);
  await page.close();
});

test('theme step: the stored theme is shown, a card or swatch applies and saves it', async () => {
  const { page, bridge } = await openWelcome();
  await page.waitForFunction(() => document.querySelector('.card.sel')?.dataset.preset === 'nuit');
  assert.deepEqual(await page.$$eval('.card .name', (n) => n.map((x) => x.textContent)),
    ['Violet', 'Nuit', 'Ardoise', 'Océan', 'Clair']);
  assert.equal(await page.$$eval('#accents .sw', (n) => n.length), 9);
  await page.click('.card[data-preset="clair"]');
  await page.click('#accents .sw[title="#e0443e"]');
  const saves = (await bridge.calls('save_theme')).map((c) => JSON.parse(c.args.data));
  assert.deepEqual(saves, [{ preset: 'clair', accent: null }, { preset: 'clair', accent: '#e0443e' }]);
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--accent')), '#e0443e');
  assert.equal(await page.$eval('#accents .sw.sel', (b) => b.title), '#e0443e');
  assert.equal(await visible(page, '#skip'), false);
  await page.click('#next');
  await page.click('#skip');
  assert.equal(await text(page, '#donemsg'),
    'Vous pourrez importer vos favoris plus tard depuis le gestionnaire de favoris (menu ⋮).');
  await page.close();
});
