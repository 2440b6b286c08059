// The table of keys (web/page/keys.js) that the page's line mode and the node launcher share, held
// to every row of tests/cases/key_lengths.txt as the program's table is (tests/user_text_test.cpp):
// every kind of key whole, followed by more, and cut short after each of its bytes. Run with
// `node --test web/test/*.test.mjs`.

import assert from "node:assert/strict";
import { test } from "node:test";
import { LONGEST_KEY, keyAt } from "../page/keys.js";
import { decodeField, readCaseFile } from "./case_file.mjs";

const encoder = new TextEncoder();
const shown = (key) => Buffer.from(key).toString("hex");

// What may follow a whole key, as the C++ test has it: a letter, "[", another key, a character, an
// ESC, continuation bytes.
const FOLLOWING = ["a", "[", "\x1b[B", "é", "\x1b", Uint8Array.of(0x80), Uint8Array.of(0xa9)].map((next) =>
  typeof next === "string" ? encoder.encode(next) : next,
);

test("every row of the shared table of keys ends where it says", () => {
  for (const { where, fields } of readCaseFile("key_lengths.txt").lines) {
    const [kind, field, length] = fields;
    const input = Uint8Array.from(decodeField(field));
    const name = `${where}: ${shown(input)}`;
    if (kind === "whole") {
      assert.ok(input.length <= LONGEST_KEY, name);
      assert.deepEqual(keyAt(input), { length: input.length, complete: true }, name);
      for (const next of FOLLOWING) {
        assert.deepEqual(keyAt(Uint8Array.of(...input, ...next)), { length: input.length, complete: true }, `${name} before ${shown(next)}`);
      }
      for (let cut = 0; cut < input.length; cut += 1) {
        assert.deepEqual(keyAt(input.subarray(0, cut)), { length: cut, complete: false }, `${name} cut after ${cut}`);
      }
    } else {
      assert.ok(kind === "ends" || kind === "cut", `${where}: the kind ${kind}`);
      assert.deepEqual(keyAt(input), { length: Number(length), complete: kind === "ends" }, name);
    }
  }
});

// The C++ table reads a key at the head of its text; the page's reads it at any place in its bytes.
test("a key is read from any place in the bytes", () => {
  const input = encoder.encode("x\x1b[D日\x1b");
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
