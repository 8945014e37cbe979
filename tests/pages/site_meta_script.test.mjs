// The site learner in real pages: which name and icon it reports, once per host and tab session,
// and the page's own title given back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { launchBrowser, repoRoot } from './lib/browser.mjs';
import { recordTitles } from './fixtures/context/harness.mjs';

let browser;
let learner;

before(async () => {
  browser = await launchBrowser();
  learner = await readFile(path.join(repoRoot, 'src/data/scripts/site_meta_script.js'), 'utf8');
});
after(() => browser?.close());

async function openSite(head) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addInitScript(recordTitles);
  await context.route('https://site.test/**', (route) => route.fulfill({
    contentType: 'text/html', body: `<!DOCTYPE html><meta charset="utf-8"><title>Titre</title>${head}`,
  }));
  await page.goto('https://site.test/page');
  return { page, context };
}

// The report's pairs, or null when the page sent none.
async function learn(page) {
  await page.evaluate(learner);
  await page.waitForTimeout(50);
  const titles = await page.evaluate(() => window.__titles);
  const report = titles.find((t) => t.startsWith('\u0001PWSITE\u0001'));
  if (!report) return null;
  const pairs = new URLSearchParams(report.slice(8));
  return { n: pairs.get('n'), i: pairs.get('i'), title: await page.title(), raw: report.slice(8) };
}

test('name and icon chosen from the declarations', async () => {
  const cases = [
    ['application-name first, trimmed',
      '<meta property="og:site_name" content="OG"><meta name="application-name" content="  App  ">',
      { n: 'App', i: '' }],
    ['empty application-name falls through',
      '<meta name="application-name" content=" "><meta property="og:site_name" content="OG">', { n: 'OG', i: '' }],
    ['apple title last', '<meta name="apple-mobile-web-app-title" content="Pomme">', { n: 'Pomme', i: '' }],
    ['icon nearest 64 px, https only',
      '<link rel="icon" sizes="16x16" href="/16.png"><link rel="icon" sizes="192x192" href="/192.png">' +
      '<link rel="icon" sizes="64x64" href="http://other.test/64.png"><link rel="shortcut icon" sizes="48x48" href="/48.png">',
      { n: '', i: 'https://site.test/48.png' }],
    ['apple-touch-icon counts as 180, plain icon as 32, first of equals wins',
      '<link rel="apple-touch-icon" href="/apple.png"><link rel="icon" href="/a.ico"><link rel="icon" href="/b.ico">',
      { n: '', i: 'https://site.test/a.ico' }],
    ['data and javascript icons are not https',
      '<link rel="icon" href="data:image/png;base64,AA"><link rel="icon" href="javascript:alert(1)">', null],
    ['nothing declared', '', null],
  ];
  for (const [what, head, want] of cases) {
    const { page, context } = await openSite(head);
    const got = await learn(page);
    assert.deepEqual(got && { n: got.n, i: got.i }, want, what);
    if (got) assert.equal(got.title, 'Titre', what);
    await context.close();
  }
});

test('once per host and tab session, and a cut surrogate pair still encodes', async () => {
  // One unit and 40 pairs: the cut at 80 units falls inside the last pair.
  const long = '😀'.repeat(40) + 'x';
  const { page, context } = await openSite(`<meta name="application-name" content="${'a' + long}">`);
  const got = await learn(page);
  assert.equal(got.n, 'a' + '😀'.repeat(39) + '\uFFFD');
  await page.reload();
  await page.evaluate(() => { window.__titles = []; });
  assert.equal(await learn(page), null);
  await context.close();
});
