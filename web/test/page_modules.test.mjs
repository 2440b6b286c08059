// The page fetches every module it needs at once: the site's index.html preloads each module main.js
// imports, directly or through another (web/copy-page-text.mjs). A module missing from that list
// still works, but costs the page's opening a round trip per level of imports. Run with
// `node --test web/test/*.test.mjs`.

import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import { pageText } from "../copy-page-text.mjs";
import { modulesImportedFrom } from "../page-modules.mjs";

const page = new URL("../page/", import.meta.url);

test("the modules an entry needs are found through every level of imports, each once", () => {
  const folder = mkdtempSync(join(tmpdir(), "page-modules-"));
  try {
    const modules = {
      "main.js": 'import { a } from "./a.js";\nimport {\n  b,\n  c,\n} from "./b.js";\nconst later = "./not.js";\n',
      "a.js": 'import { Terminal } from "./xterm/xterm.js";\nimport { c } from "./c.js";\n',
      "b.js": 'import { c } from "./c.js";\n// import { old } from "./old.js";\n',
      "c.js": "export const c = 1;\n",
    };
    for (const [name, text] of Object.entries(modules)) writeFileSync(join(folder, name), text);
    const found = modulesImportedFrom(pathToFileURL(`${folder}/`), "main.js");
    assert.deepEqual(new Set(found), new Set(["a.js", "b.js", "c.js", "xterm/xterm.js"]));
    assert.equal(found.length, 4, "a module found twice");
  } finally {
    rmSync(folder, { recursive: true });
  }
});

test("the site's index.html preloads every module main.js needs, and keeps no comment", () => {
  const source = fileURLToPath(new URL("index.html", page));
  const site = pageText(source, readFileSync(source, "utf8"));
  const preloaded = [...site.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map(([, name]) => name);
  for (const name of ["xterm/xterm.js", "host.js", "line_mode.js", "line_edit.js", "keys.js", "ansi.js"]) {
    assert.ok(preloaded.includes(name), `${name} is preloaded`);
  }
  assert.deepEqual(preloaded, modulesImportedFrom(page, "main.js"));
  assert.doesNotMatch(site, /<!--/);
});
