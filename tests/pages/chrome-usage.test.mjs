// Chrome page: the day's screen-time counter shared by every chrome page, and its flushes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openChrome } from './lib/serve.mjs';

const suite = pageSuite();


// One context per test: the counter lives in the pages' shared storage. The locale is one
// whose own date format is not year-month-day.
const newContext = () => suite.browser.newContext({ timezoneId: 'Europe/Paris', locale: 'en-CA' });
const MORNING = new Date('2026-03-14T10:00:00+01:00');

const stored = (page) => page.evaluate(() => ({
  day: localStorage.getItem('qoviUsageDay'),
  ms: localStorage.getItem('qoviUsageMs'),
  shown: document.getElementById('usage-val').textContent,
}));

async function openOn(context, url, options = {}) {
  const chrome = await openChrome(context, suite.server, { clock: MORNING, ...options });
  await chrome.bridge.emit('url-changed', { id: 0, url }, 'chrome-' + (options.win ?? 0));
  return chrome;
}

test('each second is counted and credited to the active site, then sent every 15 s', async () => {
  const context = await newContext();
  const { page, bridge, errors } = await openOn(context, 'https://www.example.com/a', {
    replies: { usage_add: { value: null } },
  });
  assert.deepEqual(await stored(page), { day: '2026-03-14', ms: '0', shown: '0:00' });
  await page.clock.runFor(1000);
  assert.deepEqual(await stored(page), { day: '2026-03-14', ms: '1000', shown: '0:01' });
  await page.clock.runFor(14000);
  assert.deepEqual((await bridge.calls('usage_add')).map((c) => c.args),
    [{ day: '2026-03-14', deltas: { 'example.com': 15000 } }]);

  // Pages that are not on the web count in the day but are credited to no site.
  await bridge.emit('url-changed', { id: 0, url: 'about:blank' }, 'chrome-0');
  await page.clock.runFor(15000);
  assert.equal((await stored(page)).ms, '30000');
  assert.equal((await bridge.calls('usage_add')).length, 1, 'nothing to send');
  assert.deepEqual(errors, []);
  await context.close();
});

test('gaps, midnight and a bad stored counter', async () => {
  const cases = [
    {
      name: 'a tick 5 s after the last one counts nothing',
      start: MORNING,
      prepare: () => {
        localStorage.setItem('qoviUsageMs', '60000');
        localStorage.setItem('qoviUsageLast', String(Date.now() - 4000));
      },
      want: { day: '2026-03-14', ms: '60000', shown: '1:00' },
    },
    {
      name: 'a tick 2.9 s after the last one counts',
      start: MORNING,
      prepare: () => {
        localStorage.setItem('qoviUsageMs', '60000');
        localStorage.setItem('qoviUsageLast', String(Date.now() - 1900));
      },
      want: { day: '2026-03-14', ms: '62900', shown: '1:02' },
    },
    {
      name: 'the first tick after midnight starts the day again',
      start: new Date('2026-03-14T23:59:59.500+01:00'),
      prepare: () => localStorage.setItem('qoviUsageMs', '7200000'),
      want: { day: '2026-03-15', ms: '0', shown: '0:00' },
    },
    {
      name: 'a counter from another day is dropped',
      start: MORNING,
      prepare: () => {
        localStorage.setItem('qoviUsageDay', '2026-03-13');
        localStorage.setItem('qoviUsageMs', '999999');
      },
      want: { day: '2026-03-14', ms: '0', shown: '0:00' },
    },
    {
      name: 'a counter that is not a number counts from 0',
      start: MORNING,
      prepare: () => localStorage.setItem('qoviUsageMs', 'abc'),
      want: { day: '2026-03-14', ms: '1000', shown: '0:01' },
    },
  ];
  for (const c of cases) {
    const context = await newContext();
    const { page } = await openChrome(context, suite.server, { clock: c.start });
    await page.evaluate(c.prepare);
    await page.clock.runFor(1000);
    assert.deepEqual(await stored(page), c.want, c.name);
    await context.close();
  }
});

test('two chrome pages count the wall-clock time once', async () => {
  const context = await newContext();
  const replies = { usage_add: { value: null } };
  const a = await openOn(context, 'https://a.example/', { replies, win: 0 });
  const b = await openOn(context, 'https://b.example/', { replies, win: 1 });
  // Ticks of the two pages interleave; each page waits to see the other's last write.
  const T = MORNING.getTime();
  for (const [chrome, other, at] of [[a, b, 500], [b, a, 1000], [a, b, 1500], [b, a, 2000]]) {
    await chrome.page.clock.setSystemTime(T + at);
    await chrome.page.evaluate(() => usageTick());
    await other.page.waitForFunction((t) => localStorage.getItem('qoviUsageLast') === String(t), T + at);
  }
  assert.equal((await stored(a.page)).ms, '2000');
  // The focus moving from a chrome page to its tab is no loss of the window's focus.
  await a.page.evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.deepEqual(await a.bridge.calls('usage_add'), []);
  // The window losing the focus sends what each page measured: the sites' shares add up to the day.
  for (const [chrome, win] of [[a, 0], [b, 1]]) {
    await chrome.bridge.emit('window-focus', { focused: true, latest: true }, 'chrome-' + win);
    await chrome.bridge.emit('window-focus', { focused: false, latest: true }, 'chrome-' + win);
  }
  assert.deepEqual((await a.bridge.calls('usage_add')).map((c) => c.args.deltas), [{ 'a.example': 1000 }]);
  assert.deepEqual((await b.bridge.calls('usage_add')).map((c) => c.args.deltas), [{ 'b.example': 1000 }]);
  await context.close();
});

test('usage-reset drops the buffer and starts the counter again', async () => {
  const context = await newContext();
  const { page, bridge } = await openOn(context, 'https://example.com/', { replies: { usage_add: { value: null } } });
  await page.clock.runFor(5000);
  await bridge.emit('usage-reset', null);
  assert.deepEqual(await stored(page), { day: '2026-03-14', ms: '0', shown: '0:00' });
  await page.clock.runFor(2000);
  await page.evaluate(() => flushUsage());
  assert.deepEqual((await bridge.calls('usage_add')).map((c) => c.args.deltas), [{ 'example.com': 2000 }]);
  await context.close();
});

test('the counter reads as minutes and seconds, then hours', async () => {
  const context = await newContext();
  const { page } = await openChrome(context, suite.server);
  const cases = [[0, '0:00'], [999, '0:00'], [61000, '1:01'], [3599000, '59:59'],
    [3600000, '1:00:00'], [36610000, '10:10:10']];
  for (const [ms, want] of cases) {
    assert.equal(await page.evaluate((v) => formatUsage(v), ms), want, String(ms));
  }
  await context.close();
});
