// The favourites tree as the favourites pages read and write it: favorites.json parsed, with
// the nodes of older saves (no type) read as links. Page text stays text.
'use strict';

(function () {
  const bridge = window.__QOVI_BRIDGE || null;

  function invoke(name, args) {
    if (!bridge) return Promise.reject('bridge absent');
    return Promise.resolve().then(() => bridge.invoke(name, args || {}));
  }

  function isFolder(node) {
    return node !== null && typeof node === 'object' && node.type === 'folder';
  }

  function normalize(node) {
    if (node === null || typeof node !== 'object') return null;
    if (node.type === undefined) return { type: 'link', url: node.url, title: node.title };
    return node;
  }

  // Deeper trees cannot be written back by the engine's serialiser.
  const MAX_DEPTH = 1000;

  function depthOf(list) {
    let max = 0;
    const stack = [[list, 1]];
    while (stack.length) {
      const [nodes, depth] = stack.pop();
      max = Math.max(max, depth);
      if (depth > MAX_DEPTH) return depth;
      for (const n of nodes) if (isFolder(n) && Array.isArray(n.children)) stack.push([n.children, depth + 1]);
    }
    return max;
  }

  // The tree, and whether the text was one: a tree that did not load is never saved over.
  function readTree(text) {
    let list;
    try { list = JSON.parse(text); } catch { return { tree: [], sound: false, converted: false }; }
    if (!Array.isArray(list) || depthOf(list) > MAX_DEPTH) return { tree: [], sound: false, converted: false };
    const tree = list.map(normalize).filter(Boolean);
    // Entries were converted or dropped: the file's form is not the tree's.
    const converted = tree.length !== list.length || list.some((n) => n && typeof n === 'object' && n.type === undefined);
    return { tree, sound: true, converted };
  }

  function parseTree(text) {
    return readTree(text).tree;
  }

  let loadedSound = false;

  function load() {
    return invoke('load_favorites').then((text) => {
      const { tree, sound } = readTree(text);
      loadedSound = sound;
      return tree;
    }, () => {
      loadedSound = false;
      return [];
    });
  }

  // The saved tree is announced to every page; a failed save announces nothing.
  function persist(tree) {
    if (!loadedSound) return Promise.reject('favoris illisibles : rien n\'est enregistré par-dessus');
    return invoke('save_favorites', { data: JSON.stringify(tree) }).then(() => {
      if (bridge) Promise.resolve().then(() => bridge.emit('favorites-updated', null)).catch(() => {});
    });
  }

  // The folder at a path of indices, walking through folders only; the bar is the empty path.
  function folderAt(tree, path) {
    let node = { type: 'folder', name: '', children: tree };
    for (const i of path) {
      const children = Array.isArray(node.children) ? node.children : [];
      node = children[i];
      if (!isFolder(node)) return null;
    }
    return node;
  }

  function hostOf(url) {
    try { return new URL(url).hostname.replace(/^www\./, ''); } catch { return String(url ?? ''); }
  }

  function letterTile(box, host) {
    const first = [...host][0];
    let h = 0;
    for (const ch of host) h = (h * 31 + ch.charCodeAt(0)) % 360;
    box.classList.add('tile');
    box.style.background = `hsl(${h} 45% 45%)`;
    box.replaceChildren(first ? first.toUpperCase() : '?');
  }

  // The address of a site's favicon; null for anything but http(s) sites, which get a letter tile.
  function faviconOf(url) {
    let u = null;
    try { u = new URL(url); } catch { u = null; }
    if (!u || !/^https?:$/.test(u.protocol) || !u.host) return null;
    return u.protocol + '//' + u.host + '/favicon.ico';
  }

  function iconBox() {
    const box = document.createElement('span');
    box.className = 'icon';
    return box;
  }

  function showIcon(box, url) {
    const host = hostOf(url);
    const src = faviconOf(url);
    if (src === null) {
      letterTile(box, host);
      return;
    }
    const img = document.createElement('img');
    img.alt = '';
    img.draggable = false;
    // Thousands of rows must not fetch thousands of icons at once: only those in view.
    img.loading = 'lazy';
    img.addEventListener('error', () => letterTile(box, host), { once: true });
    img.src = src;
    box.append(img);
  }

  function siteIcon(url) {
    const box = iconBox();
    showIcon(box, url);
    return box;
  }

  // Icons for lists of thousands of rows: an empty box (class "icon") at once, its image or tile
  // when it comes near the view of `root`; an image element per row is most of a row's cost.
  // Boxes are watched through the box of rows ("rows") they are in, one target for many rows.
  function lazyIcons(root) {
    const waiting = new Map();
    let pending = [];
    const observer = new IntersectionObserver((entries) => {
      for (const { target, isIntersecting } of entries) {
        if (!isIntersecting || !waiting.has(target)) continue;
        observer.unobserve(target);
        for (const [box, url] of waiting.get(target)) showIcon(box, url);
        waiting.delete(target);
      }
    }, { root, rootMargin: '600px 0px' });
    // Once the rows are in the document; targets of a list since replaced are let go.
    const settle = () => {
      for (const target of waiting.keys()) {
        if (!target.isConnected) {
          observer.unobserve(target);
          waiting.delete(target);
        }
      }
      for (const [box, url] of pending) {
        if (!box.isConnected) continue;
        const target = box.closest('.rows') || box;
        if (!waiting.has(target)) {
          waiting.set(target, []);
          observer.observe(target);
        }
        waiting.get(target).push([box, url]);
      }
      pending = [];
    };
    return (box, url) => {
      if (pending.length === 0) queueMicrotask(settle);
      pending.push([box, url]);
    };
  }

  function folderIcon() {
    const ns = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(ns, 'svg');
    svg.setAttribute('viewBox', '0 0 16 16');
    svg.setAttribute('class', 'folder-icon');
    const path = document.createElementNS(ns, 'path');
    path.setAttribute('d', 'M1.5 3.5h4l1.5 1.5h7.5v8h-13z');
    svg.append(path);
    return svg;
  }
  
  // Long lists: the first rows at once, the rest a batch per frame, so that a keystroke never
  // waits for thousands of rows; a later fill of the same container stops the earlier one.
  // `first` raises the rows made at once (a window opening has no keystroke to answer).
  // `group` puts the rows in boxes of that many (class "rows"): a page whose CSS lets layout skip
  // a box out of view lays out one box for that many rows.
  const FIRST_ROWS = 60;
  const BATCH_ROWS = 400;
  function fill(container, count, makeRow, { extra = [], first = FIRST_ROWS, group = 0 } = {}) {
    const token = (container._fillToken = (container._fillToken || 0) + 1);
    const put = rowSink(container, group);
    const make = (from, to) => {
      const rows = [];
      for (let i = from; i < to; i++) rows.push(makeRow(i));
      return rows;
    };
    let next = Math.min(count, first);
    container.replaceChildren(...extra);
    put(make(0, next));
    const step = () => {
      if (container._fillToken !== token || next >= count) return;
      const end = Math.min(count, next + BATCH_ROWS);
      put(make(next, end));
      next = end;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }

  // Appends rows to the container, or to its boxes of `group` rows, the last one topped up first.
  function rowSink(container, group) {
    let last = null;
    return (rows) => {
      if (!group) {
        container.append(...rows);
        return;
      }
      let at = 0;
      if (last && last.childElementCount < group) {
        at = group - last.childElementCount;
        last.append(...rows.slice(0, at));
      }
      const boxes = [];
      for (; at < rows.length; at += group) {
        last = el('div', 'rows');
        last.append(...rows.slice(at, at + group));
        boxes.push(last);
      }
      container.append(...boxes);
    };
  }

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = String(text);
    return node;
  }

  window.QoviFavs = { invoke, isFolder, readTree, parseTree, load, persist, folderAt, hostOf, siteIcon, lazyIcons, folderIcon, fill, el };
})();
