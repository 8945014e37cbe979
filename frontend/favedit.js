// Edits of the favourites tree for the manager, by node identity so that a list that changed
// since a row was drawn never moves or deletes the wrong node. Also the bookmark file export
// and import.
'use strict';

(function () {
  const isFolder = (n) => n !== null && typeof n === 'object' && n.type === 'folder';
  const kids = (n) => (Array.isArray(n.children) ? n.children : (n.children = []));

  // The list that holds node, or null.
  function parentList(list, node) {
    if (list.includes(node)) return list;
    for (const n of list) {
      if (!isFolder(n)) continue;
      const found = parentList(kids(n), node);
      if (found) return found;
    }
    return null;
  }

  function contains(folder, node) {
    return kids(folder).some((n) => n === node || (isFolder(n) && contains(n, node)));
  }

  // A folder never goes into itself or a folder inside it.
  function canDropInto(node, target) {
    if (!isFolder(node)) return true;
    return target !== node && !contains(node, target);
  }

  function freshName(list) {
    const taken = new Set(list.filter(isFolder).map((n) => n.name));
    if (!taken.has('Nouveau dossier')) return 'Nouveau dossier';
    for (let k = 2; ; k++) if (!taken.has('Nouveau dossier ' + k)) return 'Nouveau dossier ' + k;
  }

  // Moves node into a folder (null: the bar), before or after the node ref there, or at the
  // end when ref is none or gone; false when the move is not allowed.
  function moveNode(tree, node, folder, ref = null, after = false) {
    if (folder && !canDropInto(node, folder)) return false;
    const from = parentList(tree, node);
    if (!from || node === ref) return false;
    from.splice(from.indexOf(node), 1);
    const dest = folder ? kids(folder) : tree;
    const at = ref ? dest.indexOf(ref) : -1;
    dest.splice(at < 0 ? dest.length : at + (after ? 1 : 0), 0, node);
    return true;
  }

  // A deleted folder's children take its place at the end of the list that held it.
  function removeNode(tree, node) {
    const list = parentList(tree, node);
    if (!list) return false;
    list.splice(list.indexOf(node), 1);
    if (isFolder(node)) list.push(...kids(node));
    return true;
  }

  function removeMany(tree, nodes) {
    for (const node of nodes) {
      const list = parentList(tree, node);
      if (list) list.splice(list.indexOf(node), 1);
    }
  }

  function links(list, out = []) {
    for (const n of list) {
      if (isFolder(n)) links(kids(n), out);
      else if (n && typeof n === 'object') out.push(n);
    }
    return out;
  }

  function escapeHtml(text) {
    return String(text ?? '').replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;');
  }

  function exportLines(list, depth, out) {
    const pad = '  '.repeat(depth);
    for (const n of list) {
      if (isFolder(n)) {
        out.push(`${pad}<DT><H3>${escapeHtml(n.name)}</H3>`, `${pad}<DL><p>`);
        exportLines(kids(n), depth + 1, out);
        out.push(`${pad}</DL><p>`);
      } else if (n && typeof n === 'object') {
        const url = String(n.url ?? '');
        out.push(`${pad}<DT><A HREF="${escapeHtml(url)}">${escapeHtml(n.title || url)}</A>`);
      }
    }
  }

  function exportHtml(tree) {
    const out = ['<!DOCTYPE NETSCAPE-Bookmark-file-1>',
      '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">',
      '<TITLE>Bookmarks</TITLE>', '<H1>Bookmarks</H1>', '<DL><p>'];
    exportLines(tree, 1, out);
    out.push('</DL><p>');
    return out.join('\n') + '\n';
  }

  function hostOf(url) {
    try { return new URL(url).hostname.replace(/^www\./, ''); } catch { return url; }
  }

  // Links of a bookmark file not yet anywhere in the tree, web addresses only. The file is
  // parsed inert: its scripts never run and nothing of it is put in a document.
  function importLinks(tree, text) {
    const doc = new DOMParser().parseFromString(String(text), 'text/html');
    const seen = new Set(links(tree).map((n) => n.url));
    const found = [];
    for (const a of doc.querySelectorAll('a[href]')) {
      const url = a.getAttribute('href').trim();
      if (!/^https?:\/\//i.test(url) || seen.has(url)) continue;
      seen.add(url);
      found.push({ type: 'link', url, title: a.textContent.trim() || hostOf(url) });
    }
    return found;
  }

  window.QoviFavEdit = {
    isFolder, kids, parentList, canDropInto, freshName, moveNode, removeNode, removeMany, links,
    exportHtml, importLinks,
  };
})();
