// The case files under tests/cases/ that the JavaScript and the C++ tests both read (for GoogleTest:
// tests/support/case_file.h): rows of fields separated by tabs, in a small escape language that
// each file's header describes: \xHH is that byte, \t \n \r \\ \# \< a tab, a line feed, a carriage
// return, a backslash, a # and a <; <Name> a key named on a `key NAME BYTES` line; any other
// character itself, in UTF-8. Lines that start with # and empty lines are left out. Both readers
// take the same fields alike and refuse the same ones (tests/cases/case_escapes.txt holds them to that).

import { readFileSync } from "node:fs";

const CASES = new URL("../../tests/cases/", import.meta.url);

const encoder = new TextEncoder();
export const END = Symbol("end of input");
export const CURSOR = Symbol("cursor");
const ESCAPED = { t: 0x09, n: 0x0a, r: 0x0d, "\\": 0x5c, "#": 0x23, "<": 0x3c };

// A field as bytes, with END for <end> where `end` allows it and CURSOR for an unescaped # where
// `cursor` does, as tests/support/case_file.h reads them.
export function decodeField(field, keyNames = new Map(), { cursor = false, end = false } = {}) {
  const items = [];
  for (let index = 0; index < field.length; ) {
    const character = field[index];
    if (character === "\\") {
      const next = field[index + 1];
      if (next === "x") {
        const hex = field.slice(index + 2, index + 4);
        if (!/^[0-9a-fA-F]{2}$/.test(hex)) throw new Error(`a bad \\x escape in ${JSON.stringify(field)}`);
        items.push(Number.parseInt(hex, 16));
        index += 4;
      } else if (next in ESCAPED) {
        items.push(ESCAPED[next]);
        index += 2;
      } else {
        throw new Error(`an unknown escape \\${next} in ${JSON.stringify(field)}`);
      }
    } else if (character === "<") {
      const close = field.indexOf(">", index);
      const name = close < 0 ? "" : field.slice(index + 1, close);
      if (end && name === "end") items.push(END);
      else if (keyNames.has(name)) items.push(...keyNames.get(name));
      else throw new Error(`an unknown key <${name}> in ${JSON.stringify(field)}`);
      index = close + 1;
    } else if (character === "#" && cursor) {
      items.push(CURSOR);
      index += 1;
    } else {
      const codePoint = field.codePointAt(index);
      const text = String.fromCodePoint(codePoint);
      items.push(...encoder.encode(text));
      index += text.length;
    }
  }
  return items;
}

// The file `name` under tests/cases/: its named keys (name to bytes, in the file's order) and its
// other lines, each with its place for messages, its text and its fields, undecoded.
export function readCaseFile(name) {
  const file = new URL(name, CASES);
  const keyNames = new Map();
  const lines = [];
  readFileSync(file, "utf8")
    .split("\n")
    .forEach((text, index) => {
      if (text === "" || text.startsWith("#")) return;
      const where = `${file.pathname}:${index + 1}`;
      if (text.startsWith("key ") && !text.includes("\t")) {
        const [, keyName, bytes] = text.split(" ");
        keyNames.set(keyName, decodeField(bytes, keyNames));
      } else {
        lines.push({ where, text, fields: text.split("\t") });
      }
    });
  if (lines.length === 0) throw new Error(`${file.pathname} has no rows`);
  return { keyNames, lines };
}
