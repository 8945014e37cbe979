// The impact detector in real pages on a paused clock: reports reach the isolated world's handler
// (stubbed here, as the page world has none) at the first sight of each signal, with both flags
// as known then.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { launchBrowser, repoRoot } from './lib/browser.mjs';

const START = new Date('2026-03-01T09:00:00Z').getTime();
let browser;
let detector;

before(async () => {
  browser = await launchBrowser();
  detector = await readFile(path.join(repoRoot, 'src/attention/scripts/impact_detector_script.js'), 'utf8');
});
after(() => browser?.close());

// Stands in for the isolated world's handler.
function recordPosts() {
  window.__posted = [];
  window.webkit = { messageHandlers: { qoviIsolated: { postMessage: (m) => window.__posted.push(m) } } };
}

// A page of the given body, the detector run once it has loaded; reports are what it posted,
// written as flags.
async function openPage(body) {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  const page = await context.newPage();
  await page.addInitScript(recordPosts);
  await context.route('http://site.test/**', (route) => route.fulfill({
    contentType: 'text/html', body: `<!DOCTYPE html><meta charset="utf-8"><body style="margin:0">${body}</body>`,
  }));
  await page.clock.install({ time: START });
  await page.clock.pauseAt(START + 1000);
  await page.goto('http://site.test/');
  await page.evaluate(detector);
  return {
    page,
    run: (ms) => page.clock.runFor(ms),
    reports: async () => (await page.evaluate(() => window.__posted)).map((m) => {
      const { impact } = JSON.parse(m);
      assert.deepEqual(Object.keys(JSON.parse(m)), ['impact']);
      return `?autoplay=${Number(impact.autoplay)}&infinite=${Number(impact.infinite)}`;
    }),
    frames: () => page.evaluate(() => document.querySelectorAll('iframe').length),
    close: () => context.close(),
  };
}

// Makes the page's only media element report itself as playing.
function startPlaying(page) {
  return page.evaluate(() => {
    const m = document.querySelector('video');
    Object.defineProperty(m, 'paused', { get: () => false });
    Object.defineProperty(m, 'currentTime', { get: () => 1.2 });
  });
}

test('an autoplay attribute is reported at once, one report only, and adds no frame', async () => {
  const t = await openPage('<video autoplay muted></video>');
  assert.deepEqual(await t.reports(), ['?autoplay=1&infinite=0']);
  await t.run(5000);
  assert.deepEqual(await t.reports(), ['?autoplay=1&infinite=0']);
  assert.equal(await t.frames(), 0);
  // A second evaluation of the script in the same document does nothing.
  await t.page.evaluate(detector);
  assert.deepEqual(await t.reports(), ['?autoplay=1&infinite=0']);
  await t.close();
});

test('a video that starts late: seen at the 4-second check, never after it', async () => {
  const cases = [[3000, ['?autoplay=1&infinite=0']], [4500, []]];
  for (const [startsAt, want] of cases) {
    const t = await openPage('<video muted></video>');
    await t.run(startsAt);
    await startPlaying(t.page);
    await t.run(10000 - startsAt);
    assert.deepEqual(await t.reports(), want, String(startsAt));
    await t.close();
  }
});

// The page grows to three times its height; `scrollTo` 0 leaves it unscrolled.
function grow(page, scrollTo) {
  return page.evaluate((y) => {
    document.getElementById('feed').style.height = '3600px';
    window.scrollTo(0, y);
  }, scrollTo);
}

test('an endless feed: reported at the poll after the page grew and was scrolled', async () => {
  const t = await openPage('<div id="feed" style="height:1200px"></div>');
  await t.run(20000);
  await grow(t.page, 1500);
  assert.deepEqual(await t.reports(), []);
  await t.run(1000);
  assert.deepEqual(await t.reports(), ['?autoplay=0&infinite=1']);
  await t.run(5000);
  assert.equal((await t.reports()).length, 1);
  await t.close();
});

test('a feed report carries the autoplay seen before it', async () => {
  const t = await openPage('<video autoplay muted></video><div id="feed" style="height:1200px"></div>');
  await t.run(2000);
  await grow(t.page, 1500);
  await t.run(1000);
  assert.deepEqual(await t.reports(), ['?autoplay=1&infinite=0', '?autoplay=1&infinite=1']);
  await t.close();
});

test('no feed report without scrolling, nor after the minute of polls', async () => {
  const unscrolled = await openPage('<div id="feed" style="height:1200px"></div>');
  await grow(unscrolled.page, 0);
  await unscrolled.run(61000);
  assert.deepEqual(await unscrolled.reports(), []);
  await unscrolled.close();

  const late = await openPage('<div id="feed" style="height:1200px"></div>');
  await late.run(61000);
  await grow(late.page, 1500);
  await late.run(5000);
  assert.deepEqual(await late.reports(), []);
  await late.close();
});
