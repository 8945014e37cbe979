// The tab context script in real pages: popup gate, link clicks, link menu, zoom.
// Openings are observed through a recorder that the script saves as the page's
// opener; time is a paused fake clock moved by hand.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './lib/browser.mjs';
import { serveFixtures, scriptText, recordTitles, CLOCK_START } from './fixtures/context/harness.mjs';

const TAB = 'noopener';
// The host writes each tab's secret into the script; every opening is named with it.
const SECRET = '0123456789abcdef0123456789abcdef';
const GATED = new RegExp(`^${SECRET}-\\d+$`);
const WINDOW = 'noopener,width=1200,height=820';
const zoomMessage = (d) => `\u0001PWZOOM\u0001${d}`;

let browser;
let server;
let contextScript;

before(async () => {
  [browser, server, contextScript] = await Promise.all([
    launchBrowser(), serveFixtures(), scriptText('tab_context_script.js'),
  ]);
  contextScript = contextScript.replace('@@QOVI_GATE_SECRET@@', SECRET);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// Runs before the context script, so that the script keeps this as its opener.
function recordOpensAndClipboard() {
  window.__opens = [];
  window.open = function open(url, target, features) {
    if (window.__openThrows) throw new Error('opener refused');
    window.__opens.push({ url: String(url), target, features });
    return null;
  };
  window.__copied = [];
  const clipboard = {
    writeText(text) {
      if (window.__clipboard === 'throws') throw new Error('clipboard refused');
      if (window.__clipboard === 'rejects') return Promise.reject(new Error('clipboard refused'));
      window.__copied.push(text);
      return Promise.resolve();
    },
  };
  Object.defineProperty(Navigator.prototype, 'clipboard', { configurable: true, get: () => clipboard });
}

async function openTab(fixture, { viewport = { width: 800, height: 600 }, init } = {}) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const errors = [];
  const popups = [];
  page.on('pageerror', (e) => errors.push(e));
  context.on('page', (p) => popups.push(p));
  await page.clock.install({ time: CLOCK_START });
  await page.clock.pauseAt(CLOCK_START.getTime() + 1000);
  await page.addInitScript(recordTitles);
  await page.addInitScript(recordOpensAndClipboard);
  if (init) await page.addInitScript(init);
  await page.addInitScript({ content: contextScript });
  await page.goto(`${server.origin}/${fixture}`);
  return {
    page,
    errors,
    popups,
    // A target named with the secret reads as 'gate'.
    opens: async () => (await page.evaluate(() => window.__opens))
      .map((o) => ({ ...o, target: GATED.test(o.target) ? 'gate' : o.target })),
    titles: () => page.evaluate(() => window.__titles),
    resetRecords: () => page.evaluate(() => { window.__opens = []; window.__titles = []; }),
    close: () => context.close(),
  };
}

const target = () => `${server.origin}/target.html`;

// --- window.open gate --------------------------------------------------------

test('window.open opens at most once per trusted gesture, within 4000 ms', async (t) => {
  const cases = [
    { name: 'no gesture: inert object', gesture: null, calls: 1, kinds: ['inert'], opened: 0 },
    { name: 'two calls after one click open one tab', gesture: 'click', calls: 2, kinds: ['proxy', 'inert'], opened: 1 },
    { name: '3999 ms after the click', gesture: 'click', wait: 3999, calls: 1, kinds: ['proxy'], opened: 1 },
    { name: '4000 ms after the click', gesture: 'click', wait: 4000, calls: 1, kinds: ['inert'], opened: 0 },
    { name: 'a key press is a gesture', gesture: 'key', calls: 1, kinds: ['proxy'], opened: 1 },
    { name: 'a scripted pointer-down is no gesture', gesture: 'scripted', calls: 1, kinds: ['inert'], opened: 0 },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const tab = await openTab('links.html');
      try {
        const { page } = tab;
        if (c.gesture === 'click') await page.mouse.click(20, 20);
        if (c.gesture === 'key') await page.keyboard.press('Shift');
        if (c.gesture === 'scripted') {
          await page.evaluate(() => document.body.dispatchEvent(
            new PointerEvent('pointerdown', { bubbles: true })));
        }
        if (c.wait) await page.clock.fastForward(c.wait);
        const kinds = await page.evaluate((n) => {
          const out = [];
          for (let i = 0; i < n; i += 1) {
            const w = window.open(`/target.html?${i}`, 'nom', 'width=300,height=200');
            out.push('write' in w.document ? 'proxy' : 'inert');
          }
          return out;
        }, c.calls);
        assert.deepEqual(kinds, c.kinds);
        const expected = c.opened ? [{ url: '/target.html?0', target: 'gate', features: TAB }] : [];
        assert.deepEqual(await tab.opens(), expected);
        assert.equal(tab.popups.length, 0);
      } finally {
        await tab.close();
      }
    });
  }
});

test('a page that replaces call and apply never sees the secret', async () => {
  const tab = await openTab('links.html');
  try {
    const { page } = tab;
    await page.evaluate(() => {
      window.__seen = [];
      // Only while the page opens its window: the test's own reads come later.
      const record = (args) => {
        if (!window.__stop) window.__seen.push(JSON.stringify(Array.from(args || [])));
      };
      const call = Function.prototype.call;
      const apply = Function.prototype.apply;
      const reflect = Reflect.apply;
      Function.prototype.call = function (...a) { record(a); return reflect(call, this, a); };
      Function.prototype.apply = function (...a) { record(a); return reflect(apply, this, a); };
      Reflect.apply = function (...a) { record(a); return reflect(...a); };
    });
    await page.mouse.click(20, 20);
    const shown = await page.evaluate(() => {
      const w = window.open('/target.html?a');
      const out = [String(w), String(window.open), JSON.stringify(Object.keys(w))];
      window.__stop = true;
      return out;
    });
    assert.deepEqual(await tab.opens(), [{ url: '/target.html?a', target: 'gate', features: TAB }]);
    const seen = await page.evaluate(() => window.__seen.join(' '));
    for (const text of [seen, ...shown]) assert.ok(!text.includes(SECRET), text);
  } finally {
    await tab.close();
  }
});

test('the refused window is an inert object', async () => {
  const tab = await openTab('links.html');
  try {
    const shape = await tab.page.evaluate(() => {
      const w = window.open('/target.html');
      const before = w.closed;
      w.focus();
      w.blur();
      w.postMessage('x', '*');
      w.close();
      return { before, after: w.closed, documentKeys: Object.keys(w.document) };
    });
    assert.deepEqual(shape, { before: false, after: true, documentKeys: [] });
    assert.deepEqual(await tab.opens(), []);
  } finally {
    await tab.close();
  }
});

test('an empty window opened after a click opens one tab for the location set later', async (t) => {
  const cases = [
    { name: 'location assigned', body: 'w.location = "/target.html?a"', opened: ['/target.html?a'] },
    { name: 'location.href assigned', body: 'w.location.href = "/target.html?a"', opened: ['/target.html?a'] },
    { name: 'location.assign', body: 'w.location.assign("/target.html?a")', opened: ['/target.html?a'] },
    { name: 'location.replace', body: 'w.location.replace("/target.html?a")', opened: ['/target.html?a'] },
    { name: 'about:blank opens nothing', body: 'w.location = "about:blank"', opened: [] },
    {
      name: 'about:blank, then an address',
      body: 'w.location = "about:blank"; w.location.href = "/target.html?b"',
      opened: ['/target.html?b'],
    },
    {
      name: 'a second address is ignored',
      body: 'w.location = "/target.html?a"; w.location.assign("/target.html?b")',
      opened: ['/target.html?a'],
    },
    { name: 'opened as about:blank first', arg: 'about:blank', body: 'w.location = "/target.html?a"', opened: ['/target.html?a'] },
    { name: 'the page writes into it first', body: 'w.document.write("<p>x</p>"); w.document.close(); w.location = "/target.html?a"', opened: ['/target.html?a'] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const tab = await openTab('links.html');
      try {
        await tab.page.mouse.click(20, 20);
        const seen = await tab.page.evaluate(({ arg, body }) => {
          const w = arg === undefined ? window.open() : window.open(arg);
          new Function('w', body)(w);
          return { href: w.location.href, text: String(w.location) };
        }, c);
        assert.deepEqual(seen, { href: '', text: '' });
        assert.deepEqual(await tab.opens(),
          c.opened.map((url) => ({ url, target: 'gate', features: TAB })));
      } finally {
        await tab.close();
      }
    });
  }
});

// --- link clicks -------------------------------------------------------------

test('link clicks', async (t) => {
  const trusted = (selector, modifiers = []) => (page) => page.click(selector, { modifiers });
  const scripted = (selector, wait = 0) => async (page) => {
    await page.mouse.click(20, 20);
    if (wait) await page.clock.fastForward(wait);
    // dispatchEvent answers false when a listener cancelled the click
    return page.evaluate((s) => !document.querySelector(s).dispatchEvent(
      new MouseEvent('click', { bubbles: true, cancelable: true })), selector);
  };
  const cases = [
    { name: 'a left click on a new-tab link opens a tab', act: trusted('#blank'), opens: [TAB], prevented: true },
    { name: 'the target is compared without case', act: trusted('#blank-upper'), opens: [TAB], prevented: true },
    { name: 'a click on an element inside the link', act: trusted('#inner'), opens: [TAB], prevented: true },
    { name: 'a link the page cancels opens nothing', act: trusted('#cancelled'), opens: [], prevented: true },
    { name: 'Shift+click opens a window', act: trusted('#plain', ['Shift']), opens: [WINDOW], prevented: true },
    { name: 'Shift+click on a new-tab link opens one window', act: trusted('#blank', ['Shift']), opens: [WINDOW], prevented: true },
    {
      name: 'a scripted click soon after a gesture is re-issued as a tab',
      act: scripted('#blank'), opens: [TAB], prevented: true, pageSawLink: 0,
    },
    {
      name: 'a scripted click 5 s after the last gesture is swallowed',
      act: scripted('#blank', 5000), opens: [], prevented: true, pageSawLink: 0,
    },
    {
      name: 'a scripted click on a non-web new-tab link is swallowed',
      act: scripted('#blank-mail'), opens: [], prevented: true, pageSawLink: 0,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const tab = await openTab('links.html');
      try {
        const cancelled = await c.act(tab.page);
        const prevented = cancelled ?? await tab.page.evaluate(() => window.__seen.click.defaultPrevented);
        assert.equal(prevented, c.prevented);
        assert.deepEqual(await tab.opens(),
          c.opens.map((features) => ({ url: target(), target: 'gate', features })));
        if (c.pageSawLink !== undefined) {
          assert.equal(await tab.page.evaluate(() => window.__pageLinkClicks), c.pageSawLink);
        }
        assert.equal(tab.popups.length, 0);
        assert.equal(tab.page.url(), `${server.origin}/links.html`);
      } finally {
        await tab.close();
      }
    });
  }
});

test('a plain link still navigates the tab', async () => {
  const tab = await openTab('links.html');
  try {
    await Promise.all([tab.page.waitForURL(target()), tab.page.click('#plain')]);
    assert.equal(tab.popups.length, 0);
  } finally {
    await tab.close();
  }
});

// --- link menu ---------------------------------------------------------------

const menuState = (page) => page.evaluate(() => {
  const menus = [...document.body.children].filter((el) => el.style.zIndex === '2147483647');
  return menus.map((m) => {
    const r = m.getBoundingClientRect();
    return {
      left: r.left,
      top: r.top,
      position: getComputedStyle(m).position,
      items: [...m.children].map((i) => ({
        text: i.textContent,
        visible: i.getBoundingClientRect().height > 0,
      })),
    };
  });
});

const ITEMS = ['Ouvrir dans un nouvel onglet', 'Ouvrir dans une nouvelle fenêtre', 'Copier le lien'];

test('the link menu is placed at the pointer and kept inside the page', async (t) => {
  const cases = [
    { name: 'at the pointer', viewport: { width: 400, height: 300 }, at: [100, 80], expect: [100, 80] },
    { name: 'near the bottom right corner', viewport: { width: 400, height: 300 }, at: [390, 290], expect: [176, 168] },
    { name: 'at the top left corner', viewport: { width: 400, height: 300 }, at: [0, 0], expect: [2, 2] },
    {
      name: 'a page without inner size counts as 800 by 600',
      viewport: { width: 1000, height: 700 },
      at: [700, 550],
      expect: [576, 468],
      init: () => {
        Object.defineProperty(window, 'innerWidth', { get: () => 0 });
        Object.defineProperty(window, 'innerHeight', { get: () => 0 });
      },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const tab = await openTab('menu.html', c);
      try {
        await tab.page.mouse.click(...c.at, { button: 'right' });
        const menus = await menuState(tab.page);
        assert.equal(menus.length, 1);
        const [menu] = menus;
        assert.deepEqual([menu.left, menu.top], c.expect);
        assert.equal(menu.position, 'fixed');
        assert.deepEqual(menu.items, ITEMS.map((text) => ({ text, visible: true })));
        assert.equal(await tab.page.evaluate(() => window.__seen.contextmenu.defaultPrevented), true);
      } finally {
        await tab.close();
      }
    });
  }
});

test('a second link menu replaces the first', async () => {
  const tab = await openTab('menu.html', { viewport: { width: 400, height: 300 } });
  try {
    await tab.page.mouse.click(10, 200, { button: 'right' });
    await tab.page.mouse.click(300, 20, { button: 'right' });
    const menus = await menuState(tab.page);
    assert.deepEqual(menus.map((m) => [m.left, m.top]), [[176, 20]]);
    assert.deepEqual(await tab.opens(), []);
  } finally {
    await tab.close();
  }
});

test('other targets keep the native menu', async (t) => {
  const cases = [
    { name: 'a link to a non-web address', at: [200, 290] },
    { name: 'no link', at: [20, 150] },
    { name: 'a link whose page shows its own menu', at: [200, 20], pagePrevented: true },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const tab = await openTab('menu.html', { viewport: { width: 400, height: 300 } });
      try {
        await tab.page.mouse.click(...c.at, { button: 'right' });
        assert.deepEqual(await menuState(tab.page), []);
        assert.equal(await tab.page.evaluate(() => window.__seen.contextmenu.defaultPrevented),
          Boolean(c.pagePrevented));
      } finally {
        await tab.close();
      }
    });
  }
});

test('the link menu items act on mouse-down and close the menu', async (t) => {
  const cases = [
    { name: ITEMS[0], item: 0, opens: [TAB], copied: [] },
    { name: ITEMS[1], item: 1, opens: [WINDOW], copied: [] },
    { name: ITEMS[2], item: 2, opens: [], copied: 'link' },
    { name: `${ITEMS[2]}, clipboard refusing`, item: 2, clipboard: 'rejects', opens: [], copied: [] },
    { name: `${ITEMS[2]}, clipboard throwing`, item: 2, clipboard: 'throws', opens: [], copied: [] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const tab = await openTab('menu.html', { viewport: { width: 400, height: 300 } });
      try {
        const { page } = tab;
        if (c.clipboard) await page.evaluate((mode) => { window.__clipboard = mode; }, c.clipboard);
        await page.mouse.click(100, 80, { button: 'right' });
        const box = await page.evaluate((i) => {
          const menu = [...document.body.children].find((el) => el.style.zIndex === '2147483647');
          const r = menu.children[i].getBoundingClientRect();
          return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
        }, c.item);
        await page.mouse.move(box.x, box.y);
        await page.mouse.down();
        assert.deepEqual(await menuState(page), []);
        await page.mouse.up();
        assert.deepEqual(await tab.opens(),
          c.opens.map((features) => ({ url: target(), target: 'gate', features })));
        assert.deepEqual(await page.evaluate(() => window.__copied), c.copied === 'link' ? [target()] : c.copied);
        assert.deepEqual(tab.errors, []);
        assert.equal(page.url(), `${server.origin}/menu.html`);
      } finally {
        await tab.close();
      }
    });
  }
});

test('the link menu closes', async (t) => {
  const cases = [
    { name: 'on a mouse-down outside it', act: (page) => page.mouse.click(20, 150) },
    { name: 'on Escape', act: (page) => page.keyboard.press('Escape') },
    { name: 'on a scroll', act: (page) => page.evaluate(() => window.scrollBy(0, 200)) },
    { name: 'when the window loses focus', act: (page) => page.evaluate(() => window.dispatchEvent(new Event('blur'))) },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const tab = await openTab('menu.html', { viewport: { width: 400, height: 300 } });
      try {
        await tab.page.mouse.click(100, 80, { button: 'right' });
        assert.equal((await menuState(tab.page)).length, 1);
        await c.act(tab.page);
        await tab.page.waitForFunction(() => ![...document.body.children]
          .some((el) => el.style.zIndex === '2147483647'));
        assert.deepEqual(await tab.opens(), []);
      } finally {
        await tab.close();
      }
    });
  }
});

// --- zoom ----------------------------------------------------------------------

test('zoom keys send one step through the title and restore it', async () => {
  const cases = [
    ['Control+Equal', '1'],
    ['Control+Shift+Equal', '1'],
    ['Control+NumpadAdd', '1'],
    ['Meta+Equal', '1'],
    ['Control+Minus', '-1'],
    ['Control+Shift+Minus', '-1'],
    ['Control+Digit0', '0'],
    ['Control+KeyA', null],
    ['Equal', null],
    ['Alt+Minus', null],
  ];
  const tab = await openTab('links.html');
  try {
    const { page } = tab;
    for (const [keys, dir] of cases) {
      await tab.resetRecords();
      await page.keyboard.press(keys);
      const message = dir === null ? [] : [zoomMessage(dir)];
      assert.deepEqual(await tab.titles(), message, keys);
      assert.equal(await page.evaluate(() => window.__seen.keydown.defaultPrevented), dir !== null, keys);
      await page.clock.runFor(0);
      assert.deepEqual(await tab.titles(), dir === null ? [] : [...message, 'Page de test'], keys);
    }
    assert.equal(await page.title(), 'Page de test');
  } finally {
    await tab.close();
  }
});

test('two zoom messages before the restore still leave the page title', async () => {
  const tab = await openTab('links.html');
  try {
    await tab.page.keyboard.press('Control+Equal');
    await tab.page.keyboard.press('Control+Minus');
    await tab.page.clock.runFor(0);
    assert.deepEqual(await tab.titles(), [zoomMessage(1), zoomMessage(-1), 'Page de test']);
    assert.equal(await tab.page.title(), 'Page de test');
  } finally {
    await tab.close();
  }
});

test('Ctrl+wheel sends at most one zoom step per 70 ms and never scrolls the engine', async () => {
  const tab = await openTab('links.html');
  try {
    const { page } = tab;
    await page.mouse.move(200, 200);
    const steps = [
      // [ms forward before the wheel, Ctrl held, horizontal and vertical delta, message sent]
      [0, true, 0, -100, zoomMessage(1)],
      [0, true, 0, -100, null],
      [69, true, 0, 100, null],
      [1, true, 0, 100, zoomMessage(-1)],
      [100, false, 0, -100, null],
      [0, true, 100, 0, zoomMessage(-1)],
    ];
    for (const [wait, ctrl, dx, dy, message] of steps) {
      await tab.resetRecords();
      if (wait) await page.clock.fastForward(wait);
      if (ctrl) await page.keyboard.down('Control');
      await page.mouse.wheel(dx, dy);
      if (ctrl) await page.keyboard.up('Control');
      const label = `${wait} ms, ctrl ${ctrl}, delta ${dx},${dy}`;
      assert.deepEqual(await tab.titles(), message ? [message] : [], label);
      assert.equal(await page.evaluate(() => window.__seen.wheel.defaultPrevented), ctrl, label);
      await page.clock.runFor(0);
    }
  } finally {
    await tab.close();
  }
});

// --- robustness ------------------------------------------------------------------

test('a second run in the same document does nothing', async () => {
  const tab = await openTab('links.html');
  try {
    const { page } = tab;
    const same = await page.evaluate((text) => {
      const before = window.open;
      (0, eval)(text);
      return window.open === before;
    }, contextScript);
    assert.equal(same, true);
    await page.keyboard.press('Control+Equal');
    assert.deepEqual(await tab.titles(), [zoomMessage(1)]);
    await page.click('#blank');
    assert.equal((await tab.opens()).length, 1);
  } finally {
    await tab.close();
  }
});

test('failures of the page environment never reach the page', async (t) => {
  const cases = [
    {
      name: 'the opener throws',
      act: async (page) => {
        await page.evaluate(() => { window.__openThrows = true; });
        await page.mouse.click(20, 20);
        return page.evaluate(() => typeof window.open('/target.html'));
      },
      result: 'object',
    },
    {
      name: 'the title cannot be set',
      act: async (page) => {
        await page.evaluate(() => { window.__titleThrows = true; });
        await page.keyboard.press('Control+Equal');
        await page.clock.runFor(0);
        return page.evaluate(() => window.__seen.keydown.defaultPrevented);
      },
      result: true,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const tab = await openTab('links.html');
      try {
        assert.equal(await c.act(tab.page), c.result);
        assert.deepEqual(tab.errors, []);
      } finally {
        await tab.close();
      }
    });
  }
});
