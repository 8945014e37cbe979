// The login-capture script in real pages: its triggers, the user name it
// picks, what it posts to the isolated world's handler (stubbed here, as the
// page world has none) and the re-delivery from the next page after a form
// navigated away.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { launchBrowser, repoRoot } from './lib/browser.mjs';
import { serveFixtures, recordTitles, CLOCK_START } from './fixtures/context/harness.mjs';

let browser;
let server;
let captureScript;

before(async () => {
  [browser, server, captureScript] = await Promise.all([
    launchBrowser(), serveFixtures(),
    readFile(path.join(repoRoot, 'src/protection/scripts/pw_capture.js'), 'utf8'),
  ]);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// Records the address of every frame added to the document.
function recordFrames() {
  window.__frames = [];
  new MutationObserver((records) => {
    for (const r of records) {
      for (const n of r.addedNodes) if (n.tagName === 'IFRAME') window.__frames.push(n.src);
    }
  }).observe(document, { childList: true, subtree: true });
}

// Stands in for the isolated world's handler.
function recordPosts() {
  window.__posted = [];
  window.webkit = { messageHandlers: { qoviIsolated: { postMessage: (m) => window.__posted.push(m) } } };
}

const report = (o, u, p) => JSON.stringify({ save: { o, u, p } });

async function openTab(fixture) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.clock.install({ time: CLOCK_START });
  await page.clock.pauseAt(CLOCK_START.getTime() + 1000);
  await page.addInitScript(recordTitles);
  await page.addInitScript(recordFrames);
  await page.addInitScript(recordPosts);
  await page.addInitScript({ content: captureScript });
  await page.goto(`${server.origin}/${fixture}`);
  const posted = () => page.evaluate(() => window.__posted);
  const titles = () => page.evaluate(() => window.__titles);
  const frames = () => page.evaluate(() => window.__frames);
  return { page, errors, frames, posted, titles, close: () => context.close() };
}

test('each trigger reports the login once per document, by the handler only', async () => {
  const triggers = {
    submit: (p) => p.evaluate(() => { window.__stay = true; document.getElementById('f').requestSubmit(); }),
    enter: (p) => p.press('#pass', 'Enter'),
    'role=button click': (p) => p.click('#rb'),
    'password left': (p) => p.focus('#user'),
  };
  for (const [name, fire] of Object.entries(triggers)) {
    const tab = await openTab('login.html');
    await tab.page.evaluate(() => { window.__stay = true; });
    await tab.page.fill('#user', 'ann é&=');
    await tab.page.fill('#pass', 'sé same');
    await fire(tab.page);
    await tab.page.click('#go');
    await tab.page.clock.runFor(10);
    assert.deepEqual(await tab.posted(), [report(server.origin, 'ann é&=', 'sé same')], name);
    assert.deepEqual(await tab.titles(), [], `${name}: not by the title, which any page sets`);
    assert.deepEqual(await tab.frames(), [], `${name}: nor by a frame, which any site loads`);
    assert.deepEqual(tab.errors, [], name);
    await tab.close();
  }
});

test('a password without any user name reports nothing until one is typed', async () => {
  const tab = await openTab('login.html');
  await tab.page.evaluate(() => { window.__stay = true; });
  await tab.page.fill('#pass', 'pw');
  await tab.page.click('#rb');
  assert.deepEqual(await tab.posted(), []);
  await tab.page.fill('#user', 'bea');
  await tab.page.click('#rb');
  assert.deepEqual(await tab.posted(), [report(server.origin, 'bea', 'pw')]);
  await tab.close();
});

test('inputs inside an open shadow root are read', async () => {
  const tab = await openTab('shadow.html');
  await tab.page.fill('#box >> #user', '0612');
  await tab.page.fill('#box >> #pass', 'pw');
  await tab.page.click('#box >> #go');
  assert.deepEqual(await tab.posted(), [report(server.origin, '0612', 'pw')]);
  await tab.close();
});

test('a two-page login carries the user name typed on the first page', async () => {
  const tab = await openTab('step1.html');
  await tab.page.fill('#user', 'cleo@a.test');
  await Promise.all([tab.page.waitForURL('**/step2.html*'), tab.page.click('#next')]);
  await tab.page.fill('#pass', 'pw2');
  await tab.page.click('#rb');
  assert.deepEqual(await tab.posted(), [report(server.origin, 'cleo@a.test', 'pw2')]);
  await tab.close();
});

test('a form that navigates at once is reported again by the next page', async () => {
  const tab = await openTab('login.html');
  await tab.page.fill('#user', 'dan');
  await tab.page.fill('#pass', 'pw');
  await Promise.all([tab.page.waitForURL('**/landed.html*'), tab.page.click('#go')]);
  assert.deepEqual(await tab.posted(), [report(server.origin, 'dan', 'pw')]);
  // Once only: the kept report is gone.
  await tab.page.reload();
  await tab.page.clock.runFor(1000);
  assert.deepEqual(await tab.posted(), []);
  await tab.close();
});
