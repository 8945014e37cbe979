// The folder menu and the add-favourite popups on the fake bridge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openOwnPage } from './lib/serve.mjs';

const suite = pageSuite();
const NOW = new Date('2026-12-27T10:00:00Z');
const link = (url, title = '') => ({ type: 'link', url, title });
const folder = (name, children = []) => ({ type: 'folder', name, children });

async function openPopup(file, label, tree, replies = {}) {
  const opened = await openOwnPage(suite.browser, suite.server, file, {
    label, clock: NOW,
    globals: { __QOVI_THEME: { preset: 'violet', accent: null } },
    replies: {
      load_favorites: { value: typeof tree === 'string' ? tree : JSON.stringify(tree) },
      save_favorites: { value: null },
      ...replies,
    },
  });
  await opened.page.clock.runFor(10);
  return opened;
}

const rowTexts = (page, sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent));
// A row's label, without its icon's letter tile.
const menuRows = (page) => page.$$eval('#panel > *', (els) => els.map((e) => {
  const label = e.querySelector('.label');
  return label ? label.textContent + (e.querySelector('.more:last-child')?.textContent ?? '') : e.textContent;
}));

test('folder menu: enters, goes back, navigates and hides when its folder is gone', async () => {
  const tree = [link('https://a.fr/'), folder('Travail', [
    folder('Sous <i>', [link('https://deep.fr/', 'Profond')]), link('https://b.fr/x', ''), { url: 'https://old.fr/', title: 'Ancien' },
  ])];
  const { page, bridge, errors } = await openPopup('favmenu.html', 'favmenu', tree, {
    get_fav_menu_index: { value: 1 }, resize_fav_menu: { value: null },
    fav_menu_navigate: { value: null }, hide_fav_menu: { value: null },
  });
  assert.deepEqual(await menuRows(page), ['Sous <i>›', 'b.fr', 'Ancien']);
  await page.click('#panel .row');
  assert.deepEqual(await menuRows(page), ['SOUS <I>', '', 'Profond']);
  await page.click('#panel .row:not(.back)');
  await page.clock.runFor(10);
  assert.deepEqual((await bridge.calls('fav_menu_navigate')).map((c) => c.args.url), ['https://deep.fr/']);
  await page.click('#panel .row.back');
  assert.deepEqual(await menuRows(page), ['Sous <i>›', 'b.fr', 'Ancien']);

  // Reused for an entry that is a link, or for a folder that is empty.
  await bridge.reply('load_favorites', { value: JSON.stringify([link('https://a.fr/'), folder('Vide')]) });
  await bridge.emit('fav-menu-open', 1);
  await page.clock.runFor(10);
  assert.deepEqual(await menuRows(page), ['(vide)']);
  await bridge.emit('fav-menu-open', 0);
  await page.clock.runFor(10);
  assert.equal((await bridge.calls('hide_fav_menu')).length, 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test('folder menu height: the content, capped at 70 % of the screen', async () => {
  const many = Array.from({ length: 40 }, (_, i) => link(`https://s${i}.fr/`, 'Lien ' + i));
  for (const [children, capped] of [[many, true], [many.slice(0, 2), false]]) {
    const { page, bridge } = await openPopup('favmenu.html', 'favmenu', [folder('F', children)], {
      get_fav_menu_index: { value: 0 }, resize_fav_menu: { value: null },
    });
    const [{ args }] = (await bridge.calls('resize_fav_menu')).slice(-1);
    const { avail, content } = await page.evaluate(() => ({
      avail: screen.availHeight, content: document.getElementById('panel').scrollHeight,
    }));
    if (capped) assert.equal(args.height, Math.floor(0.7 * avail));
    else assert.ok(Math.abs(args.height - (content + 2)) <= 1, `${args.height} for ${content}`);
    await page.close();
  }
});

const CTX = JSON.stringify({ win: 0, url: 'https://page.fr/', title: 'La page' });

function openPicker(tree, replies = {}) {
  return openPopup('favpicker.html', 'favpicker', tree, {
    get_fav_picker_ctx: { value: CTX }, hide_fav_picker: { value: null }, ...replies,
  });
}

async function saved(bridge) {
  return (await bridge.calls('save_favorites')).map((c) => JSON.parse(c.args.data));
}

test('picker: a click enters after 260 ms, a double-click renames instead', async () => {
  const tree = [folder('Un', [folder('Deux')]), link('https://x.fr/')];
  const { page, bridge, errors } = await openPicker(tree);
  assert.equal(await page.$eval('#name', (e) => e.value), 'La page');
  assert.equal(await page.$eval('#where', (e) => e.textContent), 'Dans : Barre de favoris');
  assert.deepEqual(await rowTexts(page, '#folders > *'), ['Un', '＋ Nouveau dossier']);
  await page.click('#folders .row');
  await page.clock.runFor(200);
  assert.equal(await page.$eval('#where', (e) => e.textContent), 'Dans : Barre de favoris');
  await page.clock.runFor(100);
  assert.equal(await page.$eval('#where', (e) => e.textContent), 'Dans : Un');
  assert.deepEqual(await rowTexts(page, '#folders > *'), ['‹ Retour', 'Deux', '＋ Nouveau dossier']);

  await page.dblclick('#folders .row:nth-child(2)');
  await page.clock.runFor(400);
  assert.equal(await page.$eval('#where', (e) => e.textContent), 'Dans : Un', 'not entered');
  await page.fill('#folders input', '  Trois ');
  await page.keyboard.press('Enter');
  await page.clock.runFor(10);
  assert.deepEqual(await saved(bridge), [[folder('Un', [folder('Trois')]), link('https://x.fr/')]]);
  assert.deepEqual((await bridge.emitted()).map((e) => e.event), ['favorites-updated']);

  await page.click('#add');
  await page.clock.runFor(10);
  assert.deepEqual((await saved(bridge))[1],
    [folder('Un', [folder('Trois'), link('https://page.fr/', 'La page')]), link('https://x.fr/')]);
  assert.equal((await bridge.calls('hide_fav_picker')).length, 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test('picker: new folders, titles, twice the same page, a failed save', async () => {
  const { page, bridge } = await openPicker([{ url: 'https://old.fr/', title: 'Ancien' }]);
  assert.deepEqual(await rowTexts(page, '#folders > *'), ['(aucun dossier)', '＋ Nouveau dossier']);
  await page.click('#folders .row');
  await page.keyboard.press('Escape');
  assert.deepEqual(await saved(bridge), [], 'Escape creates nothing');
  await page.click('#folders .row');
  await page.fill('#folders input', 'Neuf');
  await page.keyboard.press('Enter');
  await page.clock.runFor(10);
  assert.equal(await page.$eval('#where', (e) => e.textContent), 'Dans : Neuf');
  await page.fill('#name', '   ');
  await page.press('#name', 'Enter');
  await page.clock.runFor(10);
  await page.click('#add');
  await page.clock.runFor(10);
  const last = (await saved(bridge)).pop();
  assert.deepEqual(last, [link('https://old.fr/', 'Ancien'),
    folder('Neuf', [link('https://page.fr/', 'La page'), link('https://page.fr/', 'La page')])]);

  await bridge.reply('save_favorites', { error: 'disque plein' });
  await bridge.clearCalls();
  await page.click('#add');
  await page.clock.runFor(10);
  assert.equal((await bridge.calls('hide_fav_picker')).length, 0, 'stays open');
  assert.equal((await bridge.emitted()).filter((e) => e.event === 'favorites-updated').length, 3);
  await page.close();
});

test('picker without a pending page adds nothing', async () => {
  const { page, bridge } = await openPicker([], { get_fav_picker_ctx: { error: 'aucun favori en attente' } });
  assert.equal(await page.$eval('#name', (e) => e.value), '');
  await page.click('#add');
  await page.clock.runFor(10);
  assert.deepEqual(await saved(bridge), []);
  await page.close();
});
