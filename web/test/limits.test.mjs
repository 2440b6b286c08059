// The numbers the page and the program must both keep, held to tests/cases/limits.txt as the
// program's are (tests/user_text_test.cpp): the longest line the page's line editor keeps, how many
// lines its history keeps, its tab stop, and how long the node launcher's key wait waits for the
// rest of a key (from the table of keys it loads).
// Run with `node --test web/test/*.test.mjs`.

import assert from "node:assert/strict";
import { test } from "node:test";
import { KEY_TAIL_MS } from "../page/keys.js";
import { LONGEST_LINE, REMEMBERED_LINES } from "../page/line_edit.js";
import { TAB_STOP } from "../page/line_text.js";
import { readCaseFile } from "./case_file.mjs";

// A row the page does not hold fails too.
test("the longest line, the history's length, the tab stop and the key tail are the shared table's numbers", () => {
  const table = Object.fromEntries(readCaseFile("limits.txt").lines.map(({ fields: [name, value] }) => [name, Number(value)]));
  assert.deepEqual({ "longest line": LONGEST_LINE, "key tail": KEY_TAIL_MS, "remembered lines": REMEMBERED_LINES, "tab stop": TAB_STOP }, table);
});
