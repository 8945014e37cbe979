// The chrome's impact badge with the real impact-score script and the shipped table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openChrome } from './lib/serve.mjs';

const suite = pageSuite();

test('the badge grades from the shipped table and the live signals, and its click carries them', async () => {
  const { page, bridge, errors } = await openChrome(suite.browser, suite.server, {
    replies: { attention_site: { value: null }, open_dis_pop: { value: null } },
  });
  // The start page is duckduckgo.com, graded once the table has loaded.
  await page.evaluate(() => window.QoviDIS.ready);
  const badge = () => page.evaluate(() => [document.getElementById('impact').textContent,
    document.getElementById('impact').className]);
  const cases = [
    ['https://www.github.com/a/b', ['A', 'grade-A']],
    ['https://www.tiktok.com/@x', ['E', 'grade-E']],
    ['https://fr.m.wikipedia.org/wiki/X', ['A', 'grade-A']],
    ['https://inconnu.google.com/', ['?', 'nograde']],
    ['https://blog.example/', ['?', 'nograde']],
  ];
  for (const [url, want] of cases) {
    await bridge.emit('url-changed', { id: 0, url }, 'chrome-0');
    assert.deepEqual(await badge(), want, url);
  }
  await bridge.emit('impact-signal', { id: 0, autoplay: true, infinite: false }, 'chrome-0');
  assert.deepEqual(await badge(), ['~C', 'grade-C estimate']);
  await bridge.emit('impact-signal', { id: 0, autoplay: false, infinite: true }, 'chrome-0');
  assert.deepEqual(await badge(), ['~E', 'grade-E estimate']);
  await page.click('#impact');
  const [pop] = await bridge.calls('open_dis_pop');
  const data = JSON.parse(pop.args.data);
  assert.deepEqual([data.host, data.sig, data.audited, data.estimate.score, data.estimate.why],
    ['blog.example', { autoplay: true, infinite: true }, null, 34, 'fil infini + lecture automatique détectés']);
  assert.deepEqual((await bridge.calls('attention_site')).map((c) => c.args.score), [null, 100, 88, 6, 100, null, 56, 34]);
  assert.deepEqual(errors, []);
  await page.close();
});
