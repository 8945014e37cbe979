// The about window: version, date and logo.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openOwnPage } from './lib/serve.mjs';

const suite = pageSuite();

// The about window has no listen permission, like the host's.
function openAbout(globals, { clock = new Date('2026-12-21T10:00:00Z'), ...rest } = {}) {
  return openOwnPage(suite.browser, suite.server, 'about.html', {
    label: 'about', clock, refuseListen: true,
    globals: { __QOVI_THEME: { preset: 'violet', accent: null }, ...globals }, ...rest,
  });
}

const lines = (page) => page.evaluate(() => ({
  version: document.getElementById('version').textContent,
  date: document.getElementById('date').textContent,
}));

test('the version from the host, else 0.1.0; the date in French long form', async () => {
  const cases = [
    ['host version', { __QOVI_VERSION: '0.3.0' }, { version: '0.3.0', date: '21 décembre 2026' }],
    ['no version', {}, { version: '0.1.0', date: '21 décembre 2026' }],
    ['empty version', { __QOVI_VERSION: '' }, { version: '0.1.0', date: '21 décembre 2026' }],
    ['date given', { __QOVI_VERSION: '0.3.0', __QOVI_DATE: '1er mai 2026' },
      { version: '0.3.0', date: '1er mai 2026' }],
  ];
  for (const [name, globals, want] of cases) {
    const { page, errors } = await openAbout(globals);
    assert.deepEqual(await lines(page), want, name);
    assert.deepEqual(errors, [], name);
    await page.close();
  }
  const march = await openAbout({}, { clock: new Date('2027-03-01T12:00:00Z') });
  assert.equal((await lines(march.page)).date, '1 mars 2027');
  await march.page.close();
});

test('the logo shows, and is hidden when it cannot be loaded', async () => {
  const shown = await openAbout({});
  await shown.page.waitForFunction(() => document.getElementById('logo').complete);
  assert.deepEqual(await shown.page.locator('#logo').evaluate((n) => [n.naturalWidth, n.offsetWidth]), [256, 92]);
  await shown.page.close();

  const { page } = await openAbout({}, { bridge: false, files: { 'app-icon.png': 'pas une image' } });
  await page.waitForFunction(() => document.getElementById('logo').classList.contains('failed'));
  assert.equal(await page.locator('#logo').isVisible(), false);
  assert.equal((await lines(page)).version, '0.1.0');
  await page.close();
});
