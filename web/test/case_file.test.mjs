// The reader of the case files that the JavaScript and the C++ tests share (web/test/case_file.mjs):
// it reads each escape as the C++ reader does, and refuses what that one refuses. Run with
// `node --test web/test/*.test.mjs`.

import assert from "node:assert/strict";
import { test } from "node:test";
import { decodeField, readCaseFile } from "./case_file.mjs";

test("every field of the table of escapes reads as it says, or is refused", () => {
  const { keyNames, lines } = readCaseFile("case_escapes.txt");
  for (const { where, fields } of lines) {
    assert.equal(fields.length, 2, where);
    const [field, bytes] = fields;
    if (bytes === "refused") {
      assert.throws(() => decodeField(field, keyNames), Error, `${where}: ${field}`);
    } else {
      assert.equal(Buffer.from(decodeField(field, keyNames)).toString("hex"), bytes, `${where}: ${field}`);
    }
  }
});
