// The navigation-menu popup: its rows, icons, size, and how it goes away.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openOwnPage } from './lib/serve.mjs';

const suite = pageSuite();
const START = new Date('2026-12-21T10:00:00Z');
const REPLIES = {
  get_nav_menu_data: { value: '{}' }, resize_nav_menu: { value: null },
  hide_nav_menu: { value: null }, nav_menu_go: { value: null },
};

function openMenu({ data = '{}', replies = {}, ...rest } = {}) {
  return openOwnPage(suite.browser, suite.server, 'navmenu.html', {
    label: 'navmenu', clock: START,
    globals: { __QOVI_THEME: { preset: 'violet', accent: null } },
    replies: { ...REPLIES, get_nav_menu_data: { value: data }, ...replies },
    ...rest,
  });
}

// Reuses the popup as the host does and waits for the page to fit the new rows.
async function reopen(page, bridge, data) {
  await bridge.reply('get_nav_menu_data', { value: data });
  const before = (await bridge.calls('resize_nav_menu')).length;
  await bridge.emit('nav-menu-open', null);
  await page.waitForFunction((n) => window.__fake.calls
    .filter((c) => c.name === 'resize_nav_menu').length > n, before);
}

function panelRows(page) {
  return page.$$eval('#panel > *', (nodes) => nodes.map((n) => {
    if (n.classList.contains('row')) {
      const label = n.querySelector('.label').textContent;
      return n.classList.contains('current') ? ['current', label, n.querySelector('.dot')?.textContent]
        : ['row', label, n.title];
    }
    return [n.className, n.textContent];
  }));
}

const item = (idx, url, title, zone) => ({
  idx, url, title, forward: zone === 'forward', current: zone === 'current',
});

test('the menu lists forward, current and back entries under their headers', async () => {
  const { page, bridge, errors } = await openMenu();
  const empty = [['empty', '(aucune page)']];
  const cases = [
    ['newest first with both sections', {
      items: [item(3, 'https://d.fr/4', 'Quatre', 'forward'), item(2, 'https://c.fr/3', 'Trois', 'forward'),
        item(1, 'https://b.fr/2', 'Deux', 'current'), item(0, 'https://a.fr/1', 'Un', 'back')],
    }, [['head', 'Pages suivantes'], ['row', 'Quatre', 'https://d.fr/4'], ['row', 'Trois', 'https://c.fr/3'],
      ['current', 'Deux', '●'], ['head', 'Pages précédentes'], ['row', 'Un', 'https://a.fr/1']]],
    ['current entry only', { items: [item(0, 'https://a.fr/', 'Accueil', 'current')] },
      [['current', 'Accueil', '●']]],
    ['empty title shows the host without www', {
      items: [item(1, 'https://www.exemple.fr/a/b?c', '', 'current'), item(0, 'pas une adresse', '', 'back')],
    }, [['current', 'exemple.fr', '●'], ['head', 'Pages précédentes'],
      ['row', 'pas une adresse', 'pas une adresse']]],
    ['empty list', { items: [] }, empty],
    ['items not a list', { items: { 0: item(0, 'https://a.fr/', 'A', 'current') } }, empty],
    ['no items key', {}, empty],
  ];
  for (const [name, data, want] of cases) {
    await reopen(page, bridge, JSON.stringify(data));
    assert.deepEqual(await panelRows(page), want, name);
  }
  for (const text of ['pas du JSON', '[', '42', 'null', '"{}"']) {
    await reopen(page, bridge, JSON.stringify({ items: [item(0, 'https://a.fr/', 'A', 'current')] }));
    await reopen(page, bridge, text);
    assert.deepEqual(await panelRows(page), empty, text);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('a failed read shows the empty list; a reuse reads the new data', async () => {
  const { page, bridge } = await openMenu({ replies: { get_nav_menu_data: { error: 'hors service' } } });
  await page.waitForSelector('#panel .empty');
  assert.deepEqual(await panelRows(page), [['empty', '(aucune page)']]);
  await reopen(page, bridge, JSON.stringify({ items: [item(4, 'https://a.fr/', 'Après', 'current')] }));
  assert.deepEqual(await panelRows(page), [['current', 'Après', '●']]);
  assert.equal((await bridge.calls('get_nav_menu_data')).length, 2);
  await page.close();
});

test('titles and addresses from pages are shown as text', async () => {
  const hostile = '<img src=x onerror="window.__pwned=1"><b>gras</b>';
  const { page, bridge } = await openMenu();
  await reopen(page, bridge, JSON.stringify({
    private: false,
    items: [item(1, 'https://a.fr/', hostile, 'current'),
      item(0, 'javascript:window.__pwned=2', hostile, 'back')],
  }));
  const labels = await page.$$eval('#panel .label', (n) => n.map((x) => x.textContent));
  assert.deepEqual(labels, [hostile, hostile]);
  assert.equal(await page.locator('#panel .label *').count(), 0);
  await page.locator('.row:not(.current)').click();
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await page.locator('.row:not(.current)').getAttribute('title'), 'javascript:window.__pwned=2');
  // No icon request for an address that is not http(s).
  assert.equal(await page.locator('.row:not(.current) img').count(), 0);
  await page.close();
});

test('a click on a row goes to its entry; the current row does nothing', async () => {
  const { page, bridge } = await openMenu();
  await reopen(page, bridge, JSON.stringify({
    items: [item(3, 'https://d.fr/', 'D', 'forward'), item(2, 'https://c.fr/', 'C', 'forward'),
      item(1, 'https://b.fr/', 'B', 'current'), item(0, 'https://a.fr/', 'A', 'back')],
  }));
  await page.locator('.row', { hasText: 'B' }).click();
  assert.deepEqual(await bridge.calls('nav_menu_go'), []);
  await page.locator('.row', { hasText: 'A' }).click();
  await page.locator('.row', { hasText: 'D' }).click();
  assert.deepEqual((await bridge.calls('nav_menu_go')).map((c) => c.args), [{ idx: 0 }, { idx: 3 }]);
  await page.close();
});

// Every image address the page sets, favicons included (the browser reports no favicon
// request to the test).
function recordImageSources(page) {
  return page.evaluate(() => {
    window.__srcs = [];
    const own = Object.getOwnPropertyDescriptor(HTMLImageElement.prototype, 'src');
    Object.defineProperty(HTMLImageElement.prototype, 'src', {
      configurable: true,
      get() { return own.get.call(this); },
      set(v) { window.__srcs.push(String(v)); own.set.call(this, v); },
    });
  });
}

test('icons: the site favicon, a letter tile when it fails, none fetched for a private window', async () => {
  const { page, bridge } = await openMenu();
  await recordImageSources(page);
  const asked = () => page.evaluate(() => window.__srcs.splice(0));
  const items = [item(1, 'https://www.example.org:8080/a', '', 'current'),
    item(0, 'about:blank', 'Vide', 'back')];
  await reopen(page, bridge, JSON.stringify({ private: false, items }));
  assert.deepEqual(await asked(), ['https://www.example.org:8080/favicon.ico']);
  // Favicons cannot load here, so the image turns into the tile.
  await page.waitForFunction(() => document.querySelectorAll('.icon.tile').length === 2);
  let h = 0;
  for (const ch of 'example.org') h = (h * 31 + ch.charCodeAt(0)) % 360;
  const colour = await page.evaluate((hue) => {
    const probe = document.createElement('span');
    probe.style.background = `hsl(${hue} 45% 45%)`;
    document.body.append(probe);
    const c = getComputedStyle(probe).backgroundColor;
    probe.remove();
    return c;
  }, h);
  const tiles = await page.$$eval('.icon',
    (n) => n.map((x) => [x.textContent, getComputedStyle(x).backgroundColor]));
  assert.deepEqual(tiles[0], ['E', colour]);
  assert.equal(tiles[1][0], '?');

  // The menu of a private window, or data that does not say, fetches no icon at all.
  for (const flag of [true, undefined, 'false', 0]) {
    const data = { private: flag, items: [item(0, 'https://secret.example/', 'S', 'current')] };
    await reopen(page, bridge, JSON.stringify(data));
    assert.equal(await page.locator('.icon.tile').textContent(), 'S', String(flag));
    assert.deepEqual(await asked(), [], String(flag));
  }
  await page.close();
});

test('the window fits its rows, up to 70 % of the available screen height', async () => {
  const { page, bridge } = await openMenu();
  const lastHeight = async () => (await bridge.calls('resize_nav_menu')).at(-1).args.height;
  const setScreen = (h) => page.evaluate((v) =>
    Object.defineProperty(Screen.prototype, 'availHeight', { configurable: true, get: () => v }), h);
  const many = {
    items: Array.from({ length: 80 },
      (_, i) => item(79 - i, `https://s${i}.fr/`, `Page ${i}`, i === 0 ? 'current' : 'back')),
  };

  await setScreen(1000);
  await reopen(page, bridge, JSON.stringify({ items: [item(0, 'https://a.fr/', 'A', 'current')] }));
  const short = await page.evaluate(() => document.getElementById('panel').scrollHeight + 2);
  assert.equal(await lastHeight(), short);
  assert.ok(short > 20 && short < 60, String(short));

  for (const [screen, want] of [[1000, 700], [555, 388], [0, 560]]) {
    await setScreen(screen);
    await reopen(page, bridge, JSON.stringify(many));
    assert.equal(await lastHeight(), want, `screen ${screen}`);
  }
  // At the size asked for, the list scrolls inside the panel.
  await page.setViewportSize({ width: 340, height: 388 });
  const scroll = await page.evaluate(() => {
    const panel = document.getElementById('panel');
    panel.scrollTop = 10000;
    return { panel: panel.scrollTop > 0, page: document.scrollingElement.scrollTop };
  });
  assert.deepEqual(scroll, { panel: true, page: 0 });
  // A shorter list shrinks the window again.
  await reopen(page, bridge, JSON.stringify({ items: [item(0, 'https://a.fr/', 'A', 'current')] }));
  assert.equal(await lastHeight(), short);
  await page.close();
});

test('focus loss hides the menu only once armed; Escape hides it at any time', async () => {
  const blur = (page) => page.evaluate(() => window.dispatchEvent(new Event('blur')));
  const first = await openMenu();
  await first.page.clock.runFor(249);
  await blur(first.page);
  assert.deepEqual(await first.bridge.calls('hide_nav_menu'), [], 'blur in the first 250 ms');
  await first.page.clock.runFor(1);
  await blur(first.page);
  assert.equal((await first.bridge.calls('hide_nav_menu')).length, 1, 'blur after 250 ms');
  await first.page.close();

  const reused = await openMenu();
  await reopen(reused.page, reused.bridge, '{}');
  await blur(reused.page);
  assert.equal((await reused.bridge.calls('hide_nav_menu')).length, 1, 'blur right after nav-menu-open');
  await reused.page.close();

  const early = await openMenu();
  await early.page.keyboard.press('Escape');
  assert.equal((await early.bridge.calls('hide_nav_menu')).length, 1, 'Escape at once');
  await early.page.keyboard.press('a');
  assert.equal((await early.bridge.calls('hide_nav_menu')).length, 1, 'other keys');
  await early.page.close();
});

test('the menu works without its commands answering', async () => {
  const { page, errors } = await openMenu({
    data: JSON.stringify({
      items: [item(1, 'https://b.fr/', 'B', 'current'), item(0, 'https://a.fr/', 'A', 'back')],
    }),
    replies: Object.fromEntries(['resize_nav_menu', 'nav_menu_go', 'hide_nav_menu']
      .map((name) => [name, { error: 'refusé' }])),
    refuseListen: true,
  });
  await page.waitForSelector('.row.current');
  await page.locator('.row', { hasText: 'A' }).click();
  await page.keyboard.press('Escape');
  assert.deepEqual(errors, []);
  await page.close();
});
