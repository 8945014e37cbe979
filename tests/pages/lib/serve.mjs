// Serves frontend/ on a loopback port, the way the host serves its embedded assets.
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { before, after } from 'node:test';
import { frontendDir, launchBrowser } from './browser.mjs';
import { installFakeBridge } from './fake-bridge.mjs';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.json': 'application/json', '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// `root` serves another copy of the pages (the benchmark compares two trees).
export async function serveFrontend(root = frontendDir) {
  const server = http.createServer(async (req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
    const file = path.join(root, name);
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await fs.readFile(file);
      res.writeHead(200, {
        'content-type': TYPES[path.extname(file)] || 'application/octet-stream',
        // The same rule as the host: no remote and no inline script.
        'content-security-policy': "script-src 'self'",
      });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    base: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Opens an own page with the fake bridge; requests leaving the loopback server fail, as
// favicons of web sites would without a network.
// `files` stands in for other front-end files or adds test pages (name to text);
// `bridge: false` leaves the page without a bridge, with its globals only.
export async function openOwnPage(opener, server, file, options = {}) {
  const { clock, files = {}, bridge: withBridge = true, ...bridgeOptions } = options;
  const page = await opener.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) errors.push(m.text());
  });
  await page.route(/^(?!http:\/\/127\.0\.0\.1)/, (route) => route.abort());
  for (const [name, body] of Object.entries(files)) {
    const contentType = TYPES[path.extname(name)] || 'text/javascript';
    await page.route(server.base + name, (route) => route.fulfill({
      contentType, body, headers: { 'content-security-policy': "script-src 'self'" },
    }));
  }
  if (clock !== undefined) {
    // A paused clock: time moves only when the test says so.
    const at = new Date(clock).getTime();
    await page.clock.install({ time: at - 1000 });
    await page.clock.pauseAt(at);
  }
  let bridge = null;
  if (withBridge) bridge = await installFakeBridge(page, bridgeOptions);
  else await page.addInitScript((g) => Object.assign(window, g), bridgeOptions.globals ?? {});
  await page.goto(server.base + file);
  return { page, bridge, errors };
}

// The commands the host side answers today; every other one fails as unknown.
export const TAB_REPLIES = Object.fromEntries(['tab_create', 'tab_activate', 'tab_navigate', 'tab_close',
  'tab_back', 'tab_forward', 'tab_reload', 'tab_repair', 'tab_zoom', 'open_nav_menu', 'open_window']
  .map((name) => [name, { value: null }]));

export function openChrome(opener, server, { win = 0, isPrivate = false, replies = {}, ...rest } = {}) {
  return openOwnPage(opener, server, 'index.html', {
    label: 'chrome-' + win,
    globals: { __QOVI_WIN: win, __QOVI_PRIVATE: isPrivate, __QOVI_THEME: { preset: 'violet', accent: null } },
    replies: { ...TAB_REPLIES, ...replies },
    ...rest,
  });
}

// One browser and one server for a test file, started before its tests and closed after;
// `setUp` then runs with the suite (one hook, so it always runs after the start).
export function pageSuite(setUp) {
  const suite = { browser: null, server: null };
  before(async () => {
    suite.browser = await launchBrowser();
    suite.server = await serveFrontend();
    if (setUp) await setUp(suite);
  });
  after(async () => {
    await suite.browser?.close();
    await suite.server?.close();
  });
  return suite;
}
