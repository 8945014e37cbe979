// Favourites and history pages in headless chromium on the fake bridge: the time from the start
// of navigation to the first complete render (every row in the document), and of one search keystroke
// (input event to the forced layout after it). Run: node bench/pages_bench.mjs
import { launchBrowser } from '../tests/pages/lib/browser.mjs';
import { serveFrontend, openOwnPage, openChrome } from '../tests/pages/lib/serve.mjs';

const RUNS = 7;
const THEME = { __QOVI_THEME: { preset: 'violet', accent: null } };

function historyData() {
  const now = Date.now();
  return JSON.stringify(Array.from({ length: 2000 }, (_, i) => ({
    ts: now - (2000 - i) * 60_000, url: `https://site${i % 150}.example/page/${i}?q=${i}`,
  })));
}

function managerData() {
  return JSON.stringify(Array.from({ length: 200 }, (_, f) => ({
    type: 'folder', name: `Dossier ${f}`,
    children: Array.from({ length: 25 }, (_, i) => ({
      type: 'link', url: `https://s${f}.example/${i}`, title: `Lien ${f}-${i}`,
    })),
  })));
}

function barData() {
  return JSON.stringify(Array.from({ length: 300 }, (_, i) => (i % 10 === 0
    ? { type: 'folder', name: `Dossier ${i}`, children: [] }
    : { type: 'link', url: `https://s${i}.example/`, title: `Lien ${i}` })));
}

async function measure(browser, server, { open, done, search, redraw }) {
  const first = [];
  const keys = [];
  const redraws = [];
  for (let run = 0; run < RUNS; run++) {
    const context = await browser.newContext();
    const { page } = await open(context, server);
    // Each check answers the time it first holds, polled every frame.
    const at = await page.waitForFunction(done, null, { polling: 'raf' });
    first.push(await at.jsonValue());
    if (redraw) redraws.push(await page.evaluate(redraw));
    if (search) {
      keys.push(await page.evaluate(([sel, text]) => {
        const field = document.querySelector(sel);
        const t0 = performance.now();
        field.value = text;
        field.dispatchEvent(new Event('input'));
        void document.body.offsetHeight;
        return performance.now() - t0;
      }, search));
    }
    await context.close();
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  return { first: median(first), key: keys.length ? median(keys) : null,
    redraw: redraws.length ? median(redraws) : null };
}

const browser = await launchBrowser();
const server = await serveFrontend();
const cases = [
  ['history, 2,000 visits', {
    open: (c, s) => openOwnPage(c, s, 'history.html', { label: 'history', globals: THEME,
      replies: { load_history: { value: historyData() } } }),
    done: () => document.querySelectorAll('#list .row').length === 2000 && performance.now(),
    search: ['#search', 'site1'],
  }],
  ['manager, 5,000 favourites in 200 folders', {
    open: (c, s) => openOwnPage(c, s, 'manager.html', { label: 'manager', globals: THEME,
      replies: { load_favorites: { value: managerData() } } }),
    done: () => document.querySelectorAll('#tree .trow').length === 201 && performance.now(),
    search: ['#search', 'lien 1'],
  }],
  ['favourites bar, 300 items', {
    open: (c, s) => openChrome(c, s, { replies: { load_favorites: { value: barData() } } }),
    done: () => document.querySelectorAll('#favlist .favchip').length === 300 && performance.now(),
    // The whole chrome page starts before the bar; the bar's own drawing, measured alone.
    redraw: () => {
      const t0 = performance.now();
      drawFavs();
      void document.body.offsetHeight;
      return performance.now() - t0;
    },
  }],
];
for (const [name, spec] of cases) {
  const { first, key, redraw } = await measure(browser, server, spec);
  const keyText = key === null ? '' : `, search keystroke ${key.toFixed(1)} ms`;
  const drawText = redraw === null ? '' : `, bar redrawn alone ${redraw.toFixed(1)} ms`;
  console.log(`${name}: first render ${first.toFixed(1)} ms${keyText}${drawText} (median of ${RUNS})`);
}
await browser.close();
await server.close();
