// Site names and icons: the built-in table, learned names, the name derived from the domain.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openOwnPage } from './lib/serve.mjs';

const suite = pageSuite();
const HOST_PAGE = '<!DOCTYPE html><meta charset="utf-8"><script src="sites.js"></script>';
const LEARNED = {
  'blog.example.fr': { name: 'Mon <b>blog</b>', icon: 'https://cdn.example.fr/i.png' },
  'evil.test': { name: '', icon: 'javascript:alert(1)' },
  'plain.test': { name: '', icon: 'http://plain.test/i.png' },
  'github.com': { name: 'Ignored', icon: '' },
  'odd.test': 'not an object',
  'big.test': { name: '\t\u0085' + 'é'.repeat(1000000), icon: 'https://big.test/' + 'i'.repeat(490) },
};

async function openSites(loadSites = { value: JSON.stringify(LEARNED) }) {
  const opened = await openOwnPage(suite.browser, suite.server, 'sites-host.html', {
    files: { 'sites-host.html': HOST_PAGE }, replies: { load_sites: loadSites },
  });
  await opened.page.evaluate(() => window.QoviSites.load(window.__QOVI_BRIDGE.invoke));
  return opened;
}

test('the built-in tables keep their sizes and only https icons', async () => {
  const { page } = await openSites();
  const t = await page.evaluate(() => ({
    known: Object.keys(window.QoviSites.KNOWN).length,
    icons: Object.values(window.QoviSites.ICONS),
    noParent: window.QoviSites.NO_PARENT,
  }));
  assert.equal(t.known, 143);
  assert.equal(t.icons.length, 4);
  for (const icon of t.icons) assert.match(icon, /^https:\/\//);
  assert.deepEqual(t.noParent, ['google.com']);
  await page.close();
});

test('pretty names from the domain', async () => {
  const { page } = await openSites();
  const cases = [
    ['lemonde.fr', 'Lemonde'], ['bbc.co.uk', 'Bbc'], ['impots.gouv.fr', 'Impots'],
    ['shop.example.com.au', 'Example'], ['x.com.au', 'X'], ['my-site_x.fr', 'My Site X'],
    ['localhost', 'Localhost'], ['--.fr', '--.fr'], ['a.b.c.d.org', 'D'],
  ];
  for (const [host, want] of cases) {
    assert.equal(await page.evaluate((h) => window.QoviSites.pretty(h), host), want, host);
  }
  await page.close();
});

test('names: built-in first, then learned, the search company, then the domain', async () => {
  const { page } = await openSites();
  const cases = [
    ['www.lemonde.fr', 'Le Monde'], ['WWW.LeMonde.FR', 'Le Monde'], ['fr.m.wikipedia.org', 'Wikipédia'],
    ['docs.google.com', 'Google Docs'], ['foo.google.com', 'Google Foo'], ['a.bar.google.com', 'Google Bar'],
    ['github.com', 'GitHub'], ['blog.example.fr', 'Mon <b>blog</b>'], ['other.example.fr', 'Example'],
    ['odd.test', 'Odd'], ['__proto__', 'Proto'], ['constructor', 'Constructor'],
    ['tostring.test', 'Tostring'], ['big.test', 'é'.repeat(60)],
  ];
  for (const [host, want] of cases) {
    assert.equal(await page.evaluate((h) => window.QoviSites.name(h), host), want, host);
  }
  await page.close();
});

test('icons: learned https icon, the built-in one, the favicon, the parent favicon', async () => {
  const { page } = await openSites();
  const cases = [
    ['blog.example.fr', ['https://cdn.example.fr/i.png', 'https://blog.example.fr/favicon.ico',
      'https://example.fr/favicon.ico']],
    ['evil.test', ['https://evil.test/favicon.ico']],
    ['plain.test', ['https://plain.test/favicon.ico']],
    ['big.test', ['https://big.test/favicon.ico']],
    ['www.mail.google.com', ['https://ssl.gstatic.com/ui/v1/icons/mail/rfr/gmail.ico',
      'https://mail.google.com/favicon.ico', 'https://google.com/favicon.ico']],
  ];
  for (const [host, want] of cases) {
    assert.deepEqual(await page.evaluate((h) => window.QoviSites.icons(h), host), want, host);
  }
  await page.close();
});

test('a failed or malformed load keeps the names learned before', async () => {
  const { page, bridge } = await openSites();
  for (const reply of [{ value: 'not json' }, { value: '[1]' }, { value: 'null' }, { error: 'disque' }]) {
    await bridge.reply('load_sites', reply);
    await page.evaluate(() => window.QoviSites.load(window.__QOVI_BRIDGE.invoke));
    assert.equal(await page.evaluate(() => window.QoviSites.name('blog.example.fr')), 'Mon <b>blog</b>',
      JSON.stringify(reply));
  }
  await page.close();
});
