// Chrome page: address normalisation, the inferred back/forward list, the history menu,
// long presses and zoom.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openChrome } from './lib/serve.mjs';

const HOME = 'https://duckduckgo.com/';
const SEARCH = 'https://duckduckgo.com/?q=';
let shared;
const suite = pageSuite(async ({ browser, server }) => {
  shared = await openChrome(browser, server);
});

test('typed text becomes an address or a search', async () => {
  const cases = [
    ['dotted name with spaces around', '  example.com  ', 'https://example.com'],
    ['scheme in capitals kept as typed', 'HTTP://X', 'HTTP://X'],
    ['https kept', 'https://a.b/c?d=1', 'https://a.b/c?d=1'],
    ['name with a port is searched', 'localhost:8080', SEARCH + 'localhost%3A8080'],
    ['single word is searched', 'météo', SEARCH + 'm%C3%A9t%C3%A9o'],
    ['words are searched', 'chat noir', SEARCH + 'chat%20noir'],
    ['empty gives the start page', '', HOME],
    ['blank gives the start page', '   ', HOME],
    ['missing gives the start page', null, HOME],
    ['dotted name with a path', 'fr.wikipedia.org/wiki/Chat noir', 'https://fr.wikipedia.org/wiki/Chat noir'],
    ['IPv4 literal', '192.168.1.10', 'https://192.168.1.10'],
    ['trailing dot is searched', 'example.', SEARCH + 'example.'],
    ['other scheme is searched', 'ftp://x.org', SEARCH + 'ftp%3A%2F%2Fx.org'],
    ['non-ASCII name is searched', 'café.fr', SEARCH + 'caf%C3%A9.fr'],
  ];
  for (const [name, input, want] of cases) {
    assert.equal(await shared.page.evaluate((t) => normalizeUrl(t), input), want, name);
  }
});

test('the back/forward list follows the addresses a tab loads', async () => {
  // Each case: the list before, the loaded address, the list after.
  const nav = (stack, idx, pending = null) => ({ stack, idx, pending });
  const cases = [
    ['first page', nav([], -1), 'a', nav(['a'], 0)],
    ['new page', nav(['a'], 0), 'b', nav(['a', 'b'], 1)],
    ['reload', nav(['a', 'b'], 1), 'b', nav(['a', 'b'], 1)],
    ['back', nav(['a', 'b', 'c'], 2), 'b', nav(['a', 'b', 'c'], 1)],
    ['forward', nav(['a', 'b', 'c'], 1), 'c', nav(['a', 'b', 'c'], 2)],
    ['new page after back drops the forward part', nav(['a', 'b', 'c'], 1), 'd', nav(['a', 'b', 'd'], 2)],
    ['pending jump arrives', nav(['a', 'b', 'c', 'd'], 3, 0), 'a', nav(['a', 'b', 'c', 'd'], 0)],
    ['pending jump overtaken by another page', nav(['a', 'b', 'c'], 2, 0), 'b', nav(['a', 'b', 'c'], 1)],
    ['an address twice back is a new entry', nav(['a', 'b', 'c'], 2), 'a', nav(['a', 'b', 'c', 'a'], 3)],
  ];
  for (const [name, before, url, want] of cases) {
    assert.deepEqual(await shared.page.evaluate(([n, u]) => { navOnUrl(n, u); return n; }, [before, url]), want, name);
  }
  const full = await shared.page.evaluate(() => {
    const n = freshNav();
    for (let i = 1; i <= 201; i += 1) navOnUrl(n, 'p' + i);
    return { length: n.stack.length, first: n.stack[0], last: n.stack.at(-1), idx: n.idx };
  });
  assert.deepEqual(full, { length: 200, first: 'p2', last: 'p201', idx: 199 }, '201st entry');
});

test('zoom steps stop at both ends', async () => {
  const cases = [
    [1, 1, 1.1], [1.1, 1, 1.25], [1.25, 1, 1.5], [3, 1, 3], [0.25, -1, 0.25], [1, -1, 0.9],
    [0.33, -1, 0.25], [1.05, 1, 1.1], [1.05, -1, 1], [2.5, 0, 1], [1.0000001, 1, 1.1],
  ];
  for (const [factor, dir, want] of cases) {
    assert.equal(await shared.page.evaluate(([f, d]) => zoomStep(f, d), [factor, dir]), want, `${factor} ${dir}`);
  }
  const labels = await shared.page.evaluate(() => [0.25, 0.33, 0.67, 1, 1.1, 3].map(zoomLabel));
  assert.deepEqual(labels, ['25%', '33%', '67%', '100%', '110%', '300%']);
});

test('zoom buttons, the label and zoom-step from a tab', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server);
  const label = page.locator('#zoomlvl');
  await page.click('#zoomin');
  await page.click('#zoomin');
  assert.equal(await label.textContent(), '125%');
  assert.equal(await label.evaluate((n) => n.classList.contains('changed')), true);
  assert.deepEqual((await bridge.calls('tab_zoom')).map((c) => c.args),
    [{ win: 0, id: 0, factor: 1.1 }, { win: 0, id: 0, factor: 1.25 }]);

  await bridge.emit('zoom-step', { id: 0, dir: 5 }, 'chrome-0');
  assert.equal(await label.textContent(), '150%', 'a big step is one step');
  await bridge.emit('zoom-step', { id: 0, dir: -3 }, 'chrome-0');
  assert.equal(await label.textContent(), '125%');
  await bridge.emit('zoom-step', { id: 7, dir: 1 }, 'chrome-0');
  assert.equal(await label.textContent(), '125%', 'unknown tab');

  // A new page may lose the engine's zoom, so it is sent again.
  await bridge.clearCalls();
  await bridge.emit('url-changed', { id: 0, url: 'https://example.com/' }, 'chrome-0');
  assert.deepEqual((await bridge.calls('tab_zoom')).map((c) => c.args.factor), [1.25]);

  await label.click();
  assert.equal(await label.textContent(), '100%');
  assert.equal(await label.evaluate((n) => n.classList.contains('changed')), false);

  // Another tab has its own factor.
  await page.click('#tabadd');
  assert.equal(await label.textContent(), '100%');
  await page.click('#zoomout');
  assert.equal(await label.textContent(), '90%');
  await page.locator('.tab').first().click();
  assert.equal(await label.textContent(), '100%');
  await page.close();
});

test('long press on back opens the history menu, on reload repairs; the click is swallowed', async () => {
  const { page, bridge, errors } = await openChrome(suite.browser, suite.server, { clock: new Date('2026-03-14T10:00:00Z') });
  for (const url of ['https://a.example/', 'https://www.b.example/deep/path', 'https://c.example/']) {
    await bridge.emit('url-changed', { id: 0, url }, 'chrome-0');
  }
  await bridge.emit('title-changed', { id: 0, title: 'Page C' }, 'chrome-0');
  await bridge.emit('url-changed', { id: 0, url: 'https://www.b.example/deep/path' }, 'chrome-0');

  const press = async (selector, ms) => {
    const box = await page.locator(selector).boundingBox();
    await page.mouse.move(box.x + 5, box.y + 5);
    await page.mouse.down();
    await page.clock.runFor(ms);
    await page.mouse.up();
    return box;
  };
  await bridge.clearCalls();
  const box = await press('#back', 460);
  assert.deepEqual(await bridge.calls('tab_back'), [], 'click swallowed');
  const [menu] = await bridge.calls('open_nav_menu');
  assert.equal(menu.args.x, Math.round(box.x));
  assert.equal(menu.args.y, Math.round(box.y + box.height + 2));
  assert.deepEqual(JSON.parse(menu.args.data), { private: false, items: [
    { idx: 2, url: 'https://c.example/', forward: true, current: false, title: 'c.example' },
    { idx: 1, url: 'https://www.b.example/deep/path', forward: false, current: true, title: 'Page C' },
    { idx: 0, url: 'https://a.example/', forward: false, current: false, title: 'a.example' },
  ] });

  await bridge.clearCalls();
  await press('#back', 300);
  assert.equal((await bridge.calls('tab_back')).length, 1, 'a short press is a click');
  assert.deepEqual(await bridge.calls('open_nav_menu'), []);

  await bridge.clearCalls();
  await press('#reload', 500);
  assert.deepEqual((await bridge.calls()).map((c) => c.name), ['tab_repair']);
  assert.equal(await page.locator('#toast').textContent(),
    'Réparation : service workers et caches du site vidés, rechargement…');

  // nav-go: a jump to the oldest entry, then its arrival.
  await bridge.clearCalls();
  await bridge.emit('nav-go', { idx: '0' }, 'chrome-0');
  await bridge.emit('nav-go', { idx: 9 }, 'chrome-0');
  await bridge.emit('nav-go', { idx: 'x' }, 'chrome-0');
  assert.deepEqual((await bridge.calls('tab_navigate')).map((c) => c.args),
    [{ win: 0, id: 0, url: 'https://a.example/' }]);
  await bridge.emit('url-changed', { id: 0, url: 'https://a.example/' }, 'chrome-0');
  assert.deepEqual(await page.evaluate(() => tabs[0].nav),
    { stack: ['https://a.example/', 'https://www.b.example/deep/path', 'https://c.example/'], idx: 0, pending: null });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a tab without history opens no menu', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server);
  await page.evaluate(() => openNavMenu(document.getElementById('back')));
  assert.deepEqual(await bridge.calls('open_nav_menu'), []);
  await page.close();
});
