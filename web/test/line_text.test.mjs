// What the page's line editor shows for each character typed (web/page/line_text.js), held to every
// row of tests/cases/caret_notation.txt as the program's caret notation is
// (tests/user_text_test.cpp). Run with `node --test web/test/*.test.mjs`.

import assert from "node:assert/strict";
import { test } from "node:test";
import { Unicode11Addon } from "@xterm/addon-unicode11/lib/addon-unicode11.mjs";
import { clustersOf, emojiSequencesIn, shownAs, unicodeProviderOf } from "../page/line_text.js";
import { decodeField, readCaseFile } from "./case_file.mjs";

const unicode = emojiSequencesIn(unicodeProviderOf(new Unicode11Addon(), "11"));
const strictDecoder = new TextDecoder("utf-8", { fatal: true });
const text = (field) => strictDecoder.decode(Uint8Array.from(decodeField(field)));

test("every row of the shared caret notation: control characters shown as a terminal's echo shows them, nothing else changed", () => {
  for (const { where, fields } of readCaseFile("caret_notation.txt").lines) {
    const [typed, shown] = fields;
    // Each cluster as the line shows it at the start of a wide row (only a tab's form depends on
    // its place, and the rows have none).
    const actual = clustersOf(text(typed))
      .map((cluster) => shownAs(cluster, 0, 200, unicode))
      .join("");
    assert.equal(actual, text(shown), `${where}: ${JSON.stringify(text(typed))}`);
  }
});
