// The shared theme script and the theme window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openOwnPage } from './lib/serve.mjs';

const suite = pageSuite();


// Opens theme.html; `bridge` false leaves the page without a bridge.
async function openThemePage({ theme, replies = {}, bridge = true, refuseListen = false } = {}) {
  const globals = theme === undefined ? {} : { __QOVI_THEME: theme };
  const { page, bridge: fake, errors } = await openOwnPage(suite.browser, suite.server, 'theme.html',
    { label: 'theme', globals, replies, refuseListen, bridge });
  return { page, fake, errors };
}

function rootVars(page) {
  return page.evaluate(() => {
    const s = document.documentElement.style;
    const names = ['--bg', '--bg-2', '--panel', '--bg2', '--bg-3', '--row', '--text', '--muted',
      '--gold', '--usage', '--accent', '--accent-ink'];
    const out = Object.fromEntries(names.map((n) => [n, s.getPropertyValue(n)]));
    out.theme = document.documentElement.getAttribute('data-theme');
    return out;
  });
}

test('theme values are normalised to a known preset and a six-digit accent', async () => {
  const { page } = await openThemePage({ bridge: false });
  const cases = [
    ['default record', { preset: 'violet', accent: null }, { preset: 'violet', accent: null }],
    ['unknown preset', { preset: 'rose', accent: null }, { preset: 'violet', accent: null }],
    ['inherited name', { preset: 'toString' }, { preset: 'violet', accent: null }],
    ['capital accent kept', { preset: 'nuit', accent: '#ABCDEF' }, { preset: 'nuit', accent: '#ABCDEF' }],
    ['accent trimmed', { preset: 'ocean', accent: ' #12ab9f ' }, { preset: 'ocean', accent: '#12ab9f' }],
    ['three digits ignored', { preset: 'clair', accent: '#abc' }, { preset: 'clair', accent: null }],
    ['accent without #', { preset: 'clair', accent: '123456' }, { preset: 'clair', accent: null }],
    ['accent not a text', { preset: 'clair', accent: 123456 }, { preset: 'clair', accent: null }],
    ['JSON text', '{"preset":"ardoise","accent":"#34d399"}', { preset: 'ardoise', accent: '#34d399' }],
    ['text that is not JSON', '{preset', { preset: 'violet', accent: null }],
    ['bare number', 42, { preset: 'violet', accent: null }],
    ['number as JSON text', '42', { preset: 'violet', accent: null }],
    ['list', ['nuit'], { preset: 'violet', accent: null }],
    ['null', null, { preset: 'violet', accent: null }],
  ];
  for (const [name, input, want] of cases) {
    const got = await page.evaluate((v) => window.__qoviApplyTheme(v), input);
    assert.deepEqual(got, want, name);
  }
  await page.close();
});

test('applying a theme sets the colour variables, the ink on the accent and data-theme', async () => {
  const { page } = await openThemePage({ bridge: false });
  await page.evaluate(() => window.__qoviApplyTheme({ preset: 'nuit', accent: '#ABCDEF' }));
  assert.deepEqual(await rootVars(page), {
    '--bg': '#0e1014', '--bg-2': '#161922', '--panel': '#161922', '--bg2': '#161922',
    '--bg-3': '#222633', '--row': '#222633', '--text': '#e6e9f0', '--muted': '#8a91a3',
    '--gold': '#e3b341', '--usage': '#b6e000', '--accent': '#ABCDEF', '--accent-ink': '#15102e',
    theme: 'nuit',
  });
  const inks = [
    ['#ffffff', '#15102e'], ['#8b7bff', '#ffffff'], ['#000000', '#ffffff'],
    ['#f5b13d', '#ffffff'], ['#d4ff00', '#15102e'], ['#e0443e', '#ffffff'],
  ];
  for (const [accent, ink] of inks) {
    await page.evaluate((a) => window.__qoviApplyTheme({ preset: 'violet', accent: a }), accent);
    assert.equal((await rootVars(page))['--accent-ink'], ink, accent);
  }
  // The palette's own accent when the record has none.
  await page.evaluate(() => window.__qoviApplyTheme({ preset: 'clair', accent: '#abc' }));
  const clair = await rootVars(page);
  assert.equal(clair['--accent'], '#6a4bff');
  assert.equal(clair['--bg'], '#f4f5fb');
  await page.close();
});

test('the injected theme shows without a bridge, and the default when none is injected', async () => {
  const injected = await openThemePage({ bridge: false, theme: { preset: 'ocean', accent: null } });
  assert.equal((await rootVars(injected.page))['--bg'], '#0d1830');
  await injected.page.close();
  const none = await openThemePage({ bridge: false });
  const vars = await rootVars(none.page);
  assert.equal(vars.theme, 'violet');
  assert.equal(vars['--accent'], '#8b7bff');
  assert.deepEqual(none.errors, []);
  await none.page.close();
});

test('the stored theme replaces the injected one and live changes repaint the page', async () => {
  const { page, fake } = await openThemePage({
    theme: { preset: 'violet', accent: null },
    replies: { load_theme: { value: '{"preset":"ardoise","accent":null}' } },
  });
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'ardoise');
  await fake.emit('theme-changed', '{"preset":"nuit","accent":"#ABCDEF"}');
  const vars = await rootVars(page);
  assert.equal(vars.theme, 'nuit');
  assert.equal(vars['--accent'], '#ABCDEF');
  await page.close();
});

test('a refused listen and a failing load_theme leave the injected theme, without errors', async () => {
  const { page, fake, errors } = await openThemePage({
    theme: { preset: 'clair', accent: '#e0443e' },
    replies: { load_theme: { error: 'Action non autorisée depuis une page web.' } },
    refuseListen: true,
  });
  assert.equal((await fake.calls('load_theme')).length, 2, 'theme script and theme window');
  const vars = await rootVars(page);
  assert.equal(vars.theme, 'clair');
  assert.equal(vars['--accent'], '#e0443e');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the theme window saves a picked palette, accent and reset', async () => {
  const { page, fake } = await openThemePage({
    replies: { load_theme: { value: '{"preset":"ocean","accent":null}' }, save_theme: { value: null } },
  });
  await page.waitForFunction(() => document.querySelector('.card.current')?.dataset.preset === 'ocean');
  assert.equal(await page.locator('.card').count(), 5);
  assert.equal(await page.locator('.card.current .card-check').textContent(), '✓');

  await page.locator('.card[data-preset="nuit"]').dispatchEvent('click');
  await page.locator('.swatch[data-colour="#ef7d2e"]').dispatchEvent('click');
  const saves = (await fake.calls('save_theme')).map((c) => JSON.parse(c.args.data));
  assert.deepEqual(saves, [{ preset: 'nuit', accent: null }, { preset: 'nuit', accent: '#ef7d2e' }]);
  assert.equal((await rootVars(page))['--accent'], '#ef7d2e');
  assert.equal(await page.locator('.swatch.selected').getAttribute('data-colour'), '#ef7d2e');
  // The cards show the chosen accent as their fourth swatch.
  const fourth = await page.locator('.card[data-preset="clair"] .card-swatches span').nth(3)
    .evaluate((n) => getComputedStyle(n).backgroundColor);
  assert.equal(fourth, 'rgb(239, 125, 46)');

  // Moving the colour picker previews without saving; confirming saves.
  await fake.clearCalls();
  await page.locator('#custom').evaluate((input) => {
    input.value = '#123456';
    input.dispatchEvent(new Event('input'));
  });
  assert.equal((await rootVars(page))['--accent'], '#123456');
  assert.deepEqual(await fake.calls('save_theme'), []);
  await page.locator('#custom').evaluate((input) => input.dispatchEvent(new Event('change')));
  assert.deepEqual(JSON.parse((await fake.calls('save_theme'))[0].args.data),
    { preset: 'nuit', accent: '#123456' });

  await page.locator('#reset').dispatchEvent('click');
  const last = (await fake.calls('save_theme')).at(-1);
  assert.deepEqual(JSON.parse(last.args.data), { preset: 'violet', accent: null });
  assert.equal(await page.locator('.swatch.own').textContent(), '✓');
  await page.close();
});
