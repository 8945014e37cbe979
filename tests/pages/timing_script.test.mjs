// The timing script in real pages: one PWPERF report 300 ms after it is
// evaluated, then the page's title back. Time is a paused fake clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './lib/browser.mjs';
import { serveFixtures, scriptText, recordTitles, CLOCK_START } from './fixtures/context/harness.mjs';

const REPORT = /^\u0001PWPERF\u0001 redir=(-?\d+) dns=(\d+) tcp=(\d+) ttfb=(\d+) dom=(\d+) load=(\d+) res=(\d+)$/;

let browser;
let server;
let timingScript;

before(async () => {
  [browser, server, timingScript] = await Promise.all([
    launchBrowser(), serveFixtures(), scriptText('nav_timing_script.js'),
  ]);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// The fake clock brings a performance object without timing entries, so the
// real one is kept before the clock is installed and consulted afterwards.
function keepRealPerformance() {
  window.__realPerformance = performance;
}

// Gives the page the real timing entries, or window.__nav (an entry, null for
// none, 'throws' for a failing call) with three resource entries.
function stubTimings() {
  const real = window.__realPerformance;
  performance.getEntriesByType = (type) => {
    if (window.__nav === undefined) return real.getEntriesByType(type);
    if (window.__nav === 'throws') throw new Error('timings refused');
    if (type === 'navigation') return window.__nav ? [window.__nav] : [];
    if (type === 'resource') return [{}, {}, {}];
    return [];
  };
}

async function loadPage({ nav } = {}) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.addInitScript(keepRealPerformance);
  await page.clock.install({ time: CLOCK_START });
  await page.clock.pauseAt(CLOCK_START.getTime() + 1000);
  await page.addInitScript(recordTitles);
  await page.addInitScript(stubTimings);
  await page.goto(`${server.origin}/timing.html`);
  if (nav !== undefined) await page.evaluate((n) => { window.__nav = n; }, nav);
  return {
    page,
    errors,
    titles: () => page.evaluate(() => window.__titles),
    close: () => context.close(),
  };
}

// Evaluated the way the host does it: the whole text as one script.
const runTimingScript = (page) => page.evaluate(timingScript);

test('a loaded page reports its timings 300 ms later, then gets its title back', async () => {
  const tab = await loadPage();
  try {
    const { page } = tab;
    await runTimingScript(page);
    await page.clock.runFor(299);
    assert.deepEqual(await tab.titles(), []);
    await page.clock.runFor(1);
    const [report, ...rest] = await tab.titles();
    assert.deepEqual(rest, []);
    const figures = REPORT.exec(report);
    assert.ok(figures, JSON.stringify(report));
    assert.equal(figures[7], '2', 'the style sheet and the image');
    // A 0 ms timer set from inside a timer comes due 1 ms later on this clock.
    await page.clock.runFor(1);
    assert.deepEqual((await tab.titles()).slice(1), ['Mesures']);
    assert.equal(await page.title(), 'Mesures');
    assert.deepEqual(tab.errors, []);
  } finally {
    await tab.close();
  }
});

test('the report text, figures rounded to whole milliseconds', async (t) => {
  const entry = {
    startTime: 0,
    redirectStart: 10.2,
    redirectEnd: 12.9,
    domainLookupStart: 20,
    domainLookupEnd: 20.4,
    connectStart: 20.4,
    connectEnd: 35.6,
    responseStart: 80.5,
    domContentLoadedEventEnd: 150.49,
    loadEventEnd: 300.5,
  };
  const cases = [
    { name: 'a finished load', nav: entry, text: 'redir=3 dns=0 tcp=15 ttfb=81 dom=150 load=301 res=3' },
    {
      name: 'time to first byte counts from the entry start',
      nav: { ...entry, startTime: 5.25 },
      text: 'redir=3 dns=0 tcp=15 ttfb=75 dom=150 load=301 res=3',
    },
    {
      name: 'a load event not ended yet gives the current page time',
      nav: { ...entry, loadEventEnd: 0 },
      text: 'redir=3 dns=0 tcp=15 ttfb=81 dom=150 load=NOW res=3',
    },
    {
      name: 'a page without redirect or lookup',
      nav: { ...entry, redirectStart: 0, redirectEnd: 0, domainLookupStart: 0, domainLookupEnd: 0 },
      text: 'redir=0 dns=0 tcp=15 ttfb=81 dom=150 load=301 res=3',
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const tab = await loadPage({ nav: c.nav });
      try {
        await runTimingScript(tab.page);
        await tab.page.clock.runFor(300);
        // The clock is paused, so the page time now is the time of the report.
        const now = await tab.page.evaluate(() => Math.round(performance.now()));
        assert.deepEqual(await tab.titles(), [`\u0001PWPERF\u0001 ${c.text.replace('NOW', now)}`]);
      } finally {
        await tab.close();
      }
    });
  }
});

test('no report, and nothing reaches the page, without usable timings', async (t) => {
  const cases = [
    { name: 'no navigation entry', nav: null },
    { name: 'the timing call throws', nav: 'throws' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const tab = await loadPage({ nav: c.nav });
      try {
        await runTimingScript(tab.page);
        await tab.page.clock.runFor(1000);
        assert.deepEqual(await tab.titles(), []);
        assert.deepEqual(tab.errors, []);
      } finally {
        await tab.close();
      }
    });
  }
});

test('two evaluations report twice and still leave the page title', async () => {
  const tab = await loadPage();
  try {
    await runTimingScript(tab.page);
    await runTimingScript(tab.page);
    await tab.page.clock.runFor(301);
    const titles = await tab.titles();
    assert.equal(titles.filter((s) => REPORT.test(s)).length, 2);
    assert.equal(await tab.page.title(), 'Mesures');
  } finally {
    await tab.close();
  }
});

test('a report sent while another message is up leaves the page title', async () => {
  const tab = await loadPage();
  try {
    const { page } = tab;
    await runTimingScript(page);
    await page.clock.runFor(299);
    // Another sender's message, restored by that sender just after the report.
    await page.evaluate(() => {
      const title = document.title;
      document.title = '\u0001PWZOOM\u00011';
      setTimeout(() => { document.title = title; }, 1);
    });
    await page.clock.runFor(10);
    const titles = await tab.titles();
    assert.equal(titles.length, 3);
    assert.match(titles[1], REPORT);
    assert.equal(titles[2], 'Mesures');
    assert.equal(await page.title(), 'Mesures');
  } finally {
    await tab.close();
  }
});
