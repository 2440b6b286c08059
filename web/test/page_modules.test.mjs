// The page fetches every module it needs at once (index.html preloads them): a module missing from
// that list still works, but costs the page's opening a round trip per level of imports. Run with
// `node --test web/test/*.test.mjs`.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

const page = new URL("../page/", import.meta.url);
const read = (name) => readFileSync(new URL(name, page), "utf8");

// The modules main.js imports, directly or through another of the page's modules, as the page
// names them (xterm.js's files are the build's copies, and are not read).
function modulesImportedFrom(entry) {
  const found = new Set();
  const pending = [entry];
  while (pending.length > 0) {
    for (const [, name] of read(pending.pop()).matchAll(/^import\b[^;]*?from\s+"\.\/([^"]+)"/gms)) {
      if (found.has(name)) continue;
      found.add(name);
      if (!name.startsWith("xterm/")) pending.push(name);
    }
  }
  return found;
}

test("index.html preloads every module main.js needs, and no other", () => {
  const preloaded = [...read("index.html").matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map(([, name]) => name);
  assert.deepEqual(new Set(preloaded), modulesImportedFrom("main.js"));
  assert.equal(preloaded.length, new Set(preloaded).size, "a module preloaded twice");
});
