// Chrome page: the tab life cycle, the strip, addressed events and navigation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openChrome } from './lib/serve.mjs';

const HOME = 'https://duckduckgo.com/';
const suite = pageSuite();


const model = (page) => page.evaluate(() => ({
  ids: tabs.map((t) => t.id), active, activeId: tabs[active].id, address: document.getElementById('address').value,
  strip: [...document.querySelectorAll('#tablist .tab')].map((el) => ({
    label: el.querySelector('.tab-label').textContent, active: el.classList.contains('active'),
  })),
}));

test('closing the only tab recycles it on the start page', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server);
  await bridge.emit('url-changed', { id: 0, url: 'https://example.com/a' }, 'chrome-0');
  await page.click('#zoomin');
  await bridge.clearCalls();
  await page.click('.tab-close');
  const m = await model(page);
  assert.deepEqual(m.ids, [0]);
  assert.equal(m.address, HOME);
  assert.deepEqual(m.strip, [{ label: 'Nouvel onglet', active: true }]);
  assert.equal(await page.locator('#zoomlvl').textContent(), '100%');
  assert.deepEqual(await page.evaluate(() => tabs[0].nav), { stack: [], idx: -1, pending: null });
  const calls = (await bridge.calls()).filter((c) => c.name.startsWith('tab_'));
  assert.deepEqual(calls.map((c) => [c.name, c.args]), [
    ['tab_zoom', { win: 0, id: 0, factor: 1 }],
    ['tab_navigate', { win: 0, id: 0, url: HOME }],
  ]);
  await page.close();
});

test('new tabs, switching and closing the active last of three', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, { win: 3, replies: {} });
  await page.click('#tabadd');
  await page.click('#tabadd');
  let m = await model(page);
  assert.deepEqual(m.ids, [0, 1, 2]);
  assert.equal(m.activeId, 2);
  assert.deepEqual((await bridge.calls('tab_create')).map((c) => c.args),
    [{ win: 3, id: 1, url: HOME }, { win: 3, id: 2, url: HOME }]);

  await bridge.clearCalls();
  await page.locator('.tab-close').nth(2).click();
  m = await model(page);
  assert.deepEqual(m.ids, [0, 1]);
  assert.equal(m.activeId, 1, 'the new last tab');
  assert.deepEqual((await bridge.calls()).filter((c) => c.name.startsWith('tab_')).map((c) => [c.name, c.args]),
    [['tab_close', { win: 3, id: 2 }], ['tab_activate', { win: 3, id: 1 }]]);

  // Closing a tab before the active one keeps the same tab active.
  await page.click('#tabadd');
  await page.locator('.tab-close').first().click();
  m = await model(page);
  assert.deepEqual(m.ids, [1, 3]);
  assert.equal(m.activeId, 3);
  // Ids are never reused.
  await page.click('#tabadd');
  assert.deepEqual((await model(page)).ids, [1, 3, 4]);
  await page.close();
});

// The host makes a tab as a task, so a switch or a close made before it is done reaches the host
// first, and the new tab's own showing would come after it.
test('a switch or a close made while a tab is being made is sent again once it exists', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, { replies: { tab_create: { held: true, value: null } } });
  await page.click('#tabadd');
  await page.locator('.tab').first().click();
  await bridge.clearCalls();
  await bridge.release('tab_create');
  const tabCalls = async () => (await bridge.calls()).filter((c) => c.name.startsWith('tab_')).map((c) => [c.name, c.args]);
  assert.deepEqual(await tabCalls(), [['tab_activate', { win: 0, id: 0 }]]);

  await page.click('#tabadd');
  await page.locator('.tab-close').nth(2).click();
  await bridge.clearCalls();
  await bridge.release('tab_create');
  assert.deepEqual(await tabCalls(), [['tab_close', { win: 0, id: 2 }]]);

  // Left alone, the new tab is what the host shows: nothing more is sent.
  await page.click('#tabadd');
  await bridge.clearCalls();
  await bridge.release('tab_create');
  assert.deepEqual(await tabCalls(), []);
  await page.close();
});

test('dragging tabs reorders the strip and keeps the active tab', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server);
  await page.click('#tabadd');
  await page.click('#tabadd');
  await page.locator('.tab').nth(1).click();
  await bridge.emit('title-changed', { id: 1, title: 'Un' }, 'chrome-0');
  await page.evaluate(() => [...tablistEl.children].forEach((el, i) => { el.__mark = 'm' + i; }));
  await page.locator('.tab').nth(1).dragTo(page.locator('.tab').nth(2));
  let m = await model(page);
  assert.deepEqual(m.ids, [0, 2, 1]);
  assert.equal(m.activeId, 1);
  assert.deepEqual(m.strip.map((s) => s.active), [false, false, true]);
  // Reconciled, not rebuilt: the same elements, moved.
  assert.deepEqual(await page.evaluate(() => [...tablistEl.children].map((el) => el.__mark)), ['m0', 'm2', 'm1']);

  await page.locator('.tab').nth(0).dragTo(page.locator('.tab').nth(2));
  m = await model(page);
  assert.deepEqual(m.ids, [2, 1, 0]);
  assert.equal(m.activeId, 1);
  await page.evaluate(() => moveTab(1, 1));
  await page.evaluate(() => moveTab(5, 0));
  assert.deepEqual((await model(page)).ids, [2, 1, 0]);
  await page.close();
});

test('a tab opened by a page gets the active origin as referrer, unless kids mode blocks it', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, {
    replies: { kid_check: [{ value: null }, { value: null }, { value: 'Adulte' }] },
  });
  await bridge.emit('url-changed', { id: 0, url: 'https://www.news.example:8443/article?id=3' }, 'chrome-0');
  await bridge.emit('open-tab', { url: 'https://other.example/x' }, 'chrome-0');
  await page.waitForFunction(() => tabs.length === 2);
  let [created] = await bridge.calls('tab_create');
  assert.deepEqual(created.args,
    { win: 0, id: 1, url: 'https://other.example/x', referer: 'https://www.news.example:8443' });
  let m = await model(page);
  assert.equal(m.activeId, 1);
  assert.equal(m.address, 'https://other.example/x');
  assert.equal(m.strip[1].label, 'other.example');

  // From a page that is not on the web: no referrer.
  await bridge.emit('url-changed', { id: 1, url: 'about:blank' }, 'chrome-0');
  await bridge.emit('open-tab', { url: 'https://third.example/' }, 'chrome-0');
  await page.waitForFunction(() => tabs.length === 3);
  created = (await bridge.calls('tab_create'))[1];
  assert.equal(created.args.referer, null);

  await bridge.emit('open-tab', { url: 'https://blocked.example/' }, 'chrome-0');
  await page.waitForFunction(() => document.getElementById('toast').textContent !== '');
  assert.equal(await page.locator('#toast').textContent(), 'Filtre enfants : site bloqué (Adulte)');
  assert.equal((await model(page)).ids.length, 3);
  await page.close();
});

test('events addressed to another chrome are ignored', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, { win: 0 });
  await bridge.emit('url-changed', { id: 0, url: 'https://second-window.example/' }, 'chrome-1');
  await bridge.emit('title-changed', { id: 0, title: 'Autre fenêtre' }, 'chrome-1');
  await bridge.emit('zoom-step', { id: 0, dir: 1 }, 'chrome-1');
  await bridge.emit('open-tab', { url: 'https://x.example/' }, 'chrome-1');
  await bridge.emit('download-started', { close: true, id: 1, name: 'a.zip', tab: 0 }, 'chrome-1');
  await bridge.emit('url-changed', { id: 0, url: 'https://broadcast.example/' }, null);
  const m = await model(page);
  assert.equal(m.address, HOME);
  assert.deepEqual(m.strip, [{ label: 'Nouvel onglet', active: true }]);
  assert.equal(await page.locator('#zoomlvl').textContent(), '100%');
  assert.equal(await page.locator('#toast').textContent(), '');
  assert.deepEqual((await bridge.calls()).filter((c) => c.name.startsWith('tab_')), []);

  await bridge.emit('url-changed', { id: 0, url: 'https://mine.example/' }, 'chrome-0');
  assert.equal((await model(page)).address, 'https://mine.example/');
  await page.close();
});

test('a hostile title is shown as text; a blank title shows the host name', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server);
  const hostile = '<img src=x onerror="window.__pwned=1"><b>gras</b>';
  await bridge.emit('url-changed', { id: 0, url: 'https://www.example.org/page' }, 'chrome-0');
  await bridge.emit('title-changed', { id: 0, title: hostile }, 'chrome-0');
  const label = page.locator('.tab-label');
  assert.equal(await label.textContent(), hostile);
  assert.equal(await label.getAttribute('title'), hostile);
  assert.equal(await page.locator('#tablist img:not(.favicon), #tablist b').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);

  await bridge.emit('title-changed', { id: 0, title: '   ' }, 'chrome-0');
  assert.equal(await label.textContent(), 'example.org');
  await bridge.emit('title-changed', { id: 42, title: 'perdu' }, 'chrome-0');
  assert.equal(await label.textContent(), 'example.org');
  await page.close();
});

test('the favicon is the host icon, else a letter tile', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server);
  await bridge.emit('url-changed', { id: 0, url: 'https://www.example.org:8080/a' }, 'chrome-0');
  // Favicons cannot load here, so the image turns into the tile.
  await page.waitForSelector('#tablist .favicon.tile');
  const tile = await page.locator('#tablist .favicon').evaluate((n) => ({
    text: n.textContent, colour: n.style.background,
  }));
  let h = 0;
  for (const ch of 'example.org') h = (h * 31 + ch.charCodeAt(0)) % 360;
  const want = await page.evaluate((hue) => {
    const probe = document.createElement('span');
    probe.style.background = `hsl(${hue} 45% 45%)`;
    return probe.style.background;
  }, h);
  assert.deepEqual(tile, { text: 'E', colour: want });
  const src = await page.evaluate(() => faviconChip('https://www.example.org:8080/a').src);
  assert.equal(src, 'https://www.example.org/favicon.ico');
  assert.equal(await page.evaluate(() => faviconChip('pas une adresse').textContent), 'P');
  assert.equal(await page.evaluate(() => faviconChip('about:blank').textContent), '?');
  await page.close();
});

test('a private window fetches no favicon of the sites it shows', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, { isPrivate: true });
  const requested = [];
  page.on('request', (r) => requested.push(r.url()));
  await bridge.emit('url-changed', { id: 0, url: 'https://prive.example/a' }, 'chrome-0');
  await page.waitForSelector('#tablist .favicon.tile');
  assert.equal(await page.evaluate(() => faviconChip('https://prive.example/').tagName), 'SPAN');
  assert.deepEqual(requested.filter((u) => u.includes('prive.example')), []);
  await page.close();
});

test('go checks kids mode first, then navigates the active tab', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, {
    replies: { kid_check: [{ value: 'Jeux d\'argent' }, { value: '' }] },
  });
  await page.fill('#address', 'casino.example');
  await page.press('#address', 'Enter');
  await page.waitForFunction(() => document.getElementById('toast').classList.contains('shown'));
  assert.equal(await page.locator('#toast').textContent(), 'Filtre enfants : site bloqué (Jeux d\'argent)');
  assert.deepEqual(await bridge.calls('tab_navigate'), []);

  await page.fill('#address', ' wiki.example/Chat ');
  await page.press('#address', 'Enter');
  await page.waitForFunction(() => tabs[0].url === 'https://wiki.example/Chat');
  assert.deepEqual((await bridge.calls('tab_navigate')).map((c) => c.args),
    [{ win: 0, id: 0, url: 'https://wiki.example/Chat' }]);
  assert.deepEqual((await bridge.calls('kid_check')).map((c) => c.args.url),
    ['https://casino.example', 'https://wiki.example/Chat']);

  // A failing check (kids mode not there) lets the navigation go.
  await bridge.reply('kid_check', { error: 'Command kid_check not found' });
  await page.evaluate(() => go('x.example'));
  assert.equal((await bridge.calls('tab_navigate')).at(-1).args.url, 'https://x.example');
  await page.close();
});

test('the address field keeps what the user types while it has the focus', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server);
  await page.click('#address');
  assert.deepEqual(await page.evaluate(() => {
    const a = document.getElementById('address');
    return [a.selectionStart, a.selectionEnd];
  }), [0, HOME.length], 'the first click selects everything');
  await page.keyboard.type('je tape');
  await bridge.emit('url-changed', { id: 0, url: 'https://loaded.example/' }, 'chrome-0');
  assert.equal(await page.inputValue('#address'), 'je tape');
  await page.locator('.tab').click();
  assert.equal(await page.inputValue('#address'), 'https://loaded.example/', 'switching shows the tab address');
  await page.close();
});

test('the field follows the engine\'s focus, not the active element', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, { replies: { tab_navigate: { value: null }, tab_focus: { value: null } } });
  const selection = () => page.evaluate(() => {
    const a = document.getElementById('address');
    return [a.selectionStart, a.selectionEnd, a.value.length];
  });
  const fire = (target, type) => page.evaluate(([t, e]) => {
    (t === 'window' ? window : document.getElementById('address')).dispatchEvent(new FocusEvent(e));
  }, [target, type]);
  await page.click('#address');
  await page.keyboard.type('exa');
  // The window activates while the user types: the engine gives the field its focus again.
  await fire('window', 'focus');
  await fire('address', 'focus');
  await page.keyboard.type('mple.org');
  assert.equal(await page.inputValue('#address'), 'example.org');
  await bridge.emit('url-changed', { id: 0, url: 'https://late.example/' }, 'chrome-0');
  assert.equal(await page.inputValue('#address'), 'example.org', 'a late report does not overwrite the typing');

  // The user clicks into the tab: the field stays the active element but loses the focus.
  await fire('address', 'blur');
  await fire('window', 'blur');
  await bridge.emit('url-changed', { id: 0, url: 'https://linked.example/' }, 'chrome-0');
  assert.equal(await page.inputValue('#address'), 'https://linked.example/');
  // The press that brings the focus back may reach the field after that focus: still a first click.
  await fire('window', 'focus');
  await fire('address', 'focus');
  await page.click('#address', { position: { x: 40, y: 10 } });
  const [start, end, length] = await selection();
  assert.deepEqual([start, end], [0, length], 'the whole address is selected');

  // Enter sends the tab there and the keys to the page.
  await page.keyboard.type('example.net');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement !== document.getElementById('address'));
  assert.deepEqual((await bridge.calls()).filter((c) => c.name.startsWith('tab_')).map((c) => [c.name, c.args]), [
    ['tab_navigate', { win: 0, id: 0, url: 'https://example.net' }],
    ['tab_focus', { win: 0, id: 0 }],
  ]);
  await page.close();
});

test('keys typed before a late press on the field land in it, and the press keeps them', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, { replies: { tab_navigate: { value: null }, tab_focus: { value: null } } });
  // The engine holds the press back and hands over the keys typed after it first.
  await page.evaluate(() => { window.__press = new MouseEvent('mousedown', { bubbles: true, cancelable: true }); });
  await page.keyboard.type('example.org');
  assert.equal(await page.inputValue('#address'), 'example.org', 'the keys went into the field');
  assert.deepEqual(await page.evaluate(() => {
    const a = document.getElementById('address');
    const kept = !a.dispatchEvent(window.__press);
    return [kept, a.selectionStart, a.selectionEnd];
  }), [true, 11, 11], 'the late press leaves the caret where the typing goes on');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement !== document.getElementById('address'));
  assert.equal((await bridge.calls('tab_navigate')).at(-1).args.url, 'https://example.org');
  await page.close();
});

test('navigate-to is acted on by the most recently used window only', async () => {
  const context = await suite.browser.newContext();
  const first = await openChrome(context, suite.server, { win: 0 });
  const second = await openChrome(context, suite.server, { win: 1 });
  const navigations = async () => [
    (await first.bridge.calls('tab_navigate')).map((c) => c.args.url),
    (await second.bridge.calls('tab_navigate')).map((c) => c.args.url),
  ];
  // The host names the window the user was in last; the focus may since be in another window.
  const tell = async (chrome, latest) =>
    chrome.bridge.emit('window-focus', { focused: false, latest }, 'chrome-' + (chrome === first ? 0 : 1));
  await tell(first, false);
  await tell(second, true);
  await first.bridge.emit('navigate-to', 'https://h1.example/');
  await second.bridge.emit('navigate-to', 'https://h1.example/');
  await second.page.waitForFunction(() => tabs[0].url === 'https://h1.example/');
  assert.deepEqual(await navigations(), [[], ['https://h1.example/']]);

  await first.page.click('#toolbar');
  await first.bridge.emit('navigate-to', 'https://h0.example/');
  assert.deepEqual(await navigations(), [[], ['https://h1.example/']], 'a click in the page is not the host\'s word');
  await tell(first, true);
  await tell(second, false);
  await first.bridge.emit('navigate-to', 'https://h2.example/');
  await second.bridge.emit('navigate-to', 'https://h2.example/');
  await first.page.waitForFunction(() => tabs[0].url === 'https://h2.example/');
  assert.deepEqual(await navigations(), [['https://h2.example/'], ['https://h1.example/']]);
  await context.close();
});

test('a page asking for a sized window opens one with this window\'s private flag', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, { win: 2, isPrivate: true });
  await bridge.emit('open-window', { url: 'https://popup.example/' }, 'chrome-2');
  await page.click('#privatewin');
  assert.deepEqual((await bridge.calls('open_window')).map((c) => c.args), [
    { url: 'https://popup.example/', private: true },
    { url: HOME, private: true },
  ]);
  assert.equal(await page.evaluate(() => document.body.classList.contains('private')), true);
  assert.equal(await page.locator('#shield').isVisible(), true);
  await page.close();
});

test('the strip scrolls once tabs overflow and shows its arrows', async () => {
  const { page } = await openChrome(suite.browser, suite.server);
  await page.setViewportSize({ width: 700, height: 124 });
  for (let i = 0; i < 10; i += 1) await page.click('#tabadd');
  const state = () => page.evaluate(() => ({
    prev: document.getElementById('tabprev').classList.contains('shown'),
    next: document.getElementById('tabnext').classList.contains('shown'),
    left: tablistEl.scrollLeft,
    max: tablistEl.scrollWidth - tablistEl.clientWidth,
    addRight: document.getElementById('tabadd').getBoundingClientRect().right,
  }));
  let s = await state();
  assert.ok(s.max > 0);
  assert.equal(s.left, s.max, 'the new active tab is in view');
  assert.deepEqual([s.prev, s.next], [true, false]);
  assert.ok(s.addRight <= 700 - 8 + 0.5, '"+" stays in view');
  await page.locator('.tab').first().click();
  s = await state();
  assert.deepEqual([s.left, s.prev, s.next], [0, false, true]);
  await page.mouse.move(200, 20);
  await page.mouse.wheel(0, 150);
  await page.waitForFunction(() => tablistEl.scrollLeft > 0);
  s = await state();
  assert.deepEqual([s.prev, s.next], [true, true]);
  await page.close();
});
