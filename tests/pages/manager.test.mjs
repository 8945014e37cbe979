// The favourites manager on the fake bridge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, openOwnPage } from './lib/serve.mjs';
import { keepSaves } from './lib/fav-store.mjs';

const suite = pageSuite();
const link = (url, title = '') => ({ type: 'link', url, title });
const folder = (name, children = []) => ({ type: 'folder', name, children });

async function openManager(tree) {
  const opened = await openOwnPage(suite.browser, suite.server, 'manager.html', {
    label: 'manager',
    globals: { __QOVI_THEME: { preset: 'violet', accent: null } },
    replies: { load_favorites: { value: JSON.stringify(tree) }, save_favorites: { value: null }, open_import: { value: null } },
  });
  await opened.page.waitForSelector('#tree .trow');
  await keepSaves(opened.page);
  return opened;
}

async function lastSave(bridge) {
  const calls = await bridge.calls('save_favorites');
  return calls.length ? JSON.parse(calls[calls.length - 1].args.data) : null;
}

const panelNames = (page) => page.$$eval('#panel .prow .info input', (els) => els.map((e) => e.value));

test('freshName and the edits by node', async () => {
  const { page } = await openManager([]);
  const cases = [
    [[], 'Nouveau dossier'],
    [[folder('Nouveau dossier')], 'Nouveau dossier 2'],
    [[folder('Nouveau dossier'), folder('Nouveau dossier 2')], 'Nouveau dossier 3'],
    [[link('x', 'Nouveau dossier')], 'Nouveau dossier'],
    [[folder('Nouveau dossier 2')], 'Nouveau dossier'],
  ];
  for (const [list, want] of cases) {
    assert.equal(await page.evaluate((l) => window.QoviFavEdit.freshName(l), list), want, JSON.stringify(list));
  }
  // Moves: [tree, path of the node, path of the destination folder (null: bar), expected tree or null].
  const tree = () => [folder('A', [folder('A1', [link('u1')]), link('u2')]), folder('B'), link('u3')];
  const moves = [
    ['link into a folder', [2], [1], [folder('A', [folder('A1', [link('u1')]), link('u2')]), folder('B', [link('u3')])]],
    ['folder into its own child', [0], [0, 0], null],
    ['folder into itself', [0], [0], null],
    ['deep link to the bar', [0, 0, 0], null, [folder('A', [folder('A1'), link('u2')]), folder('B'), link('u3'), link('u1')]],
    ['folder into a sibling', [0], [1], [folder('B', [folder('A', [folder('A1', [link('u1')]), link('u2')])]), link('u3')]],
  ];
  for (const [what, from, to, want] of moves) {
    const got = await page.evaluate(([t, f, d]) => {
      const E = window.QoviFavEdit;
      const at = (p) => p.reduce((n, i) => (Array.isArray(n) ? n[i] : n.children[i]), t);
      const ok = E.moveNode(t, at(f), d ? at(d) : null);
      return ok ? t : null;
    }, [tree(), from, to]);
    assert.deepEqual(got, want, what);
  }
  await page.close();
});

test('row menu: move-to leaves out the node and its folders; deleting a folder keeps its children', async () => {
  const { page, bridge, errors } = await openManager([folder('A', [folder('A1'), link('https://u.fr/', 'U')]), folder('B'), link('https://v.fr/', 'V')]);
  assert.deepEqual(await panelNames(page), ['A', 'B', 'V']);
  await page.click('#panel .prow:nth-child(1) .menu-btn');
  await page.click('.menu .mrow:has-text("Déplacer vers")');
  assert.deepEqual(await page.$$eval('.menu .mrow', (r) => r.map((e) => e.textContent)),
    ['Barre de favoris', '\u00a0\u00a0\u00a0📁 B']);
  await page.click('.menu .mrow:nth-child(2)');
  assert.deepEqual(await lastSave(bridge), [folder('B', [folder('A', [folder('A1'), link('https://u.fr/', 'U')])]), link('https://v.fr/', 'V')]);

  await page.click('#panel .prow:nth-child(1) .menu-btn');
  await page.click('.menu .mrow:has-text("Supprimer le dossier")');
  assert.deepEqual(await lastSave(bridge), [link('https://v.fr/', 'V'), folder('A', [folder('A1'), link('https://u.fr/', 'U')])]);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 20)));
  assert.deepEqual(await panelNames(page), ['V', 'A'], 'the page reloads its own save in place');
  assert.deepEqual(errors, []);
  await page.close();
});

test('selection mode deletes several nodes with one save', async () => {
  const { page, bridge } = await openManager([link('https://a.fr/', 'A'), folder('F', [link('https://b.fr/', 'B')]), link('https://c.fr/', 'C')]);
  await page.click('#selmode');
  await page.click('#panel .prow:nth-of-type(2)');
  await page.click('#panel .prow:nth-of-type(4)');
  assert.equal(await page.$eval('#delsel', (b) => b.textContent), 'Supprimer la sélection (2)');
  await page.click('#delsel');
  assert.deepEqual(await lastSave(bridge), [folder('F', [link('https://b.fr/', 'B')])]);
  assert.equal((await bridge.calls('save_favorites')).length, 1);
  assert.equal(await page.$eval('#delsel', (b) => b.disabled), true);
  await page.close();
});

test('export: the exact text, escaped', async () => {
  const { page } = await openManager([]);
  const text = await page.evaluate((t) => window.QoviFavEdit.exportHtml(t), [
    folder('R&D <x>', [link('https://a.fr/?q="1"&b=2', 'Titre > "cité"'), folder('Vide')]),
    link('https://b.fr/', ''),
  ]);
  assert.equal(text, [
    '<!DOCTYPE NETSCAPE-Bookmark-file-1>',
    '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">',
    '<TITLE>Bookmarks</TITLE>',
    '<H1>Bookmarks</H1>',
    '<DL><p>',
    '  <DT><H3>R&amp;D &lt;x&gt;</H3>',
    '  <DL><p>',
    '    <DT><A HREF="https://a.fr/?q=&quot;1&quot;&amp;b=2">Titre &gt; &quot;cité&quot;</A>',
    '    <DT><H3>Vide</H3>',
    '    <DL><p>',
    '    </DL><p>',
    '  </DL><p>',
    '  <DT><A HREF="https://b.fr/">https://b.fr/</A>',
    '</DL><p>',
    '',
  ].join('\n'));
  // What it writes, it reads back: every link, once.
  const back = await page.evaluate((t) => window.QoviFavEdit.importLinks([], t), text);
  assert.deepEqual(back, [link('https://a.fr/?q="1"&b=2', 'Titre > "cité"'), link('https://b.fr/', 'https://b.fr/')]);
  await page.close();
});

test('export read back by the welcome page\'s bookmark file parser', async () => {
  // The manager's export and the welcome page's parser, in one page of their own.
  const { page, errors } = await openOwnPage(suite.browser, suite.server, 'roundtrip.html', {
    bridge: false,
    files: { 'roundtrip.html': '<!DOCTYPE html><meta charset="utf-8"><script src="favtree.js"></script>'
      + '<script src="favedit.js"></script><script src="welcome-import.js"></script>' },
  });
  const hostile = '</A><A HREF="javascript:alert(1)">piège</A><script>window.ran=1</script>';
  const tree = [
    folder('R&D <x> "q" \'s\' &amp;', [
      link('https://a.fr/?q="1"&b=<2>&c=&amp;#x', 'Titre > "cité" & <b>gras</b>'),
      folder('Sous </H3></DT> dossier', [folder('Profond', [link('http://deep.fr/é?x=1', 'Café ☕ &lt;')])]),
      folder('Vide'),
    ]),
    link('https://top.fr/', hostile),
    link('https://sans-titre.fr/', ''),
    link('javascript:alert(1)', 'script'),
  ];
  const back = await page.evaluate((t) => parseBookmarkFile(window.QoviFavEdit.exportHtml(t)), tree);
  assert.deepEqual(back, {
    bar: [],
    others: [
      folder('R&D <x> "q" \'s\' &amp;', [
        link('https://a.fr/?q="1"&b=<2>&c=&amp;#x', 'Titre > "cité" & <b>gras</b>'),
        folder('Sous </H3></DT> dossier', [folder('Profond', [link('http://deep.fr/é?x=1', 'Café ☕ &lt;')])]),
        folder('Vide'),
      ]),
      // Links at the top of the file come back in a folder of their own; untitled ones carry
      // their address; other schemes are dropped.
      folder('Favoris importés', [link('https://top.fr/', hostile), link('https://sans-titre.fr/', 'https://sans-titre.fr/')]),
    ],
  });
  assert.equal(await page.evaluate(() => window.ran), undefined);
  assert.deepEqual(errors, []);
  await page.close();
});

test('import: web links not yet in the tree, into the shown folder; scripts never run', async () => {
  const { page, bridge, errors } = await openManager([folder('Dossier'), link('https://deja.fr/', 'Déjà')]);
  const file = `<DL><p><script>window.ran = 1</script><DT><A HREF="https://deja.fr/">x</A>
    <DT><A HREF="javascript:alert(1)">js</A><DT><A HREF="file:///etc/passwd">f</A>
    <DT><A HREF="HTTPS://neuf.fr/" onclick="window.ran=2"> Neuf </A><DT><A HREF="HTTPS://neuf.fr/">deux fois</A>
    <DT><A HREF="http://vide.fr/"></A><img src=x onerror="window.ran=3"><DT><H3>Sous<DL><p><DT><A HREF="https://profond.fr/">P`;
  await page.click('#panel .prow:nth-child(1) .folder-icon');
  await page.setInputFiles('#file', { name: 'b.html', mimeType: 'text/html', buffer: Buffer.from(file) });
  await page.waitForFunction(() => document.getElementById('toast').classList.contains('shown'));
  assert.equal(await page.$eval('#toast', (e) => e.textContent), '3 favoris importés dans ce dossier');
  assert.deepEqual(await lastSave(bridge), [folder('Dossier', [link('HTTPS://neuf.fr/', 'Neuf'), link('http://vide.fr/', 'vide.fr'), link('https://profond.fr/', 'P')]), link('https://deja.fr/', 'Déjà')]);
  await page.setInputFiles('#file', { name: 'b.html', mimeType: 'text/html', buffer: Buffer.from(file) });
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'Aucun lien trouvé');
  assert.equal(await page.evaluate(() => window.ran), undefined);
  // The engine reports the file's inline handlers as refused by the page's policy, and runs none.
  assert.deepEqual(errors.filter((e) => !/^Executing inline event handler violates/.test(e)), []);
  await page.close();
});

// Drags a panel row by its grip to a point of another element (dy: share of its height),
// aiming again once the rows moved around the drop mark.
async function dragTo(page, fromRow, target, dy = 0.5) {
  const g = await page.locator(`#panel .prow:nth-child(${fromRow}) .grip`).boundingBox();
  const onto = await target.elementHandle();
  await page.mouse.move(g.x + 3, g.y + 3);
  await page.mouse.down();
  for (let aim = 0; aim < 2; aim++) {
    const t = await onto.boundingBox();
    await page.mouse.move(t.x + 40, t.y + t.height * dy, { steps: 4 });
  }
  await page.mouse.up();
}

test('drag by the grip: before a row, into a folder, not into itself', async () => {
  const { page, bridge } = await openManager([link('https://a.fr/', 'A'), folder('F'), link('https://c.fr/', 'C')]);
  const drag = (fromRow, toSel, dy) => dragTo(page, fromRow, page.locator(toSel), dy);
  await drag(3, '#panel .prow:nth-child(1)', 0.1);
  assert.deepEqual((await lastSave(bridge)).map((n) => n.title ?? n.name), ['C', 'A', 'F']);
  await drag(1, '#panel .prow:nth-child(3)', 0.5);
  assert.deepEqual(await lastSave(bridge), [link('https://a.fr/', 'A'), folder('F', [link('https://c.fr/', 'C')])]);
  const before = (await bridge.calls('save_favorites')).length;
  await drag(2, '#tree .trow:nth-child(2)', 0.5);
  assert.equal((await bridge.calls('save_favorites')).length, before, 'a folder is not dropped into itself');
  await page.close();
});

// The tree row of a folder by its name ('Barre de favoris' for the bar).
const treeRow = (page, name) => page.locator('#tree .trow', { has: page.locator(`span:text-is("${name}")`) });

test('renaming in the tree: a double-click enters, Enter saves, Escape and a blank name save nothing', async () => {
  // Steps: a key to press, text to type (a string), or a click in the field.
  const press = (key) => ({ press: key });
  const cases = [
    { what: 'Enter saves', keys: [press('Control+A'), 'Lectures & <co>', press('Enter')], saved: 'Lectures & <co>' },
    { what: 'Escape cancels', keys: [press('Control+A'), 'Autre', press('Escape')], saved: null },
    { what: 'a blank name keeps the old one', keys: [press('Control+A'), press('Backspace'), press('Enter')], saved: null },
    { what: 'a click in the field goes on editing', keys: ['click', press('End'), ' 2', press('Enter')], saved: 'A 2' },
  ];
  for (const c of cases) {
    const { page, bridge, errors } = await openManager([folder('A', [folder('A1')]), folder('B')]);
    await treeRow(page, 'A').locator('span:text-is("A")').dblclick();
    const field = page.locator('#tree .trow input');
    assert.equal(await field.count(), 1, c.what);
    assert.equal(await field.evaluate((e) => e === document.activeElement), true, c.what);
    for (const k of c.keys) {
      if (k === 'click') await field.click();
      else if (typeof k === 'object') await page.keyboard.press(k.press);
      else await page.keyboard.type(k);
    }
    const saves = await bridge.calls('save_favorites');
    if (c.saved === null) {
      assert.equal(saves.length, 0, c.what);
      assert.equal(await treeRow(page, 'A').count(), 1, c.what);
    } else {
      assert.deepEqual(JSON.parse(saves.at(-1).args.data), [folder(c.saved, [folder('A1')]), folder('B')], c.what);
      assert.equal(await treeRow(page, c.saved).count(), 1, c.what);
    }
    assert.equal(await page.locator('#tree input').count(), 0, c.what);
    assert.deepEqual(errors, [], c.what);
    await page.close();
  }
});

test('drops onto tree rows: into that folder, to the bar, never into the dragged folder', async () => {
  const tree = () => [folder('A', [folder('A1'), link('https://a.fr/', 'LA')]), folder('B'), link('https://v.fr/', 'V')];
  // [what, folder shown first (null: the bar), panel row dragged, tree row dropped on, saved tree or null]
  const cases = [
    ['a link into a folder', null, 3, 'B', [folder('A', [folder('A1'), link('https://a.fr/', 'LA')]), folder('B', [link('https://v.fr/', 'V')])]],
    ['a nested link to the bar', 'A', 2, 'Barre de favoris', [folder('A', [folder('A1')]), folder('B'), link('https://v.fr/', 'V'), link('https://a.fr/', 'LA')]],
    ['a folder into a sub-folder of another', 'A', 1, 'B', [folder('A', [link('https://a.fr/', 'LA')]), folder('B', [folder('A1')]), link('https://v.fr/', 'V')]],
    ['a folder into its own sub-folder', null, 1, 'A1', null],
  ];
  for (const [what, shown, from, onto, want] of cases) {
    const { page, bridge } = await openManager(tree());
    // A opened in the tree, so that A1 has a row there.
    await treeRow(page, 'A').locator('.chev').click();
    if (shown) await treeRow(page, shown).click();
    await dragTo(page, from, treeRow(page, onto));
    const saves = await bridge.calls('save_favorites');
    if (want === null) assert.equal(saves.length, 0, what);
    else assert.deepEqual(JSON.parse(saves.at(-1).args.data), want, what);
    await page.close();
  }
});

test('drops onto search rows land in the folder that holds the row', async () => {
  const tree = () => [
    folder('A', [link('https://a1.fr/', 'Lien 1'), link('https://a2.fr/', 'Lien 2')]),
    folder('B', [link('https://b.fr/', 'Lien B')]),
    link('https://x.fr/', 'Lien X'),
  ];
  // Search rows in tree order: Lien 1, Lien 2, Lien B, Lien X.
  // [what, folder shown (null: the bar), dragged row, row dropped on, dy, saved tree]
  const cases = [
    ['a bar link before a link in A', null, 4, 2, 0.1, [
      folder('A', [link('https://a1.fr/', 'Lien 1'), link('https://x.fr/', 'Lien X'), link('https://a2.fr/', 'Lien 2')]),
      folder('B', [link('https://b.fr/', 'Lien B')])]],
    ['a link of A after the bar link', null, 1, 4, 0.9, [
      folder('A', [link('https://a2.fr/', 'Lien 2')]), folder('B', [link('https://b.fr/', 'Lien B')]),
      link('https://x.fr/', 'Lien X'), link('https://a1.fr/', 'Lien 1')]],
    ['with B shown, a link of B before a link in A', 'B', 3, 1, 0.1, [
      folder('A', [link('https://b.fr/', 'Lien B'), link('https://a1.fr/', 'Lien 1'), link('https://a2.fr/', 'Lien 2')]),
      folder('B'), link('https://x.fr/', 'Lien X')]],
    ['with B shown, a link of A after the bar link', 'B', 2, 4, 0.9, [
      folder('A', [link('https://a1.fr/', 'Lien 1')]), folder('B', [link('https://b.fr/', 'Lien B')]),
      link('https://x.fr/', 'Lien X'), link('https://a2.fr/', 'Lien 2')]],
  ];
  for (const [what, shown, from, onto, dy, want] of cases) {
    const { page, bridge } = await openManager(tree());
    if (shown) await treeRow(page, shown).click();
    await page.fill('#search', 'lien');
    assert.deepEqual(await panelNames(page), ['Lien 1', 'Lien 2', 'Lien B', 'Lien X'], what);
    await dragTo(page, from, page.locator(`#panel .prow:nth-child(${onto})`), dy);
    const saves = await bridge.calls('save_favorites');
    assert.deepEqual(JSON.parse(saves.at(-1).args.data), want, what);
    await page.close();
  }
});
