// Kids mode's page scripts in real pages: coarse words masked, images blurred, the SafeSearch
// keeper after an in-page address change, the video site's restricted mode.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { launchBrowser, repoRoot } from './lib/browser.mjs';

let browser;
const scripts = {};

before(async () => {
  browser = await launchBrowser();
  for (const name of ['kid_text_filter_script', 'safe_search_keeper_script', 'youtube_restricted_script']) {
    scripts[name] = await readFile(path.join(repoRoot, `src/protection/scripts/${name}.js`), 'utf8');
  }
});
after(() => browser?.close());

async function openSite(url, body, title = 'Page') {
  const context = await browser.newContext();
  const page = await context.newPage();
  await context.route(/^https:\/\//, (route) => route.fulfill({
    contentType: 'text/html',
    body: `<!DOCTYPE html><meta charset="utf-8"><title>${title}</title><body>${body}</body>`,
  }));
  await page.goto(url);
  return { page, context };
}

const filter = (page) => page.evaluate(scripts.kid_text_filter_script);

test('coarse words are masked, other text and form fields are not', async () => {
  const { page, context } = await openSite('https://site.test/',
    '<p id="a">Quel bâtard ! Putain de MERDE, fuckin shitty.</p>' +
    '<p id="b">disputes, connardise, salopette, chiantes, computer, pédé.</p>' +
    '<input id="i" value="merde"><textarea id="t">merde</textarea><code id="c">merde</code>' +
    '<pre id="p">merde</pre><div id="e" contenteditable="true">merde</div>');
  await filter(page);
  const text = (id) => page.$eval('#' + id, (n) => ('value' in n && n.tagName !== 'DIV' ? n.value : n.textContent));
  assert.equal(await text('a'), 'Quel b***** ! P***** de M****, f***** s*****.');
  assert.equal(await text('b'), 'disputes, connardise, salopette, c*******, computer, p***.');
  for (const id of ['i', 't', 'c', 'p', 'e']) assert.equal(await text(id), 'merde', id);
  await filter(page);
  assert.equal(await text('a'), 'Quel b***** ! P***** de M****, f***** s*****.', 'runs once');
  await context.close();
});

test('text added later is masked after the batch delay', async () => {
  const { page, context } = await openSite('https://site.test/', '<p id="a">bonjour</p>');
  await filter(page);
  await page.evaluate(() => {
    const p = document.createElement('p');
    p.id = 'late';
    p.textContent = 'quelle merde';
    document.body.append(p);
    document.getElementById('a').firstChild.nodeValue = 'salaud';
  });
  await page.waitForTimeout(600);
  assert.equal(await page.$eval('#late', (n) => n.textContent), 'quelle m****');
  assert.equal(await page.$eval('#a', (n) => n.textContent), 's*****');
  await context.close();
});

const blurred = (page) => page.$$eval('img', (imgs) => Object.fromEntries(imgs.map((i) => [i.id,
  i.style.getPropertyValue('filter') === 'blur(24px) grayscale(30%)' &&
  i.style.getPropertyPriority('filter') === 'important' &&
  /^inset\(0(px)?\)$/.test(i.style.getPropertyValue('clip-path'))])));

test('images are blurred by their context', async () => {
  const { page, context } = await openSite('https://site.test/',
    '<img id="alt" alt="Plage en bikini" width="64" height="64">' +
    '<a href="https://x.test/nsfw/1"><img id="link" width="64" height="64"></a>' +
    '<figure><img id="fig" width="64" height="64"><figcaption>Seins nus</figcaption></figure>' +
    '<img id="tok" title="essex county" width="64" height="64">' +
    '<img id="plain" alt="Un chat" width="200" height="200">');
  await filter(page);
  assert.deepEqual(await blurred(page), { alt: true, link: true, fig: true, tok: false, plain: false });
  await page.evaluate(() => { document.getElementById('plain').alt = 'lingerie'; });
  await page.waitForTimeout(600);
  assert.equal((await blurred(page)).plain, true, 'an attribute change is checked again');
  await context.close();
});

test('on a suspicious page, images of 64 px and more are blurred, icons are not', async () => {
  const { page, context } = await openSite('https://site.test/',
    '<img id="icon" width="48" height="48"><img id="big" width="64" height="64">', 'Vidéos porno');
  await filter(page);
  assert.deepEqual(await blurred(page), { icon: false, big: true });
  await context.close();
});

test('the keeper puts the parameter back after an in-page address change', async () => {
  const { page, context } = await openSite('https://www.google.com/search?q=a&safe=active', '');
  await page.evaluate(`${scripts.safe_search_keeper_script.trimEnd()}("safe", "active");`);
  await page.evaluate(() => history.pushState(null, '', '/search?q=b'));
  await page.waitForURL(/safe=active/, { timeout: 3000 });
  assert.equal(new URL(page.url()).searchParams.get('q'), 'b');
  await page.evaluate(() => history.pushState(null, '', '/maps?x=1'));
  await page.waitForTimeout(900);
  assert.equal(new URL(page.url()).pathname, '/maps', 'not a result page: left alone');
  await context.close();
});

test('restricted mode: the cookie and at most one reload per tab session', async () => {
  const { page, context } = await openSite('https://www.youtube.com/', '');
  let loads = 0;
  page.on('load', () => { loads += 1; });
  await page.evaluate(scripts.youtube_restricted_script);
  await page.waitForLoadState('load');
  await page.waitForTimeout(300);
  assert.equal(loads, 1);
  assert.match(await page.evaluate(() => document.cookie), /PREF=f2=8000000/);
  await page.evaluate(() => { document.cookie = 'PREF=; max-age=0; domain=.youtube.com; path=/'; });
  await page.evaluate(scripts.youtube_restricted_script);
  await page.waitForTimeout(300);
  assert.equal(loads, 1, 'no second reload even when the cookie did not stick');
  await context.close();
});
