// The page's edit model (web/page/line_edit.js): every row of the table both line editors are held
// to, what the table does not say, and Unicode's own cases of where characters end. Run with
// `node --test web/test/` (Unicode's cases need Debian's unicode-data).

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { keyAt } from "../page/keys.js";
import { DEFAULT_KEYS, EDITING_KEYS, FIXED_CONTROL_KEYS, LONGEST_LINE, LineEdit, REMEMBERED_LINES } from "../page/line_edit.js";
import { decodeField, readCaseFile } from "./case_file.mjs";
import { END, readCases, replay, shown } from "./line_cases.mjs";

const encoder = new TextEncoder();
const bytesOf = (text) => encoder.encode(text);
const segmenter = new Intl.Segmenter(undefined, { granularity: "grapheme" });
const segmented = (text) => Array.from(segmenter.segment(text), ({ segment }) => segment);

// What was read and the line with # at the cursor, as the table writes them.
function outcome({ reads, line, cursor, searchPrompt }) {
  return {
    read: shown(reads),
    line: `${shown([...line.subarray(0, cursor)])}#${shown([...line.subarray(cursor)])}`,
    search: shown([...searchPrompt]),
  };
}

test("every row of the table of line-editing cases: what is read, the line and its cursor, the keys whole or a byte at a time", () => {
  const { rows } = readCases();
  assert.ok(rows.length > 0, "the table has rows");
  for (const row of rows) {
    const expected = outcome(row);
    for (const apart of [false, true]) {
      const actual = outcome(replay(LineEdit, row.keys, row.settings, { apart }));
      assert.deepEqual(actual, expected, `${row.where}${apart ? ", typed a byte at a time" : ""}: ${row.text}`);
    }
  }
});

test("the page's keys are the rows of the table both editors know, tests/cases/editing_keys.txt, no more and no fewer", () => {
  const rows = { control: [], sequence: [], default: [] };
  for (const { where, fields } of readCaseFile("editing_keys.txt").lines) {
    assert.equal(fields.length, 3, where);
    assert.ok(Object.hasOwn(rows, fields[0]), `${where}: a row of no kind the table has`);
    rows[fields[0]].push(fields.slice(1));
  }
  // Each key as its bytes beside what it does, in one order.
  const sorted = (keys) => keys.map(([bytes, action]) => JSON.stringify([bytes, action])).sort();
  const table = (kind) => sorted(rows[kind].map(([key, action]) => [decodeField(key), action]));
  assert.deepEqual(sorted(FIXED_CONTROL_KEYS.map(([byte, action]) => [[byte], action])), table("control"));
  const sequences = [...EDITING_KEYS].map(([key, action]) => [Array.from(key, (c) => c.charCodeAt(0)), action]);
  assert.deepEqual(sorted(sequences), table("sequence"));
  const defaults = Object.fromEntries(rows.default.map(([name, key]) => [name, decodeField(key)]));
  assert.deepEqual(Object.fromEntries(Object.entries(DEFAULT_KEYS).map(([name, byte]) => [name, [byte]])), defaults);
});

test("type() stops after the key that hands the line over, and leaves a key cut short when told more may come", () => {
  const cases = [
    // [keys, complete, the end, the text handed over, its ending, the end of the input]
    ["ab\rcd", true, 3, "ab", "\n", false],
    ["ab\x04cd\rx", true, 6, "abcd", "\n", false],
    ["\x04\x04", true, 1, "", "", true],
    ["ab\x1b", false, 2, null],
    ["ab\x1b[1", false, 2, null],
    ["ab\xc3", false, 2, null],
    ["ab\x16", false, 3, null],
    ["ab\x1b[1", true, 5, null],
    // A paste's last line end takes its end marker along, even cut short: the rest is for what reads next.
    ["\x1b[200~ab\r\x1b[201~x", true, 15, "ab", "\n", false],
    ["\x1b[200~ab\r\x1b[201", false, 9, "ab", "\n", false],
  ];
  for (const [keys, complete, end, text, ending, endsInput] of cases) {
    const edit = new LineEdit();
    const result = edit.type(Uint8Array.from(keys, (c) => c.charCodeAt(0)), 0, { complete });
    const handedOver = result.handedOver && {
      text: new TextDecoder().decode(result.handedOver.text),
      ending: result.handedOver.ending,
      endsInput: result.handedOver.endsInput,
    };
    assert.deepEqual({ end: result.end, handedOver }, { end, handedOver: text === null ? null : { text, ending, endsInput } }, JSON.stringify(keys));
  }
});

test("a key set to 0 is none: readline's own key for it stays", () => {
  const cases = [
    // [setting, keys, the line left]
    [{ eof: 0 }, "ab\x01\x04", "b"],
    [{ erase: 0 }, "ab\x7f", "a"],
    [{ lnext: 0 }, "\x16\x01x", "\x01x"],
    [{ kill: 0, werase: 0 }, "a b\x17\x15", ""],
  ];
  for (const [keys, typed, line] of cases) {
    const result = replay(LineEdit, bytesOf(typed), keys);
    assert.deepEqual(shown([...result.line]), shown([...bytesOf(line)]), JSON.stringify({ keys, typed }));
  }
});

test("the line keeps its first 64 KiB of UTF-8, cut on a character's boundary, typed or pasted", () => {
  const cases = [
    // [typed, the bytes the line keeps]
    ["x".repeat(LONGEST_LINE + 1), LONGEST_LINE],
    [`x${"é".repeat(LONGEST_LINE / 2)}`, LONGEST_LINE - 1],
    [`xy${"😀".repeat(LONGEST_LINE / 4)}`, LONGEST_LINE - 2],
    [`${"x".repeat(LONGEST_LINE - 1)}\x16\x1b[D`, LONGEST_LINE],
  ];
  for (const [typed, kept] of cases) {
    for (const apart of [false, true]) {
      const edit = new LineEdit();
      const bytes = bytesOf(typed);
      // Apart: a paste up to the last few hundred bytes, then a key at a time.
      let start = apart ? bytes.length - 600 : bytes.length;
      while (start > 0 && (bytes[start] & 0xc0) === 0x80) start -= 1;
      edit.type(bytes.subarray(0, start));
      while (start < bytes.length) start = edit.type(bytes.subarray(0, start + keyAt(bytes, start).length), start).end;
      assert.equal(edit.bytes, kept, `${typed.slice(0, 4)}... of ${typed.length}${apart ? ", its end a key at a time" : ""}`);
      assert.equal(bytesOf(edit.text).length, kept);
    }
  }
});

test("after any edit the line is split in characters as the segmenter splits it whole", () => {
  // Pieces that join what stands before or after them: marks, halves of flags, joiners, skin tones,
  // Hangul jamo, a virama, CR before LF; and keys that move and erase.
  const pieces = ["a", "e", "\u0301", "🇫", "🇷", "🇩", "🇪", "👨", "\u200d", "👩", "🏽", "日", "\u1100", "\u1161", "\u11a8", "क", "\u094d", "ष", " ", "\x16\r", "\n"];
  const keys = ["\x1b[D", "\x1b[D", "\x1b[C", "\x1b[H", "\x1b[F", "\x7f", "\x1b[3~", "\x17", "\x0b"];
  let seed = 7;
  const random = (count) => {
    seed = (seed * 1103515245 + 12345) % 2 ** 31;
    return seed % count;
  };
  for (let run = 0; run < 300; run += 1) {
    // A few pieces a run, so that they meet often.
    const some = [0, 1, 2].map(() => pieces[random(pieces.length)]);
    const edit = new LineEdit();
    const typed = [];
    for (let step = 0; step < 40; step += 1) {
      const key = random(3) > 0 ? some[random(some.length)] : keys[random(keys.length)];
      typed.push(key === "\n" ? "\x16\n" : key);
      edit.type(bytesOf(typed.at(-1)));
      assert.deepEqual(edit.clusters, segmented(edit.text), `after ${JSON.stringify(typed.join(""))}`);
      assert.ok(edit.cursor >= 0 && edit.cursor <= edit.clusters.length);
    }
  }
});

// Unicode's own cases: GraphemeBreakTest.txt (Debian: unicode-data), "÷ 0020 × 0308 ÷ 0020 ÷", a
// break at each ÷ and none at ×.
const GRAPHEME_BREAK_TEST = "/usr/share/unicode/auxiliary/GraphemeBreakTest.txt";

// Rows where node's ICU, of a later Unicode than the file's, splits otherwise, each with the rule
// that changed.
const KNOWN_VERSION_DIFFERENCES = new Map([
  [
    "÷ 2701 × 200D × 2701 ÷",
    "GB11 joins a picture after ZWJ to the picture before it; U+2701 (upper blade scissors) is Extended_Pictographic in Unicode 15.0, no longer in node's Unicode",
  ],
]);

test("Unicode's grapheme break cases: Backspace from the end erases exactly the last character each time", () => {
  const rows = readFileSync(GRAPHEME_BREAK_TEST, "utf8")
    .split("\n")
    .filter((line) => line.startsWith("÷"))
    .map((line) => line.split("#")[0].trim());
  assert.ok(rows.length > 500, `${rows.length} rows in ${GRAPHEME_BREAK_TEST}`);
  const differing = [];
  for (const row of rows) {
    const clusters = row
      .replace(/^÷\s*|\s*÷$/g, "")
      .split("÷")
      .map((cluster) => String.fromCodePoint(...cluster.trim().split(/\s*×\s*/).map((hex) => Number.parseInt(hex, 16))));
    // Control characters (CR, LF, ^A) each after Ctrl-V, so that they enter the line.
    const keys = bytesOf(clusters.join("").replace(/[\x00-\x1f\x7f]/g, "\x16$&"));
    // Typed in one piece (as a paste), and a key at a time.
    const outcomes = [false, true].map((apart) => {
      const edit = new LineEdit();
      for (let start = 0; start < keys.length; ) {
        start = edit.type(apart ? keys.subarray(0, start + keyAt(keys, start).length) : keys, start).end;
      }
      const erased = [];
      for (let text = edit.text; text !== ""; text = edit.text) {
        edit.type(Uint8Array.of(0x7f));
        assert.ok(text.startsWith(edit.text) && edit.text.length < text.length, `${row}: Backspace erased nothing`);
        erased.unshift(text.slice(edit.text.length));
      }
      return erased.length === clusters.length && erased.every((cluster, index) => cluster === clusters[index]);
    });
    if (!outcomes.every(Boolean)) differing.push(row);
  }
  assert.deepEqual(new Set(differing), new Set(KNOWN_VERSION_DIFFERENCES.keys()));
});

test("past the cap, characters typed one at a time make the line a paste of them makes", () => {
  const x = (count) => "x".repeat(count);
  const cases = [
    // [typed first (the cursor then goes to the start of the line), then typed, the line left with # at the cursor]
    // Where characters join what follows, the shared table has the cases (tests/cases/line_editing.txt,
    // typed whole and a key at a time above); past the cap, each character that still fits goes in,
    // as each key would.
    [x(LONGEST_LINE - 3), "😀xyz", "xyz#" + x(LONGEST_LINE - 3)],
    [x(LONGEST_LINE - 3), "é😀éx", "éx#" + x(LONGEST_LINE - 3)],
  ];
  for (const [first, typed, line] of cases) {
    const name = `${JSON.stringify(first.slice(0, 8))}, Home, ${JSON.stringify(typed)}`;
    const expected = { text: line.replace("#", ""), cursor: line.indexOf("#") };
    for (const apart of [false, true]) {
      const edit = new LineEdit();
      edit.type(bytesOf(`${first}\x01`));
      const keys = bytesOf(typed);
      for (let start = 0; start < keys.length; ) start = edit.type(apart ? keys.subarray(0, start + keyAt(keys, start).length) : keys, start).end;
      const cursor = edit.clusters.slice(0, edit.cursor).join("").length;
      assert.deepEqual({ text: edit.text, cursor }, expected, `${name}${apart ? ", a key at a time" : ""}`);
    }
  }
});

test("the history keeps the last lines handed over, as many as a shell keeps", () => {
  const edit = new LineEdit();
  for (let line = 0; line <= REMEMBERED_LINES; line += 1) edit.type(bytesOf(`${line}\r`));
  for (let up = 0; up <= REMEMBERED_LINES; up += 1) edit.type(bytesOf("\x1b[A"));
  assert.equal(edit.text, "1", "the first line, beyond the history's bound, is gone");
});
