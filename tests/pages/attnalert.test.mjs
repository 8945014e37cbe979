// The red alert window: what it reads once at load, its two answers and Escape.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openOwnPage } from './lib/serve.mjs';

const suite = pageSuite();
const DEFAULT_MESSAGE = 'Votre réserve attentionnelle est basse. Faites une vraie pause, loin de '
  + 'l\'écran : quelques minutes suffisent pour commencer à la recharger.';

function openAlert(status) {
  return openOwnPage(suite.browser, suite.server, 'attnalert.html', {
    label: 'attnalert', clock: new Date('2026-12-21T16:00:00'),
    replies: { attention_state: { value: JSON.stringify(status) }, attention_alert_ack: { value: null } },
  });
}

const view = (page) => page.evaluate(() => ['ring', 'message', 'facts']
  .map((id) => document.getElementById(id).textContent));

test('the status fills the ring, the message and the facts', async () => {
  const cases = [
    [{ status: 'ok', score: 21, advice: 'Faites une pause.', realMinutes: 312.4, episodes: 9 },
      ['21', 'Faites une pause.', '312 min d\'usage aujourd\'hui · 9 sessions']],
    [{ status: 'measuring', score: null, advice: '', realMinutes: 3.0, episodes: 0 },
      ['—', DEFAULT_MESSAGE, '3 min d\'usage aujourd\'hui · 0 sessions']],
    [{ status: 'starting' }, ['—', DEFAULT_MESSAGE, '']],
    [{ score: '12', advice: '<b id=evil>x</b>' }, ['—', '<b id=evil>x</b>', '']],
  ];
  for (const [status, want] of cases) {
    const { page } = await openAlert(status);
    await page.clock.runFor(10);
    assert.deepEqual(await view(page), want, JSON.stringify(status));
    assert.equal(await page.locator('#evil').count(), 0);
    await page.close();
  }
});

test('the answers acknowledge, Escape continues, and the pause button has the focus', async () => {
  const { page, bridge } = await openAlert({ status: 'ok', score: 20 });
  await page.clock.runFor(50);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pause');
  await page.keyboard.press('Escape');
  await page.click('#continue');
  await page.click('#pause');
  await page.clock.runFor(10);
  assert.deepEqual((await bridge.calls('attention_alert_ack')).map((c) => c.args),
    [{ action: 'continue' }, { action: 'continue' }, { action: 'pause' }]);
  // The page reads the status once and does not listen for updates.
  assert.equal(await bridge.listening('attention-update'), 0);
  assert.deepEqual((await bridge.calls('attention_state')).length, 1);
  await page.close();
});
