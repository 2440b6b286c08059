// The escape sequences of the page and the launcher (web/page/ansi.js), byte for byte, as
// tests/ansi_device_test.cpp holds the program's: each name and each function against its bytes,
// and the reading of the program's output on a table of inputs. Run with
// `node --test web/test/*.test.mjs`.

import assert from "node:assert/strict";
import { test } from "node:test";
import * as ansi from "../page/ansi.js";

test("each sequence is its bytes", () => {
  const bytesOf = {
    ESC: "\x1b",
    CSI: "\x1b[",
    SS3: "\x1bO",
    ROW_START: "\r",
    ERASE_TO_ROW_END: "\x1b[K",
    ERASE_TO_SCREEN_END: "\x1b[J",
    ERASE_SCREEN: "\x1b[2J",
    SYNCHRONIZED_START: "\x1b[?2026h",
    SYNCHRONIZED_END: "\x1b[?2026l",
    SGR_RESET: "\x1b[0m",
    RESET_TERMINAL: "\x1bc",
  };
  for (const [name, bytes] of Object.entries(bytesOf)) assert.equal(ansi[name], bytes, name);
});

test("the cursor's moves and the erasing of cells, with their numbers", () => {
  const cases = [
    [ansi.cursorUp(1), "\x1b[1A"],
    [ansi.cursorUp(12), "\x1b[12A"],
    [ansi.cursorDown(1), "\x1b[1B"],
    [ansi.cursorDown(230), "\x1b[230B"],
    [ansi.cursorForward(1), "\x1b[1C"],
    [ansi.cursorForward(79), "\x1b[79C"],
    // Counted from 0 by the caller, from 1 on the wire.
    [ansi.cursorTo(0, 0), "\x1b[1;1H"],
    [ansi.cursorTo(23, 79), "\x1b[24;80H"],
    [ansi.cursorTo(4, 0), "\x1b[5;1H"],
    [ansi.eraseCells(1), "\x1b[1X"],
    [ansi.eraseCells(40), "\x1b[40X"],
  ];
  for (const [actual, bytes] of cases) assert.equal(actual, bytes);
});

test("the program's output read as escape sequences whole and the text between them", () => {
  const cases = [
    // [the output, its pieces, what is cut short at its end]
    ["", [], ""],
    ["Zoë 日本語\n", ["Zoë 日本語\n"], ""],
    ["\x1b[94;107m\x1b[2JBefore\n", ["\x1b[94;107m", "\x1b[2J", "Before\n"], ""],
    ["a\x1b[?2026hb\x1b[?2026l", ["a", "\x1b[?2026h", "b", "\x1b[?2026l"], ""],
    // The edges of the grammar: parameter bytes 30 and 3F, intermediate bytes 20 and 2F, final
    // bytes 40 and 7E.
    ["\x1b[0m", ["\x1b[0m"], ""],
    ["\x1b[?25h", ["\x1b[?25h"], ""],
    ["\x1b[ q", ["\x1b[ q"], ""],
    ["\x1b[1/p", ["\x1b[1/p"], ""],
    ["\x1b[@x", ["\x1b[@", "x"], ""],
    ["\x1b[3~x", ["\x1b[3~", "x"], ""],
    // ESC and one character.
    ["\x1bcx", ["\x1bc", "x"], ""],
    ["\x1b7\x1b8", ["\x1b7", "\x1b8"], ""],
    // An ESC that starts no sequence is dropped; what follows it is text.
    ["\x1b[1\nx", ["[1\nx"], ""],
    ["\x1b[ 1q", ["[ 1q"], ""],
    ["a\x1b[\x7fb", ["a", "[\x7fb"], ""],
    // Cut short by the end of the write: kept for the next.
    ["ab\x1b", ["ab"], "\x1b"],
    ["ab\x1b[", ["ab"], "\x1b["],
    ["\x1b[2J\x1b[?2026", ["\x1b[2J"], "\x1b[?2026"],
    ["\x1b[94;1", [], "\x1b[94;1"],
    ["\x1b[ ", [], "\x1b[ "],
  ];
  for (const [output, pieces, cutShort] of cases) {
    assert.deepEqual(ansi.outputPieces(output), { pieces, cutShort }, JSON.stringify(output));
  }
});
