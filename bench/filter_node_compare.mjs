// Side-by-side run of filter_bench and the peer JavaScript engine (@gorhill/ubo-core, pinned in
// bench/package.json, for this script only) on the same rules and requests:
//   node bench/filter_node_compare.mjs --bench build/bench/filter_bench --requests R.json \
//     --lists A.txt B.txt [--rounds 3] [--passes 5]
// The two alternate, each in a fresh process, `rounds` times; each side warms up once and then
// times `passes` builds and check passes. Prints both engines' figures per round and the median
// ratios (peer / ours) of the mean check time and of the build time. Our check goes through one
// Checker, as the browser's does; the ratio of our checks made each on its own is printed too.
//   ... --disagreements    compares the decisions instead and prints them grouped by the peer's rule
// The peer is installed on first use with `npm ci` in bench/ (node_modules stays out of git).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

// Our type names to the peer's; the rest are spelled alike.
const PEER_TYPES = { subdocument: 'sub_frame', document: 'main_frame' };

function parseArgs(argv) {
  const a = { lists: [], rounds: 3, passes: 5, bench: '', requests: '', peer: false, builtin: '',
    disagreements: false, decisions: '' };
  let listMode = false;
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => { listMode = false; return argv[++i]; };
    if (arg === '--lists') listMode = true;
    else if (arg === '--bench') a.bench = value();
    else if (arg === '--requests') a.requests = value();
    else if (arg === '--rounds') a.rounds = Number(value());
    else if (arg === '--passes') a.passes = Number(value());
    else if (arg === '--builtin') a.builtin = value();
    else if (arg === '--decisions') a.decisions = value();
    else if (arg === '--peer') a.peer = !(listMode = false);
    else if (arg === '--disagreements') a.disagreements = !(listMode = false);
    else if (listMode) a.lists.push(arg);
    else return null;
  }
  if (!a.requests || a.lists.length === 0 || (!a.peer && !a.bench)) return null;
  return a;
}

function ensurePeer() {
  if (existsSync(join(here, 'node_modules', '@gorhill', 'ubo-core'))) return;
  console.error('installing the peer engine in bench/node_modules (npm ci)');
  execFileSync('npm', ['ci', '--no-audit', '--no-fund'], { cwd: here, stdio: 'inherit' });
}

function median(values) {
  const s = [...values].sort((x, y) => x - y);
  return s[Math.floor(s.length / 2)];
}

// --- the peer side, run in a child process ---------------------------------------------------

// The package's own copy of the suffix list does not load (its JSON snapshot is not the typed
// array it expects), which would make every other host name third-party; it is given Debian's
// list instead, the one libpsl is built from.
const SUFFIX_LIST = '/usr/share/publicsuffix/public_suffix_list.dat';

async function loadSuffixList() {
  const { default: psl } = await import('@gorhill/ubo-core/lib/publicsuffixlist/publicsuffixlist.js');
  const { domainToASCII } = await import('node:url');
  psl.parse(readFileSync(SUFFIX_LIST, 'utf8'), domainToASCII);
  if (psl.getDomain('a.b.example.co.uk') !== 'example.co.uk') throw new Error('suffix list not loaded');
}

async function runPeer(a) {
  const { StaticNetFilteringEngine } = await import('@gorhill/ubo-core');
  const lists = [{ name: 'builtin', raw: readFileSync(a.builtin, 'utf8') },
    ...a.lists.map((path) => ({ name: path, raw: readFileSync(path, 'utf8') }))];
  const requests = JSON.parse(readFileSync(a.requests, 'utf8')).map((r) => ({
    url: r.url, originURL: r.sourceUrl ?? '', type: PEER_TYPES[r.type] ?? r.type,
  }));
  let engine = null;
  const builds = [];
  for (let pass = 0; pass <= a.passes; pass++) {
    if (engine) await StaticNetFilteringEngine.release();
    engine = await StaticNetFilteringEngine.create();
    if (pass === 0) await loadSuffixList();
    const start = process.hrtime.bigint();
    await engine.useLists(lists);
    if (pass > 0) builds.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  if (a.decisions) {
    const out = requests.map((r) => {
      const result = engine.matchRequest(r);
      return { result, rule: result === 0 ? '' : engine.toLogData()?.raw ?? '' };
    });
    writeFileSync(a.decisions, JSON.stringify(out));
    return;
  }
  let blocked = 0;
  const pass = () => {
    blocked = 0;
    for (const r of requests) blocked += engine.matchRequest(r) === 1 ? 1 : 0;
  };
  pass();  // warm
  const times = new Float64Array(requests.length);
  for (let i = 0; i < requests.length; i++) {
    const t = process.hrtime.bigint();
    engine.matchRequest(requests[i]);
    times[i] = Number(process.hrtime.bigint() - t);
  }
  times.sort();
  const means = [];
  for (let p = 0; p < a.passes; p++) {
    const start = process.hrtime.bigint();
    pass();
    means.push(Number(process.hrtime.bigint() - start) / requests.length);
  }
  console.log(JSON.stringify({ build_ms: median(builds), mean_ns: median(means),
    p99_ns: times[Math.floor(0.99 * (times.length - 1))], blocked,
    rss_mb: process.memoryUsage().rss / 2 ** 20 }));
}

// --- the driver ------------------------------------------------------------------------------

function peerArgs(a, builtin, extra = []) {
  return [fileURLToPath(import.meta.url), '--peer', '--builtin', builtin, '--requests', a.requests,
    '--passes', String(a.passes), ...extra, '--lists', ...a.lists];
}

function ours(a, extra = []) {
  const out = execFileSync(a.bench, ['--requests', a.requests, '--passes', String(a.passes),
    ...extra, '--lists', ...a.lists], { encoding: 'utf8' });
  return JSON.parse(out.trim().split('\n').at(-1));
}

function peer(a, builtin, extra = []) {
  const out = execFileSync(process.execPath, peerArgs(a, builtin, extra), { encoding: 'utf8' });
  return out.trim() ? JSON.parse(out.trim().split('\n').at(-1)) : null;
}

const fmt = (x) => x.toFixed(1);

function compareSpeed(a, builtin) {
  const rows = [];
  for (let round = 1; round <= a.rounds; round++) {
    const q = ours(a);
    const p = peer(a, builtin);
    rows.push({ q, p });
    console.log(`round ${round}: ours check ${fmt(q.mean_ns)} ns (each alone ${fmt(q.fresh_mean_ns)}, ` +
      `p99 ${fmt(q.p99_ns)}), build ` +
      `${fmt(q.build_ms)} ms, rss ${fmt(q.rss_mb)} MB | peer check ${fmt(p.mean_ns)} ns ` +
      `(p99 ${fmt(p.p99_ns)}), build ${fmt(p.build_ms)} ms | blocked ${q.blocked} / ${p.blocked}`);
  }
  const checkRatio = median(rows.map((r) => r.p.mean_ns / r.q.mean_ns));
  const freshRatio = median(rows.map((r) => r.p.mean_ns / r.q.fresh_mean_ns));
  const buildRatio = median(rows.map((r) => r.p.build_ms / r.q.build_ms));
  console.log(`${a.requests}: ${rows[0].q.requests} requests, node ${process.version}`);
  console.log(`median check: ours ${fmt(median(rows.map((r) => r.q.mean_ns)))} ns, peer ` +
    `${fmt(median(rows.map((r) => r.p.mean_ns)))} ns, ratio ${checkRatio.toFixed(2)}`);
  console.log(`median check with nothing kept between requests: ours ` +
    `${fmt(median(rows.map((r) => r.q.fresh_mean_ns)))} ns, ratio ${freshRatio.toFixed(2)}`);
  console.log(`median build: ours ${fmt(median(rows.map((r) => r.q.build_ms)))} ms, peer ` +
    `${fmt(median(rows.map((r) => r.p.build_ms)))} ms, ratio ${buildRatio.toFixed(2)}`);
  console.log(`median p99: ours ${fmt(median(rows.map((r) => r.q.p99_ns)))} ns; rss ` +
    `${fmt(median(rows.map((r) => r.q.rss_mb)))} MB`);
}

// Requests on which one engine blocks and the other does not, grouped by the peer's rule (its
// block rule, or the exception that let the request through; "" when no rule matched).
function compareDecisions(a, builtin, dir) {
  const oursFile = join(dir, 'ours.txt');
  const peerFile = join(dir, 'peer.json');
  ours(a, ['--passes', '1', '--decisions', oursFile]);
  peer(a, builtin, ['--passes', '1', '--decisions', peerFile]);
  const mine = readFileSync(oursFile, 'utf8').split('\n');
  const theirs = JSON.parse(readFileSync(peerFile, 'utf8'));
  const requests = JSON.parse(readFileSync(a.requests, 'utf8'));
  const groups = new Map();
  theirs.forEach((t, i) => {
    const we = mine[i] === '1';
    if (we === (t.result === 1)) return;
    const key = `${we ? 'only ours blocks' : 'only the peer blocks'} | peer rule: ${t.rule || '(none)'}`;
    const g = groups.get(key) ?? { count: 0, example: requests[i] };
    g.count++;
    groups.set(key, g);
  });
  const sorted = [...groups].sort((x, y) => y[1].count - x[1].count);
  const total = sorted.reduce((n, [, g]) => n + g.count, 0);
  console.log(`${total} of ${requests.length} requests decided differently, ${sorted.length} groups`);
  for (const [key, g] of sorted) {
    console.log(`${g.count}\t${key}\n\te.g. ${g.example.type} ${g.example.url} from ${g.example.sourceUrl}`);
  }
}

const args = parseArgs(process.argv.slice(2));
if (!args) {
  console.error('usage: node filter_node_compare.mjs --bench FILTER_BENCH --requests R.json ' +
    '[--rounds 3] [--passes 5] [--disagreements] --lists A.txt [B.txt...]');
  process.exit(2);
}
if (args.peer) {
  await runPeer(args);
} else {
  ensurePeer();
  const dir = mkdtempSync(join(tmpdir(), 'filter-compare-'));
  try {
    const builtin = join(dir, 'builtin.txt');
    writeFileSync(builtin, execFileSync(args.bench, ['--builtin-rules'], { encoding: 'utf8' }));
    if (args.disagreements) compareDecisions(args, builtin, dir);
    else compareSpeed(args, builtin);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
