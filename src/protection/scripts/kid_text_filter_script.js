// Kids mode: coarse words masked in the page's text, suggestive images and videos blurred. Run in
// the browser's isolated world, so that the page cannot keep it from running.
(() => {
  try {
    if (window.__qoviKidTxt) return;
    window.__qoviKidTxt = true;

    // ---- coarse words
    const WORDS = new RegExp(
      '(^|[^\\p{L}])(putains?|merdes?|merdiques?|merdiers?|connards?|connasses?|salopes?|' +
        'salopards?|salauds?|encul\\p{L}*|putes?|bordels?|couilles?|niqu\\p{L}*|fdp|ntm|' +
        'b[aâ]tards?|p[ée]d[ée]s?|enfoir\\p{L}*|pouffiasses?|chiante?s?|chier|chiottes?|' +
        'branleurs?|branleuses?|branlettes?|branler|foutre|motherfuck\\p{L}*|fuck\\p{L}*|' +
        'bullshit\\p{L}*|shit\\p{L}*|bitch\\p{L}*|assholes?|bastards?|cunts?|dickheads?|sluts?|' +
        'whores?|nigg\\p{L}*|faggots?|wankers?|douchebags?|pussy|pussies|cocksuck\\p{L}*|twats?)' +
        '(?![\\p{L}])',
      'giu');
    const SKIP = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEXTAREA', 'INPUT', 'CODE', 'PRE']);

    const mask = (text) =>
      text.replace(WORDS, (all, before, word) => {
        const letters = Array.from(word);
        return before + letters[0] + '*'.repeat(letters.length - 1);
      });

    const skipped = (node) => {
      const parent = node.parentElement;
      return !parent || SKIP.has(parent.tagName) || parent.isContentEditable;
    };

    const scanText = (root) => {
      if (!root) return;
      if (root.nodeType === Node.TEXT_NODE) root = root.parentNode;
      if (!root || typeof root.nodeType !== 'number') return;
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      const hits = [];
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (skipped(n)) continue;
        WORDS.lastIndex = 0;
        if (WORDS.test(n.nodeValue)) hits.push(n);
      }
      for (const n of hits) n.nodeValue = mask(n.nodeValue);
    };

    // ---- suggestive images
    const BSUB = ['porn', 'xxx', 'hentai', 'xnxx', 'xvideo', 'redtube', 'youporn', 'chaturbate',
      'onlyfans', 'rule34', 'blowjob', 'gangbang', 'bukkake', 'deepthroat', 'camwhore', 'nsfw',
      'striptease', 'lingerie', 'bikini', 'cleavage', 'eroti', 'éroti', 'topless', 'nude', 'naked',
      'boobs'];
    const BTOK = ['sex', 'sexe', 'sexy', 'porno', 'milf', 'bdsm', 'anal', 'nudes', 'fetish',
      'bondage', 'shemale', 'creampie', 'pussy', 'dildo', 'cuckold', 'orgy', 'futanari', 'ahegao',
      'nue', 'nues', 'seins', 'fesses', 'babe', 'babes', 'tits'];
    const PSUB = ['porn', 'xxx', 'hentai', 'xnxx', 'xvideo', 'redtube', 'youporn', 'nsfw'];
    const PTOK = ['sex', 'sexe', 'porno'];

    const hits = (text, subs, toks) => {
      const t = String(text || '').toLowerCase();
      if (subs.some((s) => t.includes(s))) return true;
      return t.split(/[^a-zà-ÿ]+/).some((tok) => toks.includes(tok));
    };

    const suspicious = hits(document.title, PSUB, PTOK) || hits(location.href, PSUB, PTOK);
    const blurred = new WeakSet();

    const context = (el) => {
      const parts = [el.currentSrc, el.getAttribute('src'), el.getAttribute('srcset'),
        el.getAttribute('poster'), el.getAttribute('aria-label'), el.getAttribute('alt'),
        el.getAttribute('title')];
      const link = el.closest('a');
      if (link) parts.push(link.href);
      const figure = el.closest('figure');
      const caption = figure && figure.querySelector('figcaption');
      if (caption) parts.push((caption.textContent || '').slice(0, 300));
      return parts.filter(Boolean).join(' ');
    };

    const bigEnough = (el) => {
      const w = el.naturalWidth || el.videoWidth || 0;
      const h = el.naturalHeight || el.videoHeight || 0;
      if (w && h) return w >= 64 && h >= 64;
      const box = el.getBoundingClientRect();
      return box.width >= 64 && box.height >= 64;
    };

    const blur = (el) => {
      blurred.add(el);
      el.style.setProperty('filter', 'blur(24px) grayscale(30%)', 'important');
      el.style.setProperty('clip-path', 'inset(0)', 'important');
    };

    const checkImage = (el) => {
      if (blurred.has(el)) return;
      if (hits(context(el), BSUB, BTOK) || (suspicious && bigEnough(el))) blur(el);
    };

    const checkImages = (root) => {
      if (!root || root.nodeType !== Node.ELEMENT_NODE) return;
      if (root.matches('img, video')) checkImage(root);
      root.querySelectorAll('img, video').forEach(checkImage);
    };

    // ---- run and watch
    const start = document.body || document.documentElement;
    scanText(start);
    checkImages(start);

    document.addEventListener('load', (e) => {
      const el = e.target;
      if (el && (el.tagName === 'IMG' || el.tagName === 'VIDEO')) checkImage(el);
    }, true);

    const pending = new Set();
    let timer = null;
    const flush = () => {
      timer = null;
      const batch = Array.from(pending);
      pending.clear();
      for (const el of batch) {
        if (!el.isConnected) continue;
        scanText(el);
        checkImages(el);
      }
    };
    new MutationObserver((records) => {
      for (const r of records) {
        const node = r.type === 'characterData' ? r.target.parentNode : r.target;
        if (node) pending.add(node);
        r.addedNodes.forEach((n) => pending.add(n.nodeType === Node.TEXT_NODE ? n.parentNode : n));
      }
      pending.delete(null);
      if (pending.size && !timer) timer = setTimeout(flush, 350);
    }).observe(document.documentElement, {
      childList: true, subtree: true, characterData: true, attributes: true,
      attributeFilter: ['src', 'srcset', 'poster', 'alt'],
    });
  } catch (e) {
    // The page keeps what could not be filtered.
  }
})();
