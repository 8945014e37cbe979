// Times Node's `new URL()` over the list url_bench reads, for the side-by-side figure.
// node bench/url_node_compare.mjs FILE          mean nanoseconds per URL
// node bench/url_node_compare.mjs --print FILE  each line's href or "failure"
import { readFileSync } from "node:fs";

const args = process.argv.slice(2);
const print = args[0] === "--print";
const file = print ? args[1] : args[0];
if (!file) {
  console.error("usage: node url_node_compare.mjs [--print] FILE");
  process.exit(2);
}
const lines = readFileSync(file, "utf8").split("\n");
if (lines.at(-1) === "") lines.pop();

function parseOne(text) {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

if (print) {
  process.stdout.write(lines.map((l) => parseOne(l)?.href ?? "failure").join("\n") + "\n");
} else {
  let sink = 0;
  const pass = () => {
    for (const l of lines) sink += parseOne(l) ? 1 : 0;
  };
  pass();
  let rounds = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0n;
  do {
    pass();
    rounds++;
    elapsed = process.hrtime.bigint() - start;
  } while (elapsed < 1_000_000_000n);
  const ns = Number(elapsed) / (rounds * lines.length);
  console.log(`${lines.length} URLs from ${file}`);
  console.log(`node ${process.version} new URL(): ${ns.toFixed(1)} ns per URL (${sink > 0 ? "ok" : "?"})`);
}
