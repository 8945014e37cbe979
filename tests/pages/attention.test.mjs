// The attention window: rendering of every status form, the DIS effect colours, the curve,
// the load chain behind the intro, and the erase overlay.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openOwnPage } from './lib/serve.mjs';

const suite = pageSuite();
const START = new Date('2026-12-21T16:10:00');

const OK = {
  status: 'ok', score: 64, uncertainty: 12, partial: false, coverage: 0.5, zone: 2,
  label: 'Attention sollicitée', advice: 'Pensez à faire des pauses entre vos sessions.',
  reserve: 61.3, capturedMinutes: 95, episodes: 4, realMinutes: 45.4, weightedMinutes: 52.6,
  disFactor: 1.17, continuityMinutes: 22, episodesPerHour: 1.3,
  since: new Date('2026-12-03T09:00:00').getTime(), at: START.getTime(),
  formula: 'qovi-core-0.7', core: '0.7.0',
};

function openAttention(replies = {}) {
  return openOwnPage(suite.browser, suite.server, 'attention.html', {
    label: 'attention', clock: START,
    globals: { __QOVI_THEME: { preset: 'violet', accent: null } },
    replies: {
      attention_state: { value: JSON.stringify({ status: 'starting' }) },
      attention_refresh: { value: JSON.stringify(OK) },
      attention_timeline: { value: '[]' },
      attention_erase: { value: null },
      ...replies,
    },
  });
}

const attentionCalls = async (bridge) => (await bridge.calls())
  .map((c) => c.name).filter((n) => n.startsWith('attention'));

const shown = (page) => page.evaluate(() => {
  const text = (id) => document.getElementById(id).textContent;
  return {
    score: text('score'), scoreClass: document.getElementById('score').className, unc: text('unc'),
    label: text('label'), advice: text('advice'), partial: !document.getElementById('partial').hidden,
    arcs: [...document.querySelectorAll('.arc.on')].map((n) => n.dataset.zone),
    boxes: [...document.querySelectorAll('.box.current')].map((n) => n.dataset.zone),
    needle: document.getElementById('needle').style.transform,
    figures: ['real', 'weighted', 'dis', 'episodes'].map(text),
    subtitle: text('subtitle'), foot: text('foot-text'),
  };
});

async function enter(page) {
  await page.click('.pu-go');
  await page.clock.runFor(900);
}

test('every status form renders as the page shows it', async () => {
  const { page, bridge, errors } = await openAttention();
  await page.clock.runFor(10);
  const initial = await shown(page);
  assert.equal(initial.label, 'Mesure en cours…');
  // The starting status has neither engine nor formula.
  assert.equal(initial.foot, '100 % local · moteur QOVI  · formule ');
  const cases = [
    ['measuring', { ...OK, status: 'measuring', score: null, zone: 0, since: 0 }, {
      score: '—', scoreClass: 'z0', unc: '', label: 'Mesure en cours…',
      advice: 'Le score apparaît après quelques minutes d\'usage.', partial: false, arcs: [],
      boxes: [], needle: 'rotate(0deg)', figures: ['45', '53', '×1,17', '4'],
      subtitle: 'Indicateur QOVI de continuité attentionnelle',
      foot: '100 % local · moteur QOVI 0.7.0 · formule qovi-core-0.7' }],
    ['error', { status: 'error', error: 'requête invalide : day n\'est pas un minuit local' }, {
      score: '—', scoreClass: 'z0', unc: '', label: 'Calcul impossible',
      advice: 'requête invalide : day n\'est pas un minuit local', partial: false, arcs: [],
      boxes: [], needle: 'rotate(0deg)', figures: ['—', '—', '—', '—'],
      subtitle: 'Indicateur QOVI de continuité attentionnelle',
      foot: '100 % local · moteur QOVI  · formule ' }],
    ['zone 2 as JSON text', JSON.stringify(OK), {
      score: '64', scoreClass: 'z2', unc: '±12 /100', label: 'Attention sollicitée',
      advice: OK.advice, partial: false, arcs: ['2'], boxes: ['2'], needle: 'rotate(115.2deg)',
      figures: ['45', '53', '×1,17', '4'], subtitle: 'Mesure depuis le 3 décembre',
      foot: '100 % local · moteur QOVI 0.7.0 · formule qovi-core-0.7' }],
  ];
  for (const [name, payload, want] of cases) {
    await bridge.emit('attention-update', payload);
    assert.deepEqual(await shown(page), want, name);
  }
  const zones = [[100, 1, 'rotate(180deg)'], [70, 1, 'rotate(126deg)'], [49, 3, 'rotate(88.2deg)'],
    [34, 4, 'rotate(61.2deg)'], [0, 4, 'rotate(0deg)']];
  for (const [score, zone, needle] of zones) {
    await bridge.emit('attention-update', { ...OK, score, zone, partial: true });
    const s = await shown(page);
    assert.deepEqual([s.arcs, s.boxes, s.scoreClass, s.needle, s.partial],
      [[String(zone)], [String(zone)], 'z' + zone, needle, true], `score ${score}`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('texts from the host stay text', async () => {
  const { page, bridge } = await openAttention();
  await bridge.emit('attention-update', { status: 'error', error: '<img src=x id=evil>' });
  assert.equal(await page.textContent('#advice'), '<img src=x id=evil>');
  await bridge.emit('attention-update', { ...OK, label: '<b id=evil>x</b>', core: '<i id=evil>' });
  assert.equal(await page.locator('#evil').count(), 0);
  await page.close();
});

test('the DIS effect is coloured by band', async () => {
  const { page, bridge } = await openAttention();
  const cases = [[0.85, '×0,85', 'n green'], [0.86, '×0,86', 'n yellow'], [1.05, '×1,05', 'n yellow'],
    [1.25, '×1,25', 'n orange'], [1.26, '×1,26', 'n red'], [1, '×1,00', 'n yellow'],
    [null, '—', 'n'], ['1.2', '—', 'n']];
  for (const [disFactor, text, cls] of cases) {
    await bridge.emit('attention-update', { ...OK, disFactor });
    const got = await page.$eval('#dis', (n) => [n.textContent, n.className]);
    assert.deepEqual(got, [text, cls], String(disFactor));
  }
  await page.close();
});

test('entering runs a fresh tick, then draws the curve from the timeline', async () => {
  const midnight = new Date('2026-12-21T00:00:00').getTime();
  const points = [{ score: 80, t: midnight + 10 * 3600e3 }, { score: 64, t: midnight + 12 * 3600e3 },
    { score: 30, t: midnight + 16 * 3600e3 }];
  const { page, bridge, errors } = await openAttention({
    attention_state: { value: JSON.stringify(OK) },
    attention_timeline: { value: JSON.stringify(points) },
  });
  await page.clock.runFor(10);
  assert.deepEqual(await attentionCalls(bridge), ['attention_state']);
  assert.deepEqual(await page.$$eval('.pu-stat', (n) => n.map((x) => x.textContent)),
    ['64Attention sollicitée', '45min aujourd\'hui']);
  await page.clock.runFor(120);
  assert.equal(await page.$eval('#intro-needle', (n) => n.style.transform), 'rotate(115.2deg)');
  await enter(page);
  assert.deepEqual(await attentionCalls(bridge),
    ['attention_state', 'attention_refresh', 'attention_timeline']);
  const curve = await page.evaluate(() => ({
    points: document.querySelector('#curve polyline').getAttribute('points'),
    dot: ['cx', 'cy', 'r', 'fill'].map((a) => document.querySelector('#curve circle.last').getAttribute(a)),
    hours: [...document.querySelectorAll('#curve text.hour')].map((n) => [n.textContent, n.getAttribute('x')]),
    values: [...document.querySelectorAll('#curve text.value')].map((n) => n.textContent),
    bands: document.querySelectorAll('#curve rect.band').length,
    box: document.querySelector('#curve svg').getAttribute('viewBox'),
  }));
  const x = (h) => String(22 + (h / 24) * 494);
  const y = (v) => String(4 + (1 - v / 100) * 110);
  assert.deepEqual(curve, {
    points: `${x(10)},${y(80)} ${x(12)},${y(64)} ${x(16)},${y(30)}`,
    dot: [x(16), y(30), '4', '#ef4444'],
    hours: [['0h', x(0)], ['6h', x(6)], ['12h', x(12)], ['18h', x(18)], ['24h', x(24)]],
    values: ['35', '50', '70'], bands: 4, box: '0 0 520 130',
  });
  // Actualiser runs the same load; updates re-render but leave the curve alone.
  await bridge.reply('attention_timeline', { value: JSON.stringify(points.slice(0, 1)) });
  await page.click('#refresh');
  await page.clock.runFor(10);
  assert.equal(await page.textContent('#curve'), 'La courbe apparaît au fil de la journée.');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a timeline that fails or is not JSON draws no curve', async () => {
  for (const reply of [{ error: 'boom' }, { value: 'pas du JSON' }]) {
    const { page, errors } = await openAttention({ attention_timeline: reply });
    await enter(page);
    assert.equal(await page.textContent('#curve'), 'La courbe apparaît au fil de la journée.');
    assert.equal(errors.length, 1, JSON.stringify(reply));
    await page.close();
  }
});

test('erasing asks first, then erases and loads again', async () => {
  const { page, bridge } = await openAttention();
  await enter(page);
  await bridge.clearCalls();
  const overlay = () => page.locator('#overlay').isVisible();
  await page.click('#erase');
  assert.equal(await overlay(), true);
  await page.click('#cancel-erase');
  assert.equal(await overlay(), false);
  assert.deepEqual(await attentionCalls(bridge), []);
  await page.click('#erase');
  await page.click('#confirm-erase');
  await page.clock.runFor(10);
  assert.equal(await overlay(), false);
  assert.deepEqual(await attentionCalls(bridge),
    ['attention_erase', 'attention_refresh', 'attention_timeline']);
  await page.close();
});
