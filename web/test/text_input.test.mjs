// How a change in the terminal's textarea is typed into the line (web/page/text_input.js): DELs for
// what was taken away, by characters as a person sees them, then what was added. Run with
// `node --test web/test/*.test.mjs`.

import assert from "node:assert/strict";
import { test } from "node:test";
import { typedDifference } from "../page/text_input.js";

test("a change in the textarea is typed as DELs and the characters added", () => {
  const cases = [
    // A word composed letter by letter, and committed as it stands.
    ["", "A", "A"],
    ["A", "An", "n"],
    ["An", "An", ""],
    // Backspace in a composition; a suggestion in place of a word; a conversion.
    ["Zx", "Z", "\x7f"],
    ["Ann teh ", "Ann the ", "\x7f\x7f\x7fhe "],
    ["Ann にほんご", "Ann 日本語", "\x7f\x7f\x7f\x7f日本語"],
    // A character with an accent or a joined emoji is one character, taken away with one DEL.
    ["Zoe\u0301", "Zo", "\x7f"],
    ["a👩‍👩‍👧", "a", "\x7f"],
    ["e", "e\u0301", "\x7fe\u0301"],
    // A line break is Enter.
    ["Ann", "Ann\n", "\r"],
    ["", "a\r\nb", "a\rb"],
  ];
  for (const [before, after, typed] of cases) assert.equal(typedDifference(before, after), typed, JSON.stringify([before, after]));
});
