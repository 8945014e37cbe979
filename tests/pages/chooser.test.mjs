// The saved-login chooser in a real page: what it lists, filtering as the user types, the
// keyboard, and what a pick hands the host. The page's world stands in for the isolated one,
// with a recorder as the isolated world's handler.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { launchBrowser, repoRoot } from './lib/browser.mjs';
import { serveFixtures, CLOCK_START } from './fixtures/context/harness.mjs';

let browser;
let server;
let script;

const ACCS = [{ id: 'o|ann', u: 'ann' }, { id: 'o|bea', u: 'bea' }, { id: 'o|', u: '' }, { id: 'o|anna', u: 'anna' }];

before(async () => {
  const dir = path.join(repoRoot, 'src/protection/scripts');
  const [setter, suggest] = await Promise.all([readFile(path.join(dir, 'pw_set_value.js'), 'utf8'),
    readFile(path.join(dir, 'pw_suggest.js'), 'utf8')]);
  script = (pick) => `(function(){var ACCS=${JSON.stringify(ACCS)},PICK=${JSON.stringify(pick)};${setter}${suggest}})();`;
  [browser, server] = await Promise.all([launchBrowser(), serveFixtures()]);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function openPage(pick = null) {
  const page = await browser.newPage();
  await page.clock.install({ time: CLOCK_START });
  await page.addInitScript(() => {
    window.__posted = [];
    window.webkit = { messageHandlers: { qoviIsolated: { postMessage: (m) => window.__posted.push(JSON.parse(m)) } } };
  });
  await page.goto(`${server.origin}/chooser.html`);
  await page.evaluate(script(pick));
  const chooser = () => page.evaluate(() => {
    const host = document.querySelector('qovi-pw');
    return host ? 'open' : 'closed';
  });
  return { page, chooser, posted: () => page.evaluate(() => window.__posted) };
}

test('keyboard picks fill the user name and ask the host for the password', async () => {
  const { page, chooser, posted } = await openPage();
  await page.click('#user');
  assert.equal(await chooser(), 'open');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  // bea is named on the page: it comes first; up from the first row wraps to the last.
  await page.keyboard.press('Enter');
  assert.equal(await chooser(), 'closed');
  assert.equal(await page.inputValue('#user'), 'anna');
  assert.deepEqual(await posted(), [{ pick: 'o|anna', fill: true }]);
  await page.close();
});

test('typing narrows the list, the password field closes it, Escape too', async () => {
  const { page, chooser, posted } = await openPage();
  await page.click('#user');
  await page.keyboard.type('an');
  assert.equal(await chooser(), 'open');
  await page.keyboard.press('Enter');
  assert.equal(await page.inputValue('#user'), 'ann');
  await page.fill('#user', '');
  await page.keyboard.type('zz');
  assert.equal(await chooser(), 'closed', 'no user name starts with zz');
  await page.click('#pass');
  assert.equal(await chooser(), 'open');
  await page.keyboard.type('x');
  assert.equal(await chooser(), 'closed');
  await page.click('#user');
  await page.keyboard.press('Escape');
  assert.equal(await chooser(), 'closed');
  assert.deepEqual(await posted(), [{ pick: 'o|ann', fill: true }]);
  await page.close();
});

test('events the page dispatches itself pick nothing', async () => {
  const { page, chooser, posted } = await openPage();
  await page.click('#user');
  await page.evaluate(() => {
    const u = document.getElementById('user');
    u.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  });
  assert.equal(await chooser(), 'open');
  assert.deepEqual(await posted(), []);
  await page.close();
});

test('a recent pick asks the host to fill the first empty password field', async () => {
  const { page, posted } = await openPage('o|bea');
  await page.clock.runFor(600);
  assert.deepEqual(await posted(), [{ fill: true }]);
  await page.close();
});
