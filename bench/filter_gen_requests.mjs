// Writes a request corpus for filter_bench from filter lists:
//   node bench/filter_gen_requests.mjs [--seed N] easylist.txt easyprivacy.txt > requests.json
// For each network rule that can be turned into an address: one URL it should match and one
// near miss, from a first- or third-party page, with the rule's own type when it names one;
// plus plain first-party resources of ordinary sites. Deterministic: the same lists give the
// same corpus; another seed gives another draw from the same rules (the build's profile training
// uses one, so that the benchmark's own corpus is not what the engine was laid out for).
import { readFileSync } from 'node:fs';

const TYPES = ['script', 'image', 'stylesheet', 'xmlhttprequest', 'media', 'font', 'websocket',
  'ping', 'other'];

let seed = 12345;
function rand(n) {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
}
const pick = (items) => items[rand(items.length)];

function isCosmetic(line) {
  return /^[^/|"!^$]*#[@]?[?$%]?#./.test(line);
}

function splitRule(line) {
  if (line.startsWith('/') && line.endsWith('/')) return [line, ''];
  const dollar = line.lastIndexOf('$');
  return dollar < 0 ? [line, ''] : [line.slice(0, dollar), line.slice(dollar + 1)];
}

function readOptions(text) {
  const o = { types: [], domains: [], party: 'any' };
  for (const opt of text ? text.split(',') : []) {
    if (TYPES.includes(opt)) o.types.push(opt);
    else if (opt === 'xhr') o.types.push('xmlhttprequest');
    else if (opt === 'third-party') o.party = 'third';
    else if (opt === '~third-party') o.party = 'first';
    else if (opt.startsWith('domain=')) {
      o.domains = opt.slice(7).split('|').filter((d) => d && !d.startsWith('~'));
    }
  }
  return o;
}

// A concrete address for a wildcard pattern: "*" and "^" become plain URL text.
function fill(pattern) {
  return pattern.replace(/\*/g, 'x7').replace(/\^/g, '/');
}

function urlFor(pattern) {
  let end = '';
  if (pattern.endsWith('|')) pattern = pattern.slice(0, -1);
  else end = pick(['', '?v=3', '&r=81', '/a.js']);
  if (pattern.startsWith('||')) {
    const body = fill(pattern.slice(2));
    if (!/^[a-z0-9.-]+[/:?]/.test(body + '/')) return null;
    const slash = body.search(/[/:?]/);
    const host = slash < 0 ? body : body.slice(0, slash);
    const rest = slash < 0 ? '/' : body.slice(slash);
    return { url: `https://${pick(['', 'cdn.', 'www.'])}${host}${rest.startsWith('/') ? '' : '/'}${rest}${end}`, host };
  }
  if (pattern.startsWith('|')) {
    const url = fill(pattern.slice(1));
    const m = /^https?:\/\/([a-z0-9.-]+)/.exec(url);
    return m ? { url: url + end, host: m[1] } : null;
  }
  const host = pick(['cdn.example-media.com', 'static.newsportal.net', 'img.shopfront.fr']);
  const path = fill(pattern);
  return { url: `https://${host}${path.startsWith('/') ? '' : '/x/'}${path}${end}`, host };
}

function siteOf(host) {
  return host.split('.').slice(-2).join('.');
}

function nearMiss(url, host) {
  // Another registrable name that ends with the same letters, or one letter of the path changed.
  if (rand(2) === 0) return url.replace(host, `not${host}`);
  const at = url.indexOf('/', 8);
  return at < 0 ? `${url}/z` : `${url.slice(0, at + 1)}q${url.slice(at + 2)}`;
}

function requestsFor(line) {
  const exception = line.startsWith('@@');
  const [pattern, optionText] = splitRule(exception ? line.slice(2) : line);
  if (pattern.startsWith('/') && pattern.endsWith('/')) return [];
  const o = readOptions(optionText);
  const made = urlFor(pattern);
  if (!made) return [];
  const type = o.types.length ? pick(o.types) : pick(TYPES);
  let page;
  if (o.domains.length) page = `https://www.${pick(o.domains)}/page`;
  else if (o.party === 'first') page = `https://www.${siteOf(made.host)}/`;
  else page = pick(['https://www.lemonde-test.fr/article/1', 'https://news.example.org/', '']);
  return [
    { url: made.url, sourceUrl: page, type },
    { url: nearMiss(made.url, made.host), sourceUrl: page, type },
  ];
}

function firstParty(count) {
  const out = [];
  const files = ['app.js', 'style.css', 'logo.png', 'font.woff2', 'api/items?page=2', 'video.mp4'];
  const types = ['script', 'stylesheet', 'image', 'font', 'xmlhttprequest', 'media'];
  for (let i = 0; i < count; i++) {
    const k = rand(files.length);
    const site = `https://www.site${rand(5000)}.com`;
    out.push({ url: `${site}/static/${files[k]}`, sourceUrl: `${site}/`, type: types[k] });
  }
  return out;
}

const args = process.argv.slice(2);
if (args[0] === '--seed') {
  seed = Number(args[1]);
  if (!Number.isInteger(seed) || seed < 0) throw new Error(`bad seed: ${args[1]}`);
  args.splice(0, 2);
}
const requests = [];
for (const path of args) {
  for (const raw of readFileSync(path, 'utf8').split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('!') || line.startsWith('[') || isCosmetic(line)) continue;
    requests.push(...requestsFor(line));
  }
}
requests.push(...firstParty(Math.floor(requests.length / 4)));
process.stdout.write(JSON.stringify(requests));
