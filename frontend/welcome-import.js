// The welcome page's import logic without the page: bookmark files, sorting, merging.
'use strict';

const MAX_FILE_DEPTH = 64;

function plural(n, word) {
  return n + ' ' + word + (n > 1 ? 's' : '');
}

function fileLinkTitle(a, url) {
  const title = a.textContent.trim();
  if (title) return title;
  try { return new URL(url).hostname.replace(/^www\./, ''); } catch { return url; }
}

// The DL holding a folder's contents: inside its DT, else right after it (bare or inside a DD).
function folderList(dt) {
  const inner = [...dt.children].find((c) => c.tagName === 'DL');
  if (inner) return inner;
  const next = dt.nextElementSibling;
  if (next && next.tagName === 'DL') return next;
  if (next && next.tagName === 'DD') return next.querySelector('dl');
  return null;
}

// Returns the nodes found, with the bar folder (if any) reported through `found`.
function walkFileList(el, depth, found) {
  const out = [];
  if (depth > MAX_FILE_DEPTH) return out;
  for (const child of el.children) {
    const tag = child.tagName;
    if (tag === 'DT') {
      const a = [...child.children].find((c) => c.tagName === 'A');
      const h3 = [...child.children].find((c) => c.tagName === 'H3');
      if (a) {
        const url = (a.getAttribute('href') || '').trim();
        if (/^https?:\/\//i.test(url)) out.push({ type: 'link', url, title: fileLinkTitle(a, url) });
      } else if (h3) {
        const list = folderList(child);
        const node = { type: 'folder', name: h3.textContent.trim() || 'Dossier',
          children: list ? walkFileList(list, depth + 1, found) : [] };
        if (h3.hasAttribute('personal_toolbar_folder')) node.bar = true;
        out.push(node);
      }
    } else if (tag !== 'DL') {
      out.push(...walkFileList(child, depth + 1, found));
    }
  }
  return out;
}

// A Netscape bookmark file to {bar, others}.
function parseBookmarkFile(text) {
  const doc = new DOMParser().parseFromString(text, 'text/html');
  const bar = [], others = [], loose = [];
  const dl = doc.querySelector('dl');
  for (const node of dl ? walkFileList(dl, 0, null) : []) {
    if (node.type === 'link') loose.push(node);
    else if (node.bar) { delete node.bar; bar.push(...node.children); }
    else others.push(node);
  }
  stripBarMarks(others);
  if (loose.length) others.push({ type: 'folder', name: 'Favoris importés', children: loose });
  return { bar, others };
}

function stripBarMarks(nodes) {
  for (const n of nodes) {
    if (n.type === 'folder') { delete n.bar; stripBarMarks(n.children); }
  }
}

function countLinks(nodes) {
  let n = 0;
  for (const node of Array.isArray(nodes) ? nodes : []) {
    if (!node || typeof node !== 'object') continue;
    if (node.type === 'folder') n += countLinks(node.children);
    else n += 1;
  }
  return n;
}

function fileSource(name, text, now) {
  const { bar, others } = parseBookmarkFile(text);
  const count = countLinks(bar) + countLinks(others);
  return { id: 'file:' + now, browser: 'Fichier', profile: name, count,
    error: count > 0 ? null : 'Aucun favori trouvé dans ce fichier.', bar, others };
}

function sortSources(list) {
  const chrome = (s) => (s.browser === 'Google Chrome' ? 0 : 1);
  return list.map((s, i) => [s, i])
    .sort((a, b) => chrome(a[0]) - chrome(b[0]) || (b[0].count || 0) - (a[0].count || 0) || a[1] - b[1])
    .map((p) => p[0]);
}

function preselect(list) {
  const full = list.filter((s) => s.count > 0);
  const chrome = full.find((s) => s.browser === 'Google Chrome');
  if (chrome) return chrome.id;
  let best = null;
  for (const s of full) if (!best || s.count > best.count) best = s;
  return best ? best.id : null;
}

function isUsable(source) {
  return source.count > 0 && !source.error;
}

function linkKey(url) {
  return String(url).trim().replace(/\/+$/, '').toLowerCase();
}

// Links without a type are links, as older saves wrote them.
function collectKeys(nodes, keys) {
  for (const node of Array.isArray(nodes) ? nodes : []) {
    if (!node || typeof node !== 'object') continue;
    if (node.type === 'folder') collectKeys(node.children, keys);
    else if (typeof node.url === 'string') keys.add(linkKey(node.url));
  }
}

function dedupe(nodes, keys, tally) {
  const out = [];
  for (const node of Array.isArray(nodes) ? nodes : []) {
    if (!node || typeof node !== 'object') continue;
    if (node.type === 'folder') {
      const children = dedupe(node.children, keys, tally);
      if (children.length) out.push({ type: 'folder', name: String(node.name ?? ''), children });
    } else if (typeof node.url === 'string') {
      const key = linkKey(node.url);
      if (keys.has(key)) continue;
      keys.add(key);
      tally.added += 1;
      out.push({ type: 'link', url: node.url, title: node.title ? String(node.title) : node.url });
    }
  }
  return out;
}

// Merges the chosen sources into the favourites; answers the new list and the links added.
function mergeSources(favorites, chosen) {
  const favs = Array.isArray(favorites) ? favorites.slice() : [];
  const keys = new Set();
  collectKeys(favs, keys);
  const tally = { added: 0 };
  const wasEmpty = favs.length === 0;
  chosen.forEach((source, i) => {
    const results = dedupe([...(source.bar || []), ...(source.others || [])], keys, tally);
    if (i === 0 && wasEmpty) {
      favs.push(...results);
    } else if (results.length) {
      const name = source.browser + (source.profile && source.browser !== 'Fichier'
        ? ' (' + source.profile + ')' : '');
      favs.push({ type: 'folder', name, children: results });
    }
  });
  return { favorites: favs, imported: tally.added };
}
