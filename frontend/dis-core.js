// The Digital Impact Score: the audited table of dis.json, its lookups and the live estimate.
// Table keys come from a file and hosts from web pages, so every look-up is an own-property one:
// "__proto__" or "constructor" is never a site or a criterion.
'use strict';

(() => {
  const DEFAULTS = Object.freeze({ criteria: {}, grades: [], liveBaseline: 70, noParent: [], sites: {} });
  const FALLBACK_GRADE = { grade: 'E', label: 'Fragmentant' };
  let data = DEFAULTS;

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const own = (object, key) => (isObject(object) && Object.prototype.hasOwnProperty.call(object, key)
    ? object[key] : undefined);

  // Keeps the sound parts of the file; a part of the wrong kind takes its default.
  function normalise(raw) {
    if (!isObject(raw)) return DEFAULTS;
    const pick = (key, ok) => (ok(raw[key]) ? raw[key] : DEFAULTS[key]);
    return {
      ...raw,
      criteria: pick('criteria', isObject),
      grades: pick('grades', Array.isArray).filter(isObject),
      liveBaseline: pick('liveBaseline', (v) => typeof v === 'number' && Number.isFinite(v)),
      noParent: pick('noParent', Array.isArray),
      sites: pick('sites', isObject),
    };
  }

  function hostOf(target) {
    const text = target == null ? '' : String(target);
    let host;
    try {
      host = new URL(text).hostname;
    } catch {
      host = text;
    }
    return host.startsWith('www.') ? host.slice(4) : host;
  }

  function grade(score) {
    return data.grades.find((g) => typeof g.min === 'number' && g.min <= score) || { ...FALLBACK_GRADE };
  }

  function details(keys) {
    const out = [];
    for (const id of Array.isArray(keys) ? keys : []) {
      const c = own(data.criteria, id);
      if (isObject(c)) out.push({ id, label: c.label, penalty: c.penalty, desc: c.desc });
    }
    return out;
  }

  function scored(base, keys) {
    const criteria = details(keys);
    const penalty = criteria.reduce((sum, c) => sum + (Number(c.penalty) || 0), 0);
    const score = Math.max(5, base - penalty);
    const g = grade(score);
    return { score, grade: g.grade, label: g.label, criteria };
  }

  function candidates(host) {
    const labels = host.split('.');
    const out = [host];
    for (let i = 1; labels.length - i >= 2; i += 1) out.push(labels.slice(i).join('.'));
    return out;
  }

  function lookup(target) {
    const host = hostOf(target);
    for (const key of candidates(host)) {
      if (key !== host && data.noParent.includes(key)) return null;
      const site = own(data.sites, key);
      if (isObject(site)) {
        const r = scored(100, site.c);
        return { domain: key, category: site.cat, score: r.score, grade: r.grade, label: r.label,
          criteria: r.criteria };
      }
    }
    return null;
  }

  function estimate(sig) {
    if (!isObject(sig) || !(sig.autoplay === true || sig.infinite === true)) return null;
    const keys = [];
    if (sig.infinite === true) keys.push('feed');
    if (sig.autoplay === true) keys.push('autoplay');
    const r = scored(data.liveBaseline || 70, keys);
    const names = keys.map((k) => {
      const label = own(own(data.criteria, k), 'label');
      return typeof label === 'string' ? label : k;
    });
    const why = names.join(' + ').toLowerCase() + ' détecté' + (names.length === 2 ? 's' : '');
    return { score: r.score, grade: r.grade, label: r.label, why, criteria: r.criteria };
  }

  const ready = fetch('dis.json')
    .then((response) => {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.json();
    })
    .then((raw) => {
      data = normalise(raw);
      return data;
    })
    .catch((e) => {
      console.error('dis.json:', e);
      data = DEFAULTS;
      return data;
    });

  window.QoviDIS = Object.freeze({ ready, lookup, estimate, grade, data: () => data });
})();
