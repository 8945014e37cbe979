// The chrome's favourites bar and star on the fake bridge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openChrome } from './lib/serve.mjs';
import { keepSaves } from './lib/fav-store.mjs';

const suite = pageSuite();

const link = (url, title = '') => ({ type: 'link', url, title });
const folder = (name, children = []) => ({ type: 'folder', name, children });
const PAGE = 'https://site.example/page';

// The fake host keeps what the page saves, as favorites.json would.
async function openBar(tree, replies = {}, rest = {}, opener = suite.browser) {
  const opened = await openChrome(opener, suite.server, {
    replies: {
      load_favorites: { value: typeof tree === 'string' ? tree : JSON.stringify(tree) },
      save_favorites: { value: null },
      ...replies,
    },
    ...rest,
  });
  await keepSaves(opened.page);
  return opened;
}

async function saves(bridge) {
  return (await bridge.calls('save_favorites')).map((c) => JSON.parse(c.args.data));
}

async function chips(page) {
  return page.$$eval('#favlist .favchip', (els) => els.map((e) => e.title));
}

async function settle(page) {
  await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
}

test('loading: converted entries and a legacy list are saved back; an unreadable file is not', async () => {
  const cases = [
    { what: 'typed tree', stored: [link('https://a.fr/', 'A')], legacy: null, saved: [] },
    { what: 'untyped root entries', stored: [{ url: 'https://b.fr/', title: 'B' }], legacy: null,
      saved: [[link('https://b.fr/', 'B')]] },
    { what: 'not json', stored: 'not json {', legacy: null, saved: [] },
    { what: 'legacy list moves', stored: [], legacy: [{ url: 'https://c.fr/', title: 'C' }],
      saved: [[link('https://c.fr/', 'C')]], keyLeft: false },
    { what: 'an unreadable file is not written over, not even by the legacy list', stored: '\u0000',
      legacy: [{ url: 'https://d.fr/', title: 'D' }], saved: [], keyLeft: true },
    { what: 'legacy key kept when the save fails', stored: [], legacy: [{ url: 'https://e.fr/', title: 'E' }],
      saveReply: { error: 'disque plein' }, saved: [[link('https://e.fr/', 'E')]], keyLeft: true },
  ];
  for (const c of cases) {
    const context = await suite.browser.newContext();
    if (c.legacy) await context.addInitScript((text) => localStorage.setItem('qovi:favorites', text), JSON.stringify(c.legacy));
    const { page, bridge, errors } = await openBar(c.stored,
      c.saveReply ? { save_favorites: c.saveReply } : {}, {}, context);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 20)));
    assert.deepEqual(await saves(bridge), c.saved, c.what);
    if (c.keyLeft !== undefined) {
      const left = await page.evaluate(() => localStorage.getItem('qovi:favorites'));
      assert.equal(left !== null, c.keyLeft, c.what);
    }
    if (!c.saveReply) assert.deepEqual(errors, [], c.what);
    await context.close();
  }
});

test('the filled star removes the address everywhere with one save; the empty one opens the picker', async () => {
  const tree = [link(PAGE, 'P'), folder('Dossier', [link('https://x.fr/'), link(PAGE, 'again')]), link('https://y.fr/', 'Y')];
  const { page, bridge, errors } = await openBar(tree, { open_fav_picker: { value: null } });
  await bridge.emit('url-changed', { id: 0, url: PAGE }, 'chrome-0');
  assert.deepEqual(await page.$eval('#star', (e) => [e.textContent, e.title]), ['★', 'Retirer des favoris']);
  await page.click('#star');
  await settle(page);
  assert.deepEqual(await saves(bridge), [[folder('Dossier', [link('https://x.fr/')]), link('https://y.fr/', 'Y')]]);
  assert.deepEqual(await page.$eval('#star', (e) => [e.textContent, e.title]), ['☆', 'Ajouter aux favoris']);
  assert.deepEqual((await bridge.emitted()).map((e) => e.event), ['favorites-updated']);

  await page.click('#star');
  const r = await page.$eval('#star', (e) => e.getBoundingClientRect().toJSON());
  const [open] = await bridge.calls('open_fav_picker');
  assert.deepEqual(open.args, { win: 0, x: Math.round(r.right - 340), y: Math.round(r.bottom + 6), url: PAGE, title: 'Nouvel onglet' });
  assert.equal((await saves(bridge)).length, 1, 'the picker adds the link itself');
  assert.deepEqual(errors, []);
  await page.close();
});

test('without a picker the link is appended at the root', async () => {
  const { page, bridge } = await openBar([link('https://y.fr/', 'Y')], { open_fav_picker: { error: 'fenêtre absente' } });
  await bridge.emit('url-changed', { id: 0, url: PAGE }, 'chrome-0');
  await page.click('#star');
  await settle(page);
  assert.deepEqual(await saves(bridge), [[link('https://y.fr/', 'Y'), link(PAGE, 'Nouvel onglet')]]);
  assert.equal(await page.$eval('#star', (e) => e.textContent), '★');
  await page.close();
});

test('folder chip toggle timing', async () => {
  // Steps: click chip i, host hides the menu, or let time pass; the commands seen after each.
  const cases = [
    { what: 'same chip twice', steps: [['click', 0], ['click', 0]], want: ['open 0', 'hide'] },
    { what: 'other chip while open', steps: [['click', 0], ['click', 1]], want: ['open 0', 'open 1'] },
    { what: 'blur of the clicking press closes it', steps: [['click', 0], ['wait', 300], ['hidden'], ['click', 0]], want: ['open 0', 'hide'] },
    { what: 'later click reopens', steps: [['click', 0], ['wait', 300], ['hidden'], ['wait', 400], ['click', 0]], want: ['open 0', 'open 0'] },
    { what: 'late blur of a replaced menu ignored', steps: [['click', 0], ['wait', 300], ['click', 1], ['wait', 50], ['hidden'], ['click', 1]], want: ['open 0', 'open 1', 'hide'] },
  ];
  for (const c of cases) {
    const { page, bridge } = await openBar([folder('Un', [link('https://a.fr/')]), folder('Deux')], {
      open_fav_menu: { value: null }, hide_fav_menu: { value: null },
    }, { clock: new Date('2026-12-27T10:00:00Z') });
    await page.waitForSelector('#favlist .favchip.folder');
    for (const [kind, arg] of c.steps) {
      if (kind === 'click') await page.click(`#favlist .favchip:nth-child(${arg + 1})`);
      if (kind === 'wait') await page.clock.runFor(arg);
      if (kind === 'hidden') await bridge.emit('fav-menu-hidden', null, 'chrome-0');
    }
    const seen = (await bridge.calls()).filter((x) => /fav_menu/.test(x.name))
      .map((x) => (x.name === 'open_fav_menu' ? 'open ' + x.args.index : 'hide'));
    assert.deepEqual(seen, c.want, c.what);
    await page.close();
  }
});

test('context menu: a folder with one child asks once, then goes with one save', async () => {
  const tree = [folder('Lire <b>', [link('https://a.fr/')]), link('https://b.fr/', 'B')];
  const { page, bridge, errors } = await openBar(tree, { open_manager: { value: null } });
  await page.waitForSelector('#favlist .favchip.folder');
  await page.click('#favlist .favchip.folder', { button: 'right' });
  const rows = () => page.$$eval('.cmenu .cmrow', (els) => els.map((e) => e.textContent));
  assert.deepEqual(await rows(), ['Supprimer le dossier « Lire <b> »', 'Organiser les favoris…']);
  await page.click('.cmenu .cmrow.danger');
  assert.deepEqual(await rows(), ['Confirmer (1 élément supprimé)', 'Organiser les favoris…']);
  assert.deepEqual(await saves(bridge), []);
  await page.click('.cmenu .cmrow.danger');
  await settle(page);
  assert.deepEqual(await saves(bridge), [[link('https://b.fr/', 'B')]]);
  assert.equal(await page.$('.cmenu'), null);

  await page.click('#favlist .favchip', { button: 'right' });
  assert.deepEqual(await rows(), ['Supprimer ce favori', 'Organiser les favoris…']);
  await page.keyboard.press('Escape');
  assert.equal(await page.$('.cmenu'), null);
  await page.click('#favorites', { button: 'right', position: { x: 600, y: 10 } });
  assert.deepEqual(await rows(), ['Organiser les favoris…']);
  await page.click('.cmenu .cmrow');
  assert.equal((await bridge.calls('open_manager')).length, 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test('reordering by drag and drop', async () => {
  const tree = [link('https://a.fr/', 'A'), link('https://b.fr/', 'B'), link('https://c.fr/', 'C')];
  const cases = [
    { from: 0, to: 2, want: ['B', 'C', 'A'] },
    { from: 2, to: 0, want: ['C', 'A', 'B'] },
    { from: 1, to: 1, want: null },
  ];
  for (const c of cases) {
    const { page, bridge } = await openBar(tree);
    await page.waitForSelector('#favlist .favchip');
    await page.dragAndDrop(`#favlist .favchip:nth-child(${c.from + 1})`, `#favlist .favchip:nth-child(${c.to + 1})`);
    await settle(page);
    const saved = await saves(bridge);
    if (c.want === null) assert.deepEqual(saved, [], 'a drop on itself writes nothing');
    else assert.deepEqual(saved.map((t) => t.map((n) => n.title)), [c.want]);
    assert.deepEqual(await chips(page), c.want ?? ['A', 'B', 'C']);
    await page.close();
  }
});

test('a tree that did not load is never saved over', async () => {
  // Built as text: the engine's own serialiser cannot write a tree this deep.
  const deepText = '[{"type":"folder","name":"f","children":'.repeat(10000) + '[]' + '}]'.repeat(10000);
  for (const stored of ['{"not":"a list"}', 'pas du JSON', deepText]) {
    const { page, bridge } = await openBar(stored, { open_fav_picker: { error: 'absente' } });
    await bridge.emit('url-changed', { id: 0, url: PAGE }, 'chrome-0');
    await page.click('#star');
    await settle(page);
    assert.deepEqual(await saves(bridge), [], stored.slice(0, 20));
    await page.close();
  }
});

test('another page\'s change reloads the bar and the star', async () => {
  const { page, bridge } = await openBar([]);
  await bridge.emit('url-changed', { id: 0, url: PAGE }, 'chrome-0');
  await bridge.reply('load_favorites', { value: JSON.stringify([link(PAGE, 'P')]) });
  await bridge.emit('favorites-updated', null);
  await settle(page);
  assert.deepEqual(await chips(page), ['P']);
  assert.equal(await page.$eval('#star', (e) => e.textContent), '★');
  await page.close();
});

test('the bar scrolls sideways by the wheel and the arrows, which show only where there is more', async () => {
  const many = Array.from({ length: 80 }, (_, i) => (i % 10 === 0 ? folder(`Dossier ${i}`) : link(`https://s${i}.fr/`, `Lien ${i}`)));
  const { page, errors } = await openBar(many);
  await page.waitForSelector('#favlist .favchip');
  const state = () => page.evaluate(() => {
    const l = document.getElementById('favlist');
    return { left: Math.round(l.scrollLeft), max: l.scrollWidth - l.clientWidth,
      prev: getComputedStyle(document.getElementById('favprev')).display !== 'none',
      next: getComputedStyle(document.getElementById('favnext')).display !== 'none' };
  });
  const settled = async () => {
    // Smooth scrolls end; the arrows follow on the scroll event.
    await page.evaluate(async () => {
      const l = document.getElementById('favlist');
      for (let at = NaN; at !== l.scrollLeft;) {
        at = l.scrollLeft;
        await new Promise((r) => setTimeout(r, 150));
      }
    });
    return state();
  };
  let s = await state();
  assert.ok(s.max > 400, `the bar overflows (${s.max})`);
  assert.deepEqual([s.left, s.prev, s.next], [0, false, true]);

  const box = await page.locator('#favlist').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, 120);
  s = await settled();
  assert.deepEqual([s.left, s.prev, s.next], [120, true, true], 'a vertical wheel turn scrolls sideways');

  await page.click('#favnext');
  s = await settled();
  assert.equal(s.left, 280);
  await page.click('#favprev');
  s = await settled();
  assert.equal(s.left, 120);

  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, 100000);
  s = await settled();
  assert.deepEqual([s.left, s.prev, s.next], [s.max, true, false], 'at the end, no arrow onwards');

  // A bar that fits shows no arrow, also after a resize that made it fit.
  await page.setViewportSize({ width: 8000, height: 720 });
  s = await settled();
  assert.deepEqual([s.max, s.prev, s.next], [0, false, false]);
  assert.deepEqual(errors, []);
  await page.close();
});
