// node bench/kid_text_filter_bench.mjs [--passes N]
// The kids-mode text filter on a 5,000-word page in headless chromium (the page tests' browser,
// from tests/pages): milliseconds for the script's first run, one fresh page per pass, median.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { launchBrowser, repoRoot } from '../tests/pages/lib/browser.mjs';

const passes = Number(process.argv[process.argv.indexOf('--passes') + 1]) || 9;
const script = await readFile(path.join(repoRoot, 'src/protection/scripts/kid_text_filter_script.js'), 'utf8');

const WORDS = ['la', 'maison', 'est', 'grande', 'merde', 'et', 'le', 'jardin', 'putain', 'fleuri',
  'enfant', 'école', 'salaud', 'livre', 'bâtard', 'soleil'];
function page5000() {
  const paragraphs = [];
  for (let p = 0; p < 250; p++) {
    const words = [];
    for (let w = 0; w < 20; w++) words.push(WORDS[(p * 20 + w * 7) % WORDS.length]);
    paragraphs.push(`<p>${words.join(' ')}</p>`);
  }
  return `<!DOCTYPE html><meta charset="utf-8"><title>Texte</title><body>${paragraphs.join('')}</body>`;
}

const browser = await launchBrowser();
const times = [];
try {
  const context = await browser.newContext();
  await context.route(/^https:\/\//, (route) => route.fulfill({ contentType: 'text/html', body: page5000() }));
  for (let i = 0; i <= passes; i++) {
    const page = await context.newPage();
    await page.goto('https://bench.test/');
    const ms = await page.evaluate((s) => {
      const t = performance.now();
      (0, eval)(s);
      return performance.now() - t;
    }, script);
    const masked = await page.evaluate(() => document.body.textContent.includes('m****'));
    if (!masked) throw new Error('the page was not masked');
    if (i > 0) times.push(ms);
    await page.close();
  }
} finally {
  await browser.close();
}
times.sort((a, b) => a - b);
console.log(JSON.stringify({ words: 5000, passes, median_ms: times[times.length >> 1], max_ms: times.at(-1) }));
