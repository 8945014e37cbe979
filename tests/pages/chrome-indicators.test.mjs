// Chrome page: impact badge, attention gauge and banner, downloads ring, ad blocking,
// kids mode, the password offer and indicators whose host side is missing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openChrome } from './lib/serve.mjs';

const HOME = 'https://duckduckgo.com/';
let shared;
const suite = pageSuite(async ({ browser, server }) => {
  shared = await openChrome(browser, server);
});

// Stands in for the impact-score script: one audited site, estimates from live signals.
const DIS_STUB = `window.QoviDIS = {
  ready: Promise.resolve({}),
  lookup(url) {
    return /^https:\\/\\/audited\\.example\\//.test(url)
      ? { domain: 'audited.example', score: 82, grade: 'A', label: 'Constructif', criteria: [] } : null;
  },
  estimate(sig) {
    return sig && (sig.autoplay || sig.infinite) ? { score: 56, grade: 'C', label: 'Mitigé', why: 'x', criteria: [] } : null;
  },
};`;

const text = (page, sel) => page.locator(sel).textContent();
const attr = (page, sel, name) => page.locator(sel).getAttribute(name);
const has = (page, sel, cls) => page.locator(sel).evaluate((n, c) => n.classList.contains(c), cls);

test('sizes read in o, Ko, Mo and Go with a decimal comma below 10', async () => {
  const cases = [[0, '0 o'], [1023, '1023 o'], [1024, '1,0 Ko'], [1536, '1,5 Ko'], [10 * 1024, '10 Ko'],
    [10 * 1024 * 1024, '10 Mo'], [1.5 * 1024 ** 3, '1,5 Go'], [5 * 1024 ** 4, '5120 Go']];
  for (const [bytes, want] of cases) {
    assert.equal(await shared.page.evaluate((b) => formatSize(b), bytes), want, String(bytes));
  }
});

test('the downloads ring shows progress, turns when a size is unknown and counts from two', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, {
    replies: { downloads_active: { value: '[{"received":512,"total":1024}]' } },
  });
  const state = async () => ({
    active: await has(page, '#dl', 'active'), spin: await has(page, '#dl', 'spin'),
    offset: await attr(page, '#dl-ring', 'stroke-dashoffset'), count: await text(page, '#dl-count'),
    title: await attr(page, '#dl', 'title'),
  });
  await page.waitForFunction(() => document.getElementById('dl').classList.contains('active'));
  assert.deepEqual(await state(), { active: true, spin: false, offset: '43.98', count: '',
    title: 'Téléchargement : 50 % (512 o sur 1,0 Ko)' });

  await bridge.emit('download-progress', [{ received: 2048, total: 2048 }]);
  assert.equal((await state()).offset, '0.88', 'at most 99 % before the end');
  assert.equal((await state()).title, 'Téléchargement : 99 % (2,0 Ko sur 2,0 Ko)');

  await bridge.emit('download-progress', [{ received: 1536, total: 4096 }, { received: 1024 * 1024, total: 0 }]);
  let s = await state();
  assert.deepEqual([s.spin, s.count, s.title], [true, '2', 'Téléchargement en cours : 1,0 Mo']);
  await bridge.emit('download-progress', [{ received: 0, total: 0 }]);
  s = await state();
  assert.deepEqual([s.spin, s.count, s.title], [true, '', 'Téléchargement en cours…']);

  await bridge.emit('download-progress', []);
  assert.deepEqual(await state(), { active: false, spin: false, offset: '87.96', count: '', title: 'Téléchargements' });
  await page.close();
});

test('download events show toasts and close a tab opened only for the download', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, { clock: new Date('2026-03-14T10:00:00Z') });
  await page.click('#tabadd');
  await bridge.emit('download-started', { close: true, id: 1, name: 'rapport.pdf', tab: 1 }, 'chrome-0');
  assert.equal(await text(page, '#toast'), 'Téléchargement : rapport.pdf…');
  assert.deepEqual(await page.evaluate(() => tabs.map((t) => t.id)), [0]);
  await bridge.emit('download-started', { close: false, id: 2, name: '', tab: 0 }, 'chrome-0');
  assert.equal(await text(page, '#toast'), 'Téléchargement : fichier…');

  await bridge.emit('download-finished', { name: 'rapport.pdf', success: true }, 'chrome-0');
  assert.equal(await text(page, '#toast'), 'Téléchargé : rapport.pdf');
  assert.equal(await has(page, '#dl', 'done'), true);
  await page.clock.runFor(1500);
  assert.equal(await has(page, '#dl', 'done'), false);
  await bridge.emit('download-finished', { name: 'gros.iso', success: false }, 'chrome-0');
  assert.equal(await text(page, '#toast'), 'Échec du téléchargement : gros.iso');
  await page.clock.runFor(3500);
  assert.equal(await has(page, '#toast', 'shown'), false);
  await page.close();
});

test('the impact badge grades the active page and reports it to the attention monitor once', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, {
    files: { 'dis-core.js': DIS_STUB },
    replies: { attention_site: { value: null } },
  });
  const reports = async () => (await bridge.calls('attention_site')).map((c) => c.args);
  await page.waitForFunction(() => window.QoviDIS);
  await bridge.emit('url-changed', { id: 0, url: 'https://audited.example/a' }, 'chrome-0');
  await bridge.emit('url-changed', { id: 0, url: 'https://audited.example/b' }, 'chrome-0');
  assert.equal(await text(page, '#impact'), 'A');
  assert.equal(await attr(page, '#impact', 'class'), 'grade-A');
  assert.equal(await attr(page, '#impact', 'title'), 'Digital Impact Score : A — 82/100 (cliquer pour le détail)');

  await bridge.emit('url-changed', { id: 0, url: 'https://videos.example/' }, 'chrome-0');
  await bridge.emit('impact-signal', { id: 0, autoplay: true, infinite: false }, 'chrome-0');
  await bridge.emit('impact-signal', { id: 0, autoplay: false, infinite: false }, 'chrome-0');
  assert.equal(await text(page, '#impact'), '~C');
  assert.equal(await attr(page, '#impact', 'class'), 'grade-C estimate');
  assert.equal(await attr(page, '#impact', 'title'), 'Digital Impact Score : ~C, estimation (cliquer pour le détail)');

  await page.click('#impact');
  const [pop] = await bridge.calls('open_dis_pop');
  assert.deepEqual(JSON.parse(pop.args.data), {
    host: 'videos.example', url: 'https://videos.example/', sig: { autoplay: true, infinite: false },
    audited: null, estimate: { score: 56, grade: 'C', label: 'Mitigé', why: 'x', criteria: [] },
  });
  const box = await page.locator('#impact').boundingBox();
  assert.equal(pop.args.x, Math.round(Math.max(0, box.x - 12)));

  // A new page clears the signals.
  await bridge.emit('url-changed', { id: 0, url: 'https://videos.example/2' }, 'chrome-0');
  assert.equal(await text(page, '#impact'), '?');
  await bridge.emit('url-changed', { id: 0, url: 'about:blank' }, 'chrome-0');
  assert.deepEqual(await reports(), [
    { score: null, internal: false }, { score: 82, internal: false }, { score: null, internal: false },
    { score: 56, internal: false }, { score: null, internal: false }, { score: null, internal: true },
  ]);
  await page.close();
});

test('the attention gauge draws the status; a missing or bad one changes nothing', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, {
    replies: { attention_state: { value: '{"status":"ok","zone":3,"score":64,"uncertainty":6,"label":"Fragmentée","partial":true}' } },
  });
  await page.waitForFunction(() => document.getElementById('attn-val').textContent === '64');
  assert.equal(await attr(page, '#attn', 'class'), 'zone3');
  assert.equal(await attr(page, '#attn', 'title'),
    'Impact attentionnel : 64/100 ±6 · Fragmentée (journée partiellement mesurée)');
  assert.equal(await page.locator('#attn-needle').evaluate((n) => n.style.transform), 'rotate(115.2deg)');

  await bridge.emit('attention-update', { status: 'ok', zone: 4, score: 130, uncertainty: 3, label: 'Dispersée' });
  assert.equal(await attr(page, '#attn', 'class'), 'zone4');
  assert.equal(await page.locator('#attn-needle').evaluate((n) => n.style.transform), 'rotate(180deg)');
  await bridge.emit('attention-update', null);
  assert.equal(await text(page, '#attn-val'), '130');
  await bridge.emit('attention-update', { status: 'starting', zone: 2, score: null });
  assert.equal(await attr(page, '#attn', 'class'), 'zone0');
  assert.equal(await text(page, '#attn-val'), '—');
  assert.equal(await attr(page, '#attn', 'title'), 'Impact attentionnel : mesure en cours…');
  await page.close();

  const missing = await openChrome(suite.browser, suite.server);
  assert.equal(await text(missing.page, '#attn-val'), '—');
  assert.deepEqual(missing.errors, []);
  await missing.page.close();
});

test('the orange banner shows only in the window the user is in', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, {
    clock: new Date('2026-03-14T10:00:00Z'), replies: { open_attention: { value: null } },
  });
  const shown = () => has(page, '#attnbanner', 'shown');
  const orange = { level: 'orange', score: 38, advice: 'Faites une pause.' };
  await bridge.emit('attention-alert', orange);
  assert.equal(await shown(), false, 'the host has not said that the window has the focus');
  // The page's own document is not focused: the user works in a tab of the window.
  await page.evaluate(() => { document.hasFocus = () => false; });
  await bridge.emit('window-focus', { focused: true, latest: true }, 'chrome-1');
  await bridge.emit('window-focus', { focused: true, latest: true });
  await bridge.emit('attention-alert', orange);
  assert.equal(await shown(), false, 'focus news for another chrome, or for nobody, is not ours');
  await bridge.emit('window-focus', { focused: true, latest: true }, 'chrome-0');
  await bridge.emit('attention-alert', { level: 'red', score: 12, advice: '' });
  assert.equal(await shown(), false, 'red is a window of its own');
  await bridge.emit('attention-alert', { level: 'orange', score: 38, advice: '<b>Faites une pause.</b>' });
  assert.equal(await shown(), true);
  assert.equal(await text(page, '#attnbanner-txt'), 'Attention fragmentée (score 38). <b>Faites une pause.</b>');
  await page.clock.runFor(44000);
  await bridge.emit('attention-alert', { level: 'orange', score: 35 });
  await page.clock.runFor(44000);
  assert.equal(await shown(), true, 'a new alert restarts the delay');
  await page.clock.runFor(1000);
  assert.equal(await shown(), false);

  await bridge.emit('attention-alert', { level: 'orange', score: 30 });
  await page.click('#attnbanner-more');
  assert.equal(await shown(), false);
  assert.equal((await bridge.calls('open_attention')).length, 1);
  await page.close();
});

test('the password offer saves or dismisses, and reports the answer', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, {
    replies: {
      pw_confirm_save: [{ value: true }, { value: false }, { error: 'verrouillé' }],
      pw_dismiss: { value: null },
    },
  });
  const offer = (username) => bridge.emit('offer-save-password', { origin: 'https://x.example', username }, 'chrome-0');
  await offer('<i>marie</i>');
  assert.equal(await text(page, '#pwprompt-txt'), 'Enregistrer le mot de passe pour <i>marie</i> ?');
  await page.click('#pwprompt-save');
  assert.equal(await has(page, '#pwprompt', 'shown'), false);
  await page.waitForFunction(() => document.getElementById('toast').textContent !== '');
  assert.equal(await text(page, '#toast'), 'Identifiant enregistré dans Mots de passe');
  await offer('');
  assert.equal(await text(page, '#pwprompt-txt'), 'Enregistrer le mot de passe ?');
  await page.click('#pwprompt-save');
  await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('Rien'));
  assert.equal(await text(page, '#toast'), 'Rien à enregistrer (invite expirée ou déjà connu)');
  await offer('a');
  await page.click('#pwprompt-save');
  await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('Échec'));
  assert.equal(await text(page, '#toast'), 'Échec de l\'enregistrement : verrouillé');
  await offer('b');
  await page.click('#pwprompt-no');
  assert.equal(await has(page, '#pwprompt', 'shown'), false);
  assert.equal((await bridge.calls('pw_dismiss')).length, 1);
  await page.close();
});

test('ad blocking shows its state and a click switches it', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, {
    replies: { adblock_get: [{ value: true }, { value: true }, { value: false }], adblock_set: { value: null } },
  });
  await page.waitForFunction(() => document.getElementById('adblock').classList.contains('on'));
  assert.equal(await attr(page, '#adblock', 'title'), 'Blocage pub activé — cliquer pour désactiver');
  await page.click('#adblock');
  await page.waitForFunction(() => !document.getElementById('adblock').classList.contains('on'));
  assert.equal(await text(page, '#toast'), 'Blocage désactivé — rechargez la page');
  await page.click('#adblock');
  await page.waitForFunction(() => document.getElementById('adblock').classList.contains('on'));
  assert.equal(await text(page, '#toast'), 'Blocage activé — rechargez la page');
  assert.deepEqual((await bridge.calls('adblock_set')).map((c) => c.args), [{ enabled: false }, { enabled: true }]);
  await page.close();
});

test('kids mode switched on sends blocked tabs home and reloads the other web tabs', async () => {
  const { page, bridge } = await openChrome(suite.browser, suite.server, {
    clock: new Date('2026-03-14T10:00:00Z'),
    replies: { kid_status: { value: { enabled: false } }, kid_check: { value: null } },
  });
  await page.waitForFunction(() => document.getElementById('kidfilter').title === 'Mode enfants : désactivé');
  await bridge.emit('url-changed', { id: 0, url: 'https://casino.example/' }, 'chrome-0');
  await page.click('#tabadd');
  await bridge.emit('url-changed', { id: 1, url: 'https://ecole.example/' }, 'chrome-0');
  await page.click('#tabadd');
  await bridge.emit('url-changed', { id: 2, url: 'about:blank' }, 'chrome-0');
  await page.locator('.tab').first().click();
  await bridge.clearCalls();
  await bridge.reply('kid_check', [{ value: 'Jeux d\'argent' }, { value: null }, { value: null }]);
  await bridge.emit('kid-changed', true);
  await page.waitForFunction(() => document.getElementById('address').value === 'https://duckduckgo.com/');
  assert.equal(await has(page, '#kidfilter', 'on'), true);
  const calls = (await bridge.calls()).filter((c) => c.name.startsWith('tab_')).map((c) => [c.name, c.args]);
  assert.deepEqual(calls, [['tab_navigate', { win: 0, id: 0, url: HOME }], ['tab_reload', { win: 0, id: 1 }]]);
  assert.equal(await page.locator('.tab-label').first().textContent(), 'Nouvel onglet');

  await bridge.emit('kid-changed', false);
  assert.equal(await attr(page, '#kidfilter', 'title'), 'Mode enfants : désactivé');

  // At most one refusal toast per 2 s.
  await bridge.emit('kid-blocked', { id: 0, host: 'casino.example', category: 'Jeux d\'argent' }, 'chrome-0');
  await page.clock.runFor(1000);
  await bridge.emit('kid-blocked', { id: 0, host: 'autre.example', category: 'Adulte' }, 'chrome-0');
  assert.equal(await text(page, '#toast'), 'Filtre enfants : « casino.example » bloqué (Jeux d\'argent)');
  await page.clock.runFor(1000);
  await bridge.emit('kid-blocked', { id: 0 }, 'chrome-0');
  assert.equal(await text(page, '#toast'), 'Filtre enfants : « site » bloqué (filtré)');
  await page.close();
});

test('indicators whose host side is missing keep their state and report nothing', async () => {
  const { page, bridge, errors } = await openChrome(suite.browser, suite.server);
  await page.click('#adblock');
  for (const id of ['hist', 'dl', 'pw', 'usage', 'attn', 'kidfilter', 'favmgr', 'theme', 'impact']) await page.click('#' + id);
  await bridge.emit('url-changed', { id: 0, url: 'https://example.com/' }, 'chrome-0');
  await page.evaluate(() => flushUsage());
  assert.equal(await has(page, '#adblock', 'on'), false);
  assert.equal(await attr(page, '#adblock', 'title'), 'Blocage pub et sites malveillants');
  assert.equal(await attr(page, '#kidfilter', 'title'), 'Mode enfants');
  assert.equal(await has(page, '#dl', 'active'), false);
  assert.equal(await text(page, '#toast'), '');
  assert.deepEqual(errors, []);
  const asked = new Set((await bridge.calls()).map((c) => c.name));
  for (const name of ['adblock_get', 'attention_state', 'downloads_active', 'kid_status', 'history_add', 'open_history']) {
    assert.ok(asked.has(name), name);
  }
  await page.close();
});
