// The table of keys (web/page/keys.js) that the page's line mode and the node launcher share: every
// kind of key whole, followed by more, and cut short after each of its bytes. Run with
// `node --test web/test/`.

import assert from "node:assert/strict";
import { test } from "node:test";
import { keyAt } from "../page/keys.js";

// Bytes from a mix of text (each character as its UTF-8 bytes) and numbers (one byte each).
const bytes = (...parts) =>
  Uint8Array.from(parts.flatMap((part) => (typeof part === "number" ? [part] : [...new TextEncoder().encode(part)])));

const ESC = 0x1b;
const shown = (key) => Buffer.from(key).toString("hex");

// Keys that the terminal sends whole; each cut short is incomplete, with the bytes that are there.
const WHOLE_KEYS = [
  ["a letter", bytes("a")],
  ["Enter", bytes("\r")],
  ["Backspace (DEL)", bytes(0x7f)],
  ["Ctrl-C", bytes(0x03)],
  ["the first two-byte character, U+0080", bytes(0xc2, 0x80)],
  ["é, two bytes", bytes("é")],
  ["the last two-byte character, U+07FF", bytes(0xdf, 0xbf)],
  ["the first three-byte character, U+0800", bytes(0xe0, 0xa0, 0x80)],
  ["日, three bytes", bytes("日")],
  ["the last three-byte character, U+FFFF", bytes(0xef, 0xbf, 0xbf)],
  ["😀, four bytes", bytes("😀")],
  ["the last character, U+10FFFF", bytes(0xf4, 0x8f, 0xbf, 0xbf)],
  ["an arrow (CSI)", bytes(ESC, "[A")],
  ["Ctrl-Right (CSI with parameters)", bytes(ESC, "[1;5C")],
  ["Delete (CSI ending in ~)", bytes(ESC, "[3~")],
  ["a CSI of 16 bytes, the most", bytes(ESC, "[1;2;3;4;5;6;7~")],
  ["F1 (SS3)", bytes(ESC, "OP")],
  ["an arrow in the keypad's mode (SS3)", bytes(ESC, "OA")],
  ["Alt-x", bytes(ESC, "x")],
  ["Alt-é", bytes(ESC, "é")],
  ["Alt-日", bytes(ESC, "日")],
  ["Alt-Escape", bytes(ESC, ESC)],
];

test("a whole key is its bytes, whatever follows it", () => {
  for (const [name, key] of WHOLE_KEYS) {
    for (const next of [bytes("z"), bytes(ESC), bytes("é"), bytes(0xa9)]) {
      assert.deepEqual(keyAt(bytes(...key, ...next)), { length: key.length, complete: true }, `${name} then ${shown(next)}`);
    }
  }
});

test("a key cut short is incomplete, with the bytes there are; a one-byte key alone is whole", () => {
  for (const [name, key] of WHOLE_KEYS) {
    for (let cut = 1; cut <= key.length; cut += 1) {
      const piece = key.subarray(0, cut);
      assert.deepEqual(keyAt(piece), { length: cut, complete: cut === key.length }, `${name} cut after ${cut} byte(s)`);
    }
  }
  assert.deepEqual(keyAt(bytes(ESC)), { length: 1, complete: false }, "a lone ESC: one key, perhaps the start of more");
  assert.deepEqual(keyAt(bytes(ESC, "[1;2;3;4;5;6;7")), { length: 15, complete: false }, "a CSI of 15 bytes without its final");
  assert.deepEqual(keyAt(new Uint8Array(0)), { length: 0, complete: false }, "no bytes");
});

test("a sequence that breaks off, a broken character and a stray byte end the key where they break", () => {
  const cases = [
    ["a CSI too long: the first 16 bytes", bytes(ESC, "[1;2;3;4;5;6;7;8;9A"), 16],
    ["a CSI broken by a control byte", bytes(ESC, "[\r"), 2],
    ["a CSI broken by a character", bytes(ESC, "[1é"), 3],
    ["a CSI broken by DEL", bytes(ESC, "[1", 0x7f), 3],
    ["Alt with a lead byte and no continuation", bytes(ESC, 0xc3, "z"), 2],
    ["Alt with a three-byte character missing its last byte", bytes(ESC, 0xe6, 0x97, "z"), 3],
    ["a lead byte without its continuation", bytes(0xc3, "A"), 1],
    ["a three-byte character missing its last byte", bytes(0xe6, 0x97, "A"), 2],
    ["a four-byte character missing two bytes", bytes(0xf0, 0x9f, ESC), 2],
    ["a stray continuation byte", bytes(0xa9, 0xa9), 1],
    ["C0, never a lead byte", bytes(0xc0, 0x80), 1],
    ["C1, never a lead byte", bytes(0xc1, 0xbf), 1],
    ["F5, beyond the last character", bytes(0xf5, 0x80, 0x80, 0x80), 1],
    ["FF", bytes(0xff, 0xbf), 1],
  ];
  for (const [name, input, length] of cases) assert.deepEqual(keyAt(input), { length, complete: true }, name);
});

test("a key is read from any place in the bytes", () => {
  const input = bytes("x", ESC, "[D", "日", ESC);
  const keys = [];
  for (let start = 0; start < input.length; ) {
    const key = keyAt(input, start);
    keys.push([shown(input.subarray(start, start + key.length)), key.complete]);
    start += key.length;
  }
  assert.deepEqual(keys, [
    ["78", true],
    ["1b5b44", true],
    ["e697a5", true],
    ["1b", false],
  ]);
  assert.deepEqual(keyAt(input, input.length), { length: 0, complete: false });
});
