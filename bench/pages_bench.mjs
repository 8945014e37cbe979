// Favourites and history pages in headless chromium on the fake bridge: the time from the start
// of navigation to the first complete render (every row in the document), and of one search keystroke
// (input event to the forced layout after it). Run: node bench/pages_bench.mjs [OTHER_FRONTEND]
// With another copy of frontend/ (say, an older commit's), the runs alternate between the two
// trees, so that both medians come from the same minutes of a noisy machine.
// A blank page gives the floor: what opening any page costs here.
import path from 'node:path';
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

// Runs the check in the page every frame from the start of the document and keeps the time it
// first holds: the harness itself only looks after the load event and a round trip.
function watchFrames(check) {
  const tick = () => {
    const at = check();
    if (at) window.__benchFirst = at;
    else requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

async function measureOne(browser, server, { open, done, search, redraw }) {
  const context = await browser.newContext();
  const watched = {
    newPage: async () => {
      const page = await context.newPage();
      await page.addInitScript({ content: `(${watchFrames})(${done})` });
      return page;
    },
  };
  const { page } = await open(watched, server);
  // Each check answers the time it first holds; the harness polls it every frame once the page
  // has loaded, the page itself from its start.
  const seen = await (await page.waitForFunction(done, null, { polling: 'raf' })).jsonValue();
  const first = await (await page.waitForFunction(() => window.__benchFirst)).jsonValue();
  const figures = { first, seen };
  if (redraw) figures.redraw = await page.evaluate(redraw);
  if (search) {
    figures.key = await page.evaluate(([sel, text]) => {
      const field = document.querySelector(sel);
      const t0 = performance.now();
      field.value = text;
      field.dispatchEvent(new Event('input'));
      void document.body.offsetHeight;
      return performance.now() - t0;
    }, search);
  }
  await context.close();
  return figures;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Medians per tree of each figure, the trees' runs taking turns.
async function measure(browser, servers, spec) {
  const runs = servers.map(() => []);
  for (let run = 0; run < RUNS; run++) {
    for (const [i, server] of servers.entries()) runs[i].push(await measureOne(browser, server, spec));
  }
  return runs.map((list) => Object.fromEntries(['first', 'seen', 'key', 'redraw']
    .filter((k) => k in list[0]).map((k) => [k, median(list.map((f) => f[k]))])));
}

const LABELS = { first: 'first render', seen: 'as the harness sees it', key: 'search keystroke', redraw: 'bar redrawn alone' };

function describe(name, medians, trees) {
  const parts = Object.keys(medians[0]).map((k) => {
    const values = medians.map((m) => m[k].toFixed(1) + ' ms');
    const ratio = medians.length > 1 ? ` (${(medians[0][k] / medians[1][k]).toFixed(2)}×)` : '';
    return `${LABELS[k]} ${values.join(' vs ')}${ratio}`;
  });
  return `${name}: ${parts.join(', ')} (median of ${RUNS}${trees})`;
}

const other = process.argv[2] ? path.resolve(process.argv[2]) : null;
const browser = await launchBrowser();
const servers = [await serveFrontend()];
if (other) servers.push(await serveFrontend(other));
const cases = [
  ['blank page', {
    open: (c, s) => openOwnPage(c, s, 'blank.html', { label: 'history', globals: THEME,
      files: { 'blank.html': '<!DOCTYPE html><html lang="fr"><meta charset="utf-8"><p id="x">x</p>' } }),
    done: () => document.getElementById('x') !== null && performance.now(),
  }],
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
const trees = other ? `, this tree vs ${other}, alternating` : '';
for (const [name, spec] of cases) console.log(describe(name, await measure(browser, servers, spec), trees));
await browser.close();
for (const server of servers) await server.close();
