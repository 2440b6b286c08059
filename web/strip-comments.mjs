// Copies the page's HTML or style sheet into the site without what is there for whoever reads the
// source: comments, the indentation of lines, empty lines. (The modules go through terser.)
//
//   node web/strip-comments.mjs SOURCE TARGET     (.html or .css, told by SOURCE's ending)

import { readFileSync, writeFileSync } from "node:fs";

const [source, target] = process.argv.slice(2);
let text = readFileSync(source, "utf8");
text = source.endsWith(".css")
  ? text.replace(/\/\*[\s\S]*?\*\//g, "")
  : // An HTML comment, and a whole line of comment in the page's one inline script.
    text.replace(/<!--[\s\S]*?-->/g, "").replace(/^\s*\/\/.*$/gm, "");
const lines = text
  .split("\n")
  .map((line) => line.trim())
  .filter((line) => line !== "");
writeFileSync(target, `${lines.join("\n")}\n`);
