// The login-capture block of the tab context script in real pages: its
// triggers, the user name it picks, its two carriers and the re-delivery
// from the next page after a form navigated away.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './lib/browser.mjs';
import { serveFixtures, scriptText, recordTitles, CLOCK_START } from './fixtures/context/harness.mjs';

let browser;
let server;
let contextScript;

before(async () => {
  [browser, server, contextScript] = await Promise.all([
    launchBrowser(), serveFixtures(), scriptText('tab_context_script.js'),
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

const report = (o, u, p) => `\u0001PWSAVE\u0001o=${encodeURIComponent(o)}&u=${encodeURIComponent(u)}&p=${encodeURIComponent(p)}`;

async function openTab(fixture) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.clock.install({ time: CLOCK_START });
  await page.clock.pauseAt(CLOCK_START.getTime() + 1000);
  await page.addInitScript(recordTitles);
  await page.addInitScript(recordFrames);
  await page.addInitScript({ content: contextScript });
  await page.goto(`${server.origin}/${fixture}`);
  const titles = () => page.evaluate(() => window.__titles.filter((t) => t.includes('PWSAVE')));
  const frames = () => page.evaluate(() => window.__frames);
  return { page, errors, frames, titles, close: () => context.close() };
}

test('each trigger reports the login once per document, by title and by frame', async () => {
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
    assert.deepEqual(await tab.titles(), [report(server.origin, 'ann é&=', 'sé same')], name);
    assert.equal(await tab.page.title(), 'Connexion', `${name}: the title is restored`);
    const query = report(server.origin, 'ann é&=', 'sé same').split('\u0001')[2];
    assert.deepEqual(await tab.frames(), [`https://qovi-save.invalid/?${query}`], name);
    assert.equal(await tab.page.locator('iframe').count(), 0, `${name}: the frame is removed`);
    assert.deepEqual(tab.errors, [], name);
    await tab.close();
  }
});

test('a password without any user name reports nothing until one is typed', async () => {
  const tab = await openTab('login.html');
  await tab.page.evaluate(() => { window.__stay = true; });
  await tab.page.fill('#pass', 'pw');
  await tab.page.click('#rb');
  assert.deepEqual(await tab.titles(), []);
  await tab.page.fill('#user', 'bea');
  await tab.page.click('#rb');
  assert.deepEqual(await tab.titles(), [report(server.origin, 'bea', 'pw')]);
  await tab.close();
});

test('inputs inside an open shadow root are read', async () => {
  const tab = await openTab('shadow.html');
  await tab.page.fill('#box >> #user', '0612');
  await tab.page.fill('#box >> #pass', 'pw');
  await tab.page.click('#box >> #go');
  assert.deepEqual(await tab.titles(), [report(server.origin, '0612', 'pw')]);
  await tab.close();
});

test('a two-page login carries the user name typed on the first page', async () => {
  const tab = await openTab('step1.html');
  await tab.page.fill('#user', 'cleo@a.test');
  await Promise.all([tab.page.waitForURL('**/step2.html*'), tab.page.click('#next')]);
  await tab.page.fill('#pass', 'pw2');
  await tab.page.click('#rb');
  assert.deepEqual(await tab.titles(), [report(server.origin, 'cleo@a.test', 'pw2')]);
  await tab.close();
});

test('a form that navigates at once is reported again by the next page', async () => {
  const tab = await openTab('login.html');
  await tab.page.fill('#user', 'dan');
  await tab.page.fill('#pass', 'pw');
  await Promise.all([tab.page.waitForURL('**/landed.html*'), tab.page.click('#go')]);
  assert.deepEqual(await tab.titles(), [], 'the new document starts a new record');
  await tab.page.clock.runFor(399);
  assert.deepEqual(await tab.titles(), []);
  await tab.page.clock.runFor(2);
  assert.deepEqual(await tab.titles(), [report(server.origin, 'dan', 'pw')]);
  await tab.page.clock.runFor(10);
  assert.equal(await tab.page.title(), 'Bienvenue');
  // Once only: the kept report is gone.
  await tab.page.reload();
  await tab.page.clock.runFor(1000);
  assert.deepEqual(await tab.titles(), []);
  await tab.close();
});
