// The kids-mode window: its states, the PIN box's checks and the commands it sends.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openOwnPage } from './lib/serve.mjs';

const suite = pageSuite();

async function openKids(status, replies = {}) {
  const { page, bridge, errors } = await openOwnPage(suite.browser, suite.server, 'kids.html', {
    label: 'kids', clock: new Date('2026-12-21T10:00:00Z'),
    globals: { __QOVI_THEME: { preset: 'violet', accent: null } },
    replies: { kid_status: { value: status }, ...replies },
  });
  await page.clock.runFor(10);
  return { page, bridge, errors };
}

const view = (page) => page.evaluate(() => {
  const shown = (id) => !document.getElementById(id).hidden;
  return {
    on: document.body.classList.contains('on'),
    chip: document.getElementById('chip').textContent,
    lead: document.getElementById('lead').textContent,
    main: shown('main') ? document.getElementById('main').textContent : null,
    box: shown('pinbox') ? document.getElementById('pintitle').textContent : null,
    field2: shown('field2'),
    change: shown('change'),
    error: document.getElementById('pinerr').textContent,
    foot: document.getElementById('foottext').textContent,
    cards: [...document.querySelectorAll('.card b')].map((b) => b.textContent),
  };
});

test('the three states and their main button', async () => {
  const cases = [
    [{ enabled: false, hasPin: false }, 'Désactivé', 'Activer et créer un code PIN', false],
    [{ enabled: false, hasPin: true }, 'Désactivé', 'Activer le mode enfants', true],
    [{ enabled: true, hasPin: true }, 'Activé', 'Désactiver…', true],
  ];
  for (const [status, chip, main, change] of cases) {
    const { page, errors } = await openKids(status);
    const v = await view(page);
    assert.deepEqual([v.on, v.chip, v.main, v.change, v.box], [status.enabled, chip, main, change, null]);
    assert.ok(v.lead.startsWith(status.enabled ? 'La navigation est protégée' : 'Protégez la navigation'));
    assert.equal(v.cards.length, 6);
    assert.match(v.foot, /conservé dans le trousseau du système\. Activer est libre/);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('create: checks both fields, then enables with the trimmed PIN', async () => {
  const { page, bridge } = await openKids({ enabled: false, hasPin: false },
    { kid_enable: { value: null } });
  await page.click('#main');
  await page.clock.runFor(40);
  let v = await view(page);
  assert.deepEqual([v.box, v.field2, v.main], ['Créer le code PIN', true, null]);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pin1');
  const attrs = await page.$eval('#pin1', (i) => [i.type, i.inputMode, i.maxLength, i.autocomplete]);
  assert.deepEqual(attrs, ['password', 'numeric', 24, 'off']);
  for (const [a, b, error] of [[' 123 ', '123', 'Au moins 4 caractères.'],
    ['1234', '1235', 'Les deux codes ne correspondent pas.']]) {
    await page.fill('#pin1', a);
    await page.fill('#pin2', b);
    await page.press('#pin2', 'Enter');
    v = await view(page);
    assert.equal(v.error, error);
    assert.equal(await page.$eval('#pinbox', (n) => n.classList.contains('shake')), true);
  }
  assert.deepEqual(await bridge.calls('kid_enable'), []);
  await page.fill('#pin1', ' 1234 ');
  await page.fill('#pin2', '1234');
  await bridge.reply('kid_status', { value: { enabled: true, hasPin: true } });
  await page.click('#ok');
  await page.clock.runFor(10);
  assert.deepEqual((await bridge.calls('kid_enable')).map((c) => c.args), [{ pin: '1234' }]);
  v = await view(page);
  assert.deepEqual([v.box, v.chip, v.main], [null, 'Activé', 'Désactiver…']);
  await page.close();
});

test('disable: an error from the host shows in the box and keeps it open', async () => {
  const { page, bridge } = await openKids({ enabled: true, hasPin: true },
    { kid_disable: { error: 'Trop d\'essais. Réessayez dans 30 s.' } });
  await page.click('#main');
  let v = await view(page);
  assert.deepEqual([v.box, v.field2], ['Désactiver le mode enfants', false]);
  await page.press('#pin1', 'Enter');
  assert.equal((await view(page)).error, 'Saisissez le code PIN.');
  await page.fill('#pin1', '9999');
  await page.press('#pin1', 'Enter');
  await page.clock.runFor(10);
  v = await view(page);
  assert.equal(v.error, "Trop d'essais. Réessayez dans 30 s.");
  assert.equal(v.box, 'Désactiver le mode enfants');
  assert.deepEqual((await bridge.calls('kid_disable')).map((c) => c.args), [{ pin: '9999' }]);
  await page.keyboard.press('Escape');
  assert.equal((await view(page)).box, null);
  await page.close();
});

test('change PIN and the switch from another window', async () => {
  const { page, bridge } = await openKids({ enabled: false, hasPin: true },
    { kid_change_pin: { value: null }, kid_enable: { error: 'Permission denied' } });
  await page.click('#change');
  let v = await view(page);
  assert.deepEqual([v.box, v.change], ['Changer le code PIN', false]);
  await page.fill('#pin1', '1234');
  await page.fill('#pin2', '567');
  await page.click('#ok');
  assert.equal((await view(page)).error, 'Le nouveau code doit faire au moins 4 caractères.');
  await page.fill('#pin2', '5678');
  await page.click('#ok');
  await page.clock.runFor(10);
  assert.deepEqual((await bridge.calls('kid_change_pin')).map((c) => c.args),
    [{ old: '1234', new: '5678' }]);
  await page.click('#main');
  await page.clock.runFor(10);
  assert.equal((await view(page)).lead, 'Permission denied');
  await bridge.reply('kid_status', { value: { enabled: true, hasPin: true } });
  await bridge.emit('kid-changed', true);
  await page.clock.runFor(10);
  v = await view(page);
  assert.deepEqual([v.chip, v.main], ['Activé', 'Désactiver…']);
  await page.close();
});
