// The vault window: locked screen and unlock, the list as text, lapse detection, the
// editor's own checks, the generator on stubbed randomness, the delete sheet.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openOwnPage } from './lib/serve.mjs';

const suite = pageSuite();
const START = new Date('2026-12-21T10:00:00Z');
const LOGINS = [
  { id: 'https://www.zeta.test|zoe', origin: 'https://www.zeta.test', username: 'zoe' },
  { id: 'https://alpha.test:8443|<img src=x onerror=window.__pwned=1>', origin: 'https://alpha.test:8443',
    username: '<img src=x onerror=window.__pwned=1>' },
  { id: 'https://alpha.test|ann', origin: 'https://alpha.test', username: 'ann' },
  7,
];

async function openVault({ open = true, logins = LOGINS, replies = {} } = {}) {
  const { page, bridge, errors } = await openOwnPage(suite.browser, suite.server, 'passwords.html', {
    label: 'passwords', clock: START,
    globals: { __QOVI_THEME: { preset: 'violet', accent: null } },
    replies: {
      vault_status: { value: open }, vault_unlock: { value: true }, vault_lock: { value: null },
      pw_list: { value: JSON.stringify(logins) }, pw_get: { value: 's3cret' },
      pw_save: { value: null }, pw_update: { value: 'x' }, pw_delete: { value: null },
      ...replies,
    },
  });
  await page.clock.runFor(10);
  return { page, bridge, errors };
}

const visible = (page, sel) => page.$eval(sel, (n) => !n.hidden);
const text = (page, sel) => page.$eval(sel, (n) => n.textContent);
const rows = (page) => page.$$eval('#list .row', (ns) => ns.map((n) => [
  n.querySelector('.host').textContent, n.querySelector('.user').textContent]));

test('locked at start, unlock opens the list sorted by host, user names as text', async () => {
  const { page, bridge, errors } = await openVault({ open: false });
  assert.equal(await visible(page, '#locked'), true);
  assert.equal(await visible(page, '#vault'), false);
  assert.match(await text(page, '#locked-text'), /trousseau du système/);
  assert.equal((await bridge.calls('pw_list')).length, 0, 'no list while locked');
  await page.click('#unlock');
  await page.clock.runFor(500);
  assert.equal(await visible(page, '#vault'), true);
  assert.deepEqual(await rows(page), [
    ['alpha.test', '<img src=x onerror=window.__pwned=1>'], ['alpha.test', 'ann'], ['zeta.test', 'zoe']]);
  assert.equal(await text(page, '#count'), '3 identifiants · chiffrés par le trousseau du système');
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await page.$$eval('#list img:not(.icon)', (n) => n.length), 0);
  await page.fill('#search', '  ZOE ');
  assert.deepEqual(await rows(page), [['zeta.test', 'zoe']]);
  await page.fill('#search', 'nobody');
  assert.equal(await text(page, '#list'), 'Aucun résultat.');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a refused unlock says so and stays locked', async () => {
  const { page } = await openVault({ open: false, replies: { vault_unlock: { value: false } } });
  await page.click('#unlock');
  await page.clock.runFor(10);
  assert.equal(await text(page, '#unlock-err'), 'Déverrouillage annulé ou refusé.');
  assert.equal(await visible(page, '#vault'), false);
  await page.close();
});

test('a lapsed unlock falls back to the locked screen, by a command or by the poll', async () => {
  const { page, bridge } = await openVault({ replies: { pw_get: { error: 'verrouillé' } } });
  assert.equal(await visible(page, '#vault'), true);
  await page.click('#list .row >> .show');
  await page.clock.runFor(10);
  assert.equal(await visible(page, '#locked'), true);
  assert.equal(await text(page, '#unlock-err'), 'Le coffre s\'est reverrouillé après 5 minutes d\'inactivité.');
  assert.equal(await page.$$eval('#list .row', (n) => n.length), 0, 'the list is emptied');

  await bridge.reply('vault_unlock', { value: true });
  await page.click('#unlock');
  await page.clock.runFor(500);
  assert.equal(await visible(page, '#vault'), true);
  await bridge.reply('vault_status', { value: false });
  await page.clock.runFor(15000);
  assert.equal(await visible(page, '#locked'), true);
  await page.close();
});

test('show toggles the password; a refresh reloads the list', async () => {
  const { page, bridge } = await openVault();
  await page.click('#list .row >> .show');
  await page.clock.runFor(10);
  assert.equal(await page.$eval('#list .row .secret', (n) => n.textContent), 's3cret');
  await page.click('#list .row >> .show');
  assert.equal(await page.$eval('#list .row .secret', (n) => n.textContent), '••••••••••');
  const before = (await bridge.calls('pw_list')).length;
  await bridge.emit('pw-refresh', null);
  await page.clock.runFor(10);
  assert.equal((await bridge.calls('pw_list')).length, before + 1);
  await page.close();
});

test('the editor checks before any command and builds the origin', async () => {
  const { page, bridge } = await openVault();
  const add = async (site, user, pass) => {
    await page.click('#add');
    const inputs = page.locator('#sheetbg input');
    await inputs.nth(0).fill(site);
    await inputs.nth(1).fill(user);
    await inputs.nth(2).fill(pass);
    await inputs.nth(2).press('Enter');
    await page.clock.runFor(10);
    const err = await page.$eval('#sheetbg', (n) => (n.hidden ? null : n.querySelector('.sheet-err').textContent));
    await page.keyboard.press('Escape');
    return err;
  };
  assert.equal(await add('alpha.test', '  ', 'p'), 'Identifiant et mot de passe obligatoires.');
  assert.equal(await add('http://', 'u', 'p'), 'Adresse du site invalide.');
  assert.equal(await add('alpha.test', ' ann ', 'p'), 'Cet identifiant existe déjà pour ce site.');
  assert.equal((await bridge.calls('pw_save')).length, 0);
  assert.equal(await add('Shop.test:8080/path', ' bob ', 'p w'), null);
  assert.equal(await add('HTTP://plain.test:80', 'cy', 'x'), null);
  assert.deepEqual((await bridge.calls('pw_save')).map((c) => c.args), [
    { origin: 'https://shop.test:8080', username: 'bob', password: 'p w' },
    { origin: 'http://plain.test', username: 'cy', password: 'x' }]);
  await page.close();
});

test('editing without a change calls nothing; a host error shows in the sheet', async () => {
  const { page, bridge } = await openVault({ replies: { pw_update: { error: 'cet identifiant existe déjà pour ce site' } } });
  await page.click('#list .row >> .edit');
  await page.clock.runFor(10);
  const inputs = page.locator('#sheetbg input');
  assert.equal(await inputs.nth(2).inputValue(), 's3cret');
  await inputs.nth(2).press('Enter');
  await page.clock.runFor(10);
  assert.equal(await visible(page, '#sheetbg'), false);
  assert.equal((await bridge.calls('pw_update')).length, 0);
  await page.click('#list .row >> .edit');
  await page.clock.runFor(10);
  await inputs.nth(1).fill('ann');
  await inputs.nth(1).press('Enter');
  await page.clock.runFor(10);
  assert.equal(await page.$eval('.sheet-err', (n) => n.textContent), 'Échec : cet identifiant existe déjà pour ce site');
  await page.close();
});

test('the generator draws from the random source: families first, then shuffled', async () => {
  const { page } = await openVault();
  const got = await page.evaluate(() => {
    let n = 0;
    crypto.getRandomValues = (a) => { for (let i = 0; i < a.length; i++) a[i] = n++; return a; };
    const p = genPassword();
    return { p, strength: strength(p), weak: strength('abc'), mid: strength('abcdefgh12') };
  });
  assert.equal(got.p.length, 20);
  assert.match(got.p, /[a-z]/);
  assert.match(got.p, /[A-Z]/);
  assert.match(got.p, /[2-9]/);
  assert.match(got.p, /[-_.!?@#%+=]/);
  assert.doesNotMatch(got.p, /[lIO01]/);
  assert.equal(got.p, 'X!qrhtojmuvsf8pnkige', 'the same draws give the same password');
  assert.equal(got.strength, 1);
  assert.equal(got.weak, 0);
  assert.equal(got.mid, 2 / 6);
  await page.close();
});

test('the delete sheet names the login as text and deletes on confirm', async () => {
  const { page, bridge } = await openVault();
  await page.click('#list .row >> .del');
  assert.equal(await page.$eval('.sheet p', (n) => n.textContent),
    '<img src=x onerror=window.__pwned=1> sur alpha.test sera définitivement supprimé du coffre.');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Annuler');
  await page.click('.sheet .danger');
  await page.clock.runFor(10);
  assert.deepEqual((await bridge.calls('pw_delete')).map((c) => c.args),
    [{ id: 'https://alpha.test:8443|<img src=x onerror=window.__pwned=1>' }]);
  assert.equal(await text(page, '#toast'), 'Identifiant supprimé');
  await page.close();
});

test('an empty vault', async () => {
  const { page } = await openVault({ logins: [] });
  assert.equal(await text(page, '#count'), '0 identifiant · chiffrés par le trousseau du système');
  assert.match(await text(page, '#list'), /^Le coffre est vide\./);
  await page.close();
});
