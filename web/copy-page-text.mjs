// Copies the page's HTML or style sheet into the site without what is there for whoever reads the
// source: comments, the indentation of lines, empty lines. (The modules go through terser.) In the
// HTML, the comment <!-- modulepreload ENTRY --> becomes a preload of every module ENTRY imports,
// directly or not, so that the browser fetches them all at once rather than a level of imports at a
// time, and no list of them is kept by hand.
//
//   node web/copy-page-text.mjs SOURCE TARGET     (.html or .css, told by SOURCE's ending)

import { readFileSync, writeFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { modulesImportedFrom } from "./page-modules.mjs";

export function pageText(source, text) {
  if (source.endsWith(".css")) return tidied(text.replace(/\/\*[\s\S]*?\*\//g, ""));
  const folder = new URL(".", pathToFileURL(source));
  const preloaded = text.replace(/<!-- modulepreload (\S+) -->/g, (_, entry) =>
    modulesImportedFrom(folder, entry)
      .map((name) => `<link rel="modulepreload" href="${name}">`)
      .join("\n"),
  );
  // An HTML comment, and a whole line of comment in the page's one inline script.
  return tidied(preloaded.replace(/<!--[\s\S]*?-->/g, "").replace(/^\s*\/\/.*$/gm, ""));
}

function tidied(text) {
  const lines = text
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
  return `${lines.join("\n")}\n`;
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const [source, target] = process.argv.slice(2);
  writeFileSync(target, pageText(source, readFileSync(source, "utf8")));
}
