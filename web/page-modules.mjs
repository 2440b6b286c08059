// The page's module graph: the modules an entry imports, directly or through another of the page's
// modules, as the page names them. xterm.js's files are the build's copies and are not read.

import { readFileSync } from "node:fs";

// pageFolder: a file: URL of the folder the modules are in, ending in "/".
export function modulesImportedFrom(pageFolder, entry) {
  const found = [];
  const pending = [entry];
  while (pending.length > 0) {
    const source = readFileSync(new URL(pending.pop(), pageFolder), "utf8");
    for (const [, name] of source.matchAll(/^import\b[^;]*?from\s+"\.\/([^"]+)"/gms)) {
      if (found.includes(name)) continue;
      found.push(name);
      if (!name.startsWith("xterm/")) pending.push(name);
    }
  }
  return found;
}
