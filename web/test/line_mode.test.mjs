// The page's line mode: what the program reads, and what the screen shows, read back cell by cell from
// the same terminal the page draws in (xterm.js, headless) with the same Unicode tables. Run with
// `node --test web/test/`.

import assert from "node:assert/strict";
import { test } from "node:test";
import { Unicode11Addon } from "@xterm/addon-unicode11/lib/addon-unicode11.mjs";
import { Terminal } from "@xterm/headless/lib-headless/xterm-headless.mjs";
import { INTERRUPT, LONGEST_LINE, LineMode, QUIT } from "../page/line_mode.js";
import { clustersOf, emojiSequencesIn, unicodeProviderOf } from "../page/line_text.js";

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const unicode = emojiSequencesIn(unicodeProviderOf(new Unicode11Addon(), "11"));

const LEFT = "\x1b[D";
const RIGHT = "\x1b[C";
const UP = "\x1b[A";
const DOWN = "\x1b[B";
const HOME = "\x1b[H";
const END = "\x1b[F";
const DELETE = "\x1b[3~";
const BACKSPACE = "\x7f";
const NAME_QUESTION = "Before we start, please enter your name: ";
// What the program reads at most at a time.
const PROGRAM_READ = 16 * 1024;

// A terminal as the page makes it, the line mode on it, and the program's question written there,
// which the program then reads.
function session({ columns = 80, rows = 24, question = NAME_QUESTION } = {}) {
  const terminal = new Terminal({ cols: columns, rows, allowProposedApi: true, convertEol: true, reflowCursorLine: true });
  terminal.unicode.register(unicode);
  terminal.unicode.activeVersion = unicode.version;
  const signals = [];
  const mode = new LineMode({ terminal, unicode, signal: (key) => signals.push(key) });
  const writes = [];
  const write = terminal.write.bind(terminal);
  terminal.write = (data, done) => {
    writes.push(data);
    write(data, done);
  };
  if (question) mode.output(encoder.encode(question));
  let asking = question ? mode.read(PROGRAM_READ) : null;
  return {
    mode,
    terminal,
    signals,
    writes,
    // The first read is the question's own.
    read(capacity) {
      const read = asking ?? mode.read(capacity);
      asking = null;
      return read;
    },
    // Every write parsed, the line mode's own after-effects included.
    async settled() {
      do await new Promise((resolve) => write("", resolve));
      while (mode.writesInFlight > 0);
    },
    async type(...keys) {
      for (const key of keys) mode.receive(key);
      await this.settled();
    },
    // The screen's rows as text, "~" before a row that continues the one above.
    rows() {
      const buffer = terminal.buffer.active;
      return Array.from({ length: terminal.rows }, (_, row) => {
        const line = buffer.getLine(buffer.baseY + row);
        return `${line.isWrapped ? "~" : ""}${line.translateToString(true)}`;
      });
    },
    // The screen as one text: rows that continue the one above joined to it, empty rows at the end left out.
    text() {
      return this.rows()
        .join("\n")
        .replace(/\n~/g, "")
        .replace(/\n*$/, "");
    },
    cursor() {
      const { cursorX, cursorY } = terminal.buffer.active;
      return [cursorX, cursorY];
    },
  };
}

// What a read (of a session or a line mode) gives, as text; "END" for the end of the input,
// "PENDING" while it waits.
async function readText(reader, capacity = 1024) {
  const pending = Symbol("pending");
  const bytes = await Promise.race([reader.read(capacity), new Promise((resolve) => setImmediate(resolve, pending))]);
  if (bytes === pending) return "PENDING";
  return bytes.length === 0 ? "END" : decoder.decode(bytes);
}

// Types the keys, then a marker # where the cursor stands, then Enter: the program reads `line` (with
// the marker), and the screen showed the question and the line as `shownLine` shows it, nothing else.
async function checkEdit(keys, line, shownLine = line) {
  const s = session();
  await s.type(...keys, "#");
  const shown = s.text();
  await s.type("\r");
  assert.equal(await readText(s), `${line}\n`, `the line read after ${JSON.stringify(keys)}`);
  assert.equal(shown, NAME_QUESTION + shownLine, `the screen after ${JSON.stringify(keys)}`);
}

test("typed keys are edited on the line, read once Enter ends it, and the screen shows exactly the line", async () => {
  const cases = [
    // [keys, the line read, the marker # at the cursor]
    [["Ann"], "Ann#"],
    [["Anx", BACKSPACE, "n"], "Ann#"],
    [[BACKSPACE, BACKSPACE, "a"], "a#"],
    [["abc\x15xy"], "xy#"],
    [["a\x07", BACKSPACE], "#"],
    [["Zoë", BACKSPACE], "Zo#"],
    [["x", LEFT, LEFT, "y"], "y#x"],
    [["abc", HOME, "x", END, "y"], "xabcy#"],
    [["abc", LEFT, LEFT, DELETE], "a#c"],
    [["abc", DELETE, RIGHT, RIGHT], "abc#"],
    [["ab", LEFT, BACKSPACE, BACKSPACE], "#b"],
    [["one two three", "\x1b[1;5D", "\x1b[1;5D", "X", "\x1b[1;5C", "Y"], "one XtwoY# three"],
    [["日本語", LEFT, "x", HOME, DELETE], "#本x語"],
  ];
  for (const [keys, line] of cases) await checkEdit(keys, line);
});

test("typing at the end of the line writes just what was typed, and keys that come in one write draw the line they make", async () => {
  const s = session();
  for (const key of ["A", "n", "n", " ", "Z", "o", "ë", "日", "pasted text"]) {
    const before = s.writes.length;
    await s.type(key);
    assert.deepEqual(s.writes.slice(before), [key], `the writes for ${JSON.stringify(key)}`);
  }
  // [what was typed, then keys in one write, the screen, the cursor]
  const cases = [
    ["abc", `${HOME}${DELETE}${END}x`, "bcx", [44, 0]],
    ["abc", `${LEFT}${LEFT}${BACKSPACE}${END}${BACKSPACE}`, "b", [42, 0]],
    ["abcd", `${HOME}x${END}${BACKSPACE}${BACKSPACE}`, "xab", [44, 0]],
  ];
  for (const [typed, batch, line, cursor] of cases) {
    const t = session();
    await t.type(typed);
    await t.type(batch);
    assert.equal(t.text(), NAME_QUESTION + line, `${typed} then ${JSON.stringify(batch)}`);
    assert.deepEqual(t.cursor(), cursor, `${typed} then ${JSON.stringify(batch)}`);
  }
});

test("no escape sequence of a key enters the line, nor a control key but Tab", async () => {
  const cases = [
    // [typed, the line read, the line shown]
    ["\x1b[A", "", ""],
    ["\x1bOP", "", ""],
    ["\x1b[15~", "", ""],
    ["\x1bx", "", ""],
    ["\x1b", "", ""],
    ["\x1bé", "", ""],
    ["a\x1b[1;2Ab", "ab", "ab"],
    ["a\x07b", "ab", "ab"],
    ["\x00\x0f", "", ""],
    ["\u009b2J", "\u009b2J", "M-^[2J"],
    // The question takes 41 columns: a tab goes on to the next multiple of 8.
    ["\t", "\t", " ".repeat(7)],
    // A mark with nothing to sit on, and a zero-width space: each on a cell of its own.
    ["\u0301", "\u0301", " \u0301"],
    ["\u200b", "\u200b", " \u200b"],
  ];
  for (const [typed, line, shownLine] of cases) await checkEdit([typed], `${line}#`, `${shownLine}#`);
});

test("Backspace erases one character as a person sees it, and the screen follows", async () => {
  const cases = [
    // [typed before the Backspace, the line left]
    ["Zoe\u0301", "Zo"],
    ["ab\u0301\u0302", "a"],
    ["🇫🇷🇩🇪", "🇫🇷"],
    ["x👨‍👩‍👧", "x"],
    ["👍🏽👍🏽", "👍🏽"],
    ["日本Z", "日本"],
    ["😀x😀", "😀x"],
    ["\u0301", ""],
    ["a\u200b", "a"],
  ];
  for (const [typed, line] of cases) await checkEdit([typed, BACKSPACE], `${line}#`);
  // A combining mark typed after its letter joins it, and a flag's second half the first.
  await checkEdit(["e", "\u0301", "🇫", "🇷", LEFT, BACKSPACE], "#🇫🇷");
});

test("long text is split in the clusters the segmenter finds in it whole, whatever falls on its windows' edges", () => {
  const segmenter = new Intl.Segmenter(undefined, { granularity: "grapheme" });
  const pieces = ["a", "e\u0301", "🇫🇷", "🇩", "😀", "👨‍👩‍👧", "👍🏽", "日", "각", "\u1100\u1161", "क्ष", "\u0600", "1\ufe0f\u20e3"];
  for (const piece of pieces) {
    for (const lead of ["", "x", "xy", "\u0301"]) {
      const text = lead + piece.repeat(Math.ceil(1200 / piece.length));
      assert.deepEqual(clustersOf(text), Array.from(segmenter.segment(text), ({ segment }) => segment), JSON.stringify(lead + piece));
    }
  }
  const heaped = `a${"\u0301".repeat(1000)}b`;
  assert.deepEqual(clustersOf(heaped), [`a${"\u0301".repeat(1000)}`, "b"], "one cluster longer than a window");
});

test("an emoji sequence the browser draws as one picture takes one cell two columns wide", async () => {
  for (const sequence of ["👨‍👩‍👧", "🇫🇷", "👍🏽", "❤️", "1️⃣", "😀"]) {
    const s = session({ columns: 45 });
    await s.type("a", sequence, "b");
    const row = s.terminal.buffer.active.getLine(0);
    const cell = row.getCell(NAME_QUESTION.length + 1);
    assert.deepEqual([cell.getChars(), cell.getWidth()], [sequence, 2], sequence);
    assert.equal(row.getCell(NAME_QUESTION.length + 3).getChars(), "b", sequence);
    // At the row's end it goes whole to the next row, as the line mode counts it.
    await s.type(LEFT, sequence);
    assert.deepEqual(s.rows().slice(0, 2), [`${NAME_QUESTION}a${sequence}`, `~${sequence}b`], sequence);
    await s.type(BACKSPACE, BACKSPACE);
    assert.deepEqual(s.rows().slice(0, 2), [`${NAME_QUESTION}ab`, ""], sequence);
  }
  const s = session({ columns: 46 });
  await s.type("🇫🇷🇩🇪🇫");
  assert.equal(s.rows()[0], `${NAME_QUESTION}🇫🇷🇩🇪🇫`, "flags pair their halves in turn");
  assert.deepEqual(s.cursor(), [NAME_QUESTION.length + 5, 0]);
});

test("across wrapped rows: 60 characters and 30 Backspaces at 80 columns leave 30 on the screen and for the program", async () => {
  const s = session();
  await s.type("0123456789".repeat(6));
  assert.deepEqual(s.rows().slice(0, 2), [NAME_QUESTION + "0123456789".repeat(3) + "012345678", "~9" + "0123456789".repeat(2)]);
  for (let i = 0; i < 30; i += 1) await s.type(BACKSPACE);
  assert.deepEqual(s.rows().slice(0, 3), [NAME_QUESTION + "0123456789".repeat(3), "", ""]);
  assert.deepEqual(s.cursor(), [NAME_QUESTION.length + 30, 0]);
  await s.type("\r");
  assert.equal(await readText(s), `${"0123456789".repeat(3)}\n`);
});

test("wide characters take two columns and wrap whole, as the terminal places them", async () => {
  // 41 columns of question and 19 wide characters: the 20th does not fit in the last column.
  const s = session({ columns: 80 });
  await s.type("日".repeat(20));
  assert.deepEqual(s.rows().slice(0, 2), [NAME_QUESTION + "日".repeat(19), "~日"]);
  await s.type(BACKSPACE);
  assert.deepEqual(s.rows().slice(0, 2), [NAME_QUESTION + "日".repeat(19), ""]);
  assert.deepEqual(s.cursor(), [79, 0]);
  await s.type(HOME, "x");
  assert.deepEqual(s.rows().slice(0, 2), [`${NAME_QUESTION}x${"日".repeat(19)}`, ""]);
  await s.type("y");
  assert.deepEqual(s.rows().slice(0, 2), [`${NAME_QUESTION}xy${"日".repeat(18)}`, "~日"]);
  await s.type(DELETE);
  assert.deepEqual(s.rows().slice(0, 2), [`${NAME_QUESTION}xy${"日".repeat(18)}`, ""]);
});

test("a line that fills its last row to the edge leaves the cursor there, and editing behind it redraws what follows", async () => {
  const s = session({ columns: 50, question: "0123456789" });
  await s.type("a".repeat(40));
  assert.deepEqual(s.rows().slice(0, 2), [`0123456789${"a".repeat(40)}`, ""]);
  await s.type("b");
  assert.deepEqual(s.rows().slice(0, 2), [`0123456789${"a".repeat(40)}`, "~b"]);
  await s.type(BACKSPACE, LEFT, LEFT, END, "c", HOME, RIGHT, "\t");
  assert.deepEqual(s.rows().slice(0, 2), [`0123456789a${" ".repeat(5)}${"a".repeat(34)}`, `~${"a".repeat(5)}c`]);
  await s.type(END, "\x15");
  assert.deepEqual(s.rows().slice(0, 2), ["0123456789", ""]);
});

test("Ctrl-W kills back to a space as readline does, Ctrl-U back to the start, and Ctrl-Y yanks", async () => {
  const cases = [
    // [typed, the line left, the marker # at the cursor]
    ["a.b\x17", "#"],
    ["x 3.14\x17\x19\x19", "x 3.143.14#"],
    ["one two \x17", "one #"],
    ["a..\x17", "#"],
    ["foo_bar baz\x17", "foo_bar #"],
    ["x Zoë\x17", "x #"],
    ["x 日本\x17", "x #"],
    [`one two${LEFT}${LEFT}\x17`, "one #wo"],
    [`one two${LEFT}\x15`, "#o"],
  ];
  for (const [typed, line] of cases) await checkEdit([typed], line);
});

test("Up and Down bring back the earlier lines of the run, and the line being typed", async () => {
  const s = session();
  await s.type("one\r", "two\r", "two\r", "\r", "three");
  for (let i = 0; i < 4; i += 1) await readText(s);
  // The next question takes "three", typed ahead.
  const fifth = s.read(1024);
  const shownAfter = async (...keys) => {
    await s.type(...keys);
    return s.rows().findLast((row) => row !== "");
  };
  assert.equal(await shownAfter(UP), "two");
  assert.equal(await shownAfter(UP), "one");
  assert.equal(await shownAfter(UP), "one", "nothing before the first line");
  assert.equal(await shownAfter(BACKSPACE, "ce"), "once", "a line brought back is edited");
  assert.equal(await shownAfter(DOWN), "two");
  assert.equal(await shownAfter(UP), "once", "edits are kept while the lines are browsed");
  assert.equal(await shownAfter(DOWN, DOWN), "three", "the line being typed comes back below the last");
  assert.equal(await shownAfter(DOWN), "three");
  await s.type(UP, UP, "\r");
  assert.equal(decoder.decode(await fifth), "once\n");
  s.read(1024);
  assert.equal(await shownAfter(UP, UP), "two", "the lines brought back are as they were once one is handed over");
});

test("Ctrl-R shows readline's search prompt on the line's row with the line found, and takes it away when the search ends", async () => {
  const s = session({ question: "? " });
  await s.type("one\r", "two\r");
  for (let i = 0; i < 2; i += 1) await readText(s);
  s.mode.output(encoder.encode("? "));
  const next = s.read(1024);
  const shownAfter = async (...keys) => {
    await s.type(...keys);
    return [s.rows().findLast((row) => row !== ""), s.cursor()[0]];
  };
  await s.type("xy");
  assert.deepEqual(await shownAfter("\x12", "o"), ["? (reverse-i-search)`o': two", 27]);
  assert.deepEqual(await shownAfter("x"), ["? (failed reverse-i-search)`ox': two", 35]);
  assert.deepEqual(await shownAfter("\x07"), ["? xy", 4], "Ctrl-G gives the line back");
  assert.deepEqual(await shownAfter("\x12", "x"), ["? (reverse-i-search)`x': xy", 25], "found in the line itself");
  assert.deepEqual(await shownAfter("\x07"), ["? xy", 4]);
  assert.deepEqual(await shownAfter("\x12", "n"), ["? (reverse-i-search)`n': one", 26]);
  assert.deepEqual(await shownAfter("\r"), ["? one", 0], "Enter takes the line found");
  assert.equal(decoder.decode(await next), "one\n");
  s.mode.output(encoder.encode("? "));
  s.read(1024);
  await s.type("\x12", "w");
  assert.deepEqual(await shownAfter(INTERRUPT), ["? two^C", 7], "a signal shows the line found");
});

test("a resize while typing redraws the line in its new shape, and Backspace never erases the question", async () => {
  const s = session({ columns: 80 });
  const typed = "Zoë 日本語 😀 ".repeat(6);
  await s.type(typed);
  for (const columns of [30, 17, 100, 80]) {
    s.mode.resize(() => s.terminal.resize(columns, 24));
    await s.settled();
    assert.equal(s.text(), NAME_QUESTION + typed, `at ${columns} columns`);
    assert.equal(s.rows().length, 24);
  }
  s.mode.resize(() => s.terminal.resize(23, 24));
  await s.settled();
  await s.type(LEFT, "#");
  assert.equal(s.text(), `${NAME_QUESTION}${typed.slice(0, -1)}# `, "the cursor kept its place in the line");
  for (let i = 0; i < [...typed].length + 10; i += 1) await s.type(BACKSPACE);
  assert.equal(s.text(), `${NAME_QUESTION} `);
  await s.type("\r");
  assert.equal(await readText(s), " \n");
});

test("a line typed after a question that fills its row continues the question's row, also after a resize", async () => {
  const s = session({ columns: NAME_QUESTION.length });
  await s.type("Ann");
  assert.deepEqual(s.rows().slice(0, 2), [NAME_QUESTION, "~Ann"]);
  s.mode.resize(() => s.terminal.resize(60, 24));
  await s.settled();
  assert.equal(s.rows()[0], `${NAME_QUESTION}Ann`);
  await s.type("e\r");
  assert.equal(await readText(s), "Anne\n");
});

test("a resize to the width the question fills keeps the typed line on the question's row", async () => {
  const typed = "Zoë 日本語 😀 ".repeat(5).trim();
  const filled = NAME_QUESTION.length;
  for (const widths of [[filled], [filled, filled - 1], [filled + 1, filled, 25], [filled, 80]]) {
    const s = session({ columns: 80 });
    await s.type(typed);
    for (const columns of widths) {
      s.mode.resize(() => s.terminal.resize(columns, 24));
      await s.settled();
      assert.equal(s.text(), NAME_QUESTION + typed, `at ${columns} columns of ${widths.join(", ")}`);
    }
    await s.type("!\r");
    assert.equal(await readText(s), `${typed}!\n`);
  }
});

test("a resize with no line typed puts the cursor back at the end of the question", async () => {
  const s = session({ columns: 80 });
  await s.settled();
  for (const columns of [30, 100, NAME_QUESTION.length, 20]) {
    s.mode.resize(() => s.terminal.resize(columns, 24));
    await s.settled();
    await s.type("x");
    assert.equal(s.text(), `${NAME_QUESTION}x`, `at ${columns} columns`);
    await s.type(BACKSPACE);
  }
});

test("keys typed before the program asks stay unshown, its output with them; the question that reads them shows them, editable", async () => {
  const shorter = session({ question: "" });
  await shorter.type("Zoë was here");
  shorter.mode.output(encoder.encode("OK\n"));
  await shorter.settled();
  assert.deepEqual(shorter.rows().slice(0, 2), ["OK", ""], "unshown while the program writes");
  const reading = shorter.mode.read(1024);
  await shorter.settled();
  assert.deepEqual(shorter.rows().slice(0, 3), ["OK", "Zoë was here", ""], "shown when the program reads");
  await shorter.type("\r");
  assert.equal(decoder.decode(await reading), "Zoë was here\n");

  const s = session({ question: "" });
  await s.type("Zo");
  s.mode.output(encoder.encode("Before we start, "));
  await s.settled();
  assert.equal(s.text(), "Before we start, ");
  s.mode.output(encoder.encode("please enter your name: "));
  await s.type("e");
  assert.equal(s.text(), NAME_QUESTION, "nor once the question is written, before it reads");
  const name = s.read(1024);
  await s.type(BACKSPACE, "ë");
  assert.equal(s.text(), `${NAME_QUESTION}Zoë`, "edited at the question that reads them");
  await s.type("\r");
  assert.equal(decoder.decode(await name), "Zoë\n");
});

test("answers typed ahead, a question's worth at a time: each shows after the question that reads it", async () => {
  const s = session({ question: "" });
  s.mode.output(encoder.encode("Busy\n"));
  s.mode.receive("4\r9");
  s.mode.receive("\t\r2");
  await s.settled();
  assert.deepEqual(s.rows().slice(0, 2), ["Busy", ""], "nothing shown before a question reads");
  for (const [question, line] of [
    ["First: ", "4\n"],
    ["Second: ", "9\t\n"],
  ]) {
    s.mode.output(encoder.encode(question));
    assert.equal(await readText(s), line);
  }
  s.mode.output(encoder.encode("Third: "));
  const third = s.read(1024);
  await s.type(BACKSPACE, "3\r");
  assert.equal(decoder.decode(await third), "3\n", "the last answer is edited where it shows");
  s.mode.output(encoder.encode("Done."));
  await s.settled();
  // The tab moved the cursor, as a terminal's echo of it does.
  assert.deepEqual(s.rows().slice(0, 6), ["Busy", "First: 4", "Second: 9", "Third: 3", "Done.", ""]);
});

test("what a later question reads of a line read in part shows after it, as typed there; the same question reading on shows nothing twice", async () => {
  const cases = [
    // [the question, what it reads at most, then the next question, typed, what the two read, the rows shown]
    ["First: ", 2, "Second: ", "7 2\r", ["7 ", "2\n"], ["First: 7 2", "Second: 2"]],
    // A character cut by the first read was shown with the first question.
    ["First: ", 2, "Second: ", "7é2\r", ["7\xc3", "\xa92\n"], ["First: 7é2", "Second: 2"]],
    ["Name: ", 2, "", "Zoé\r", ["Zo", "\xc3\xa9\n"], ["Name: Zoé"]],
    ["Name: ", 3, "", "Zoé\r", ["Zo\xc3", "\xa9\n"], ["Name: Zoé"]],
  ];
  for (const [question, capacity, next, typed, reads, rows] of cases) {
    const s = session({ question: "" });
    s.mode.output(encoder.encode(question));
    const first = s.mode.read(capacity);
    await s.type(typed);
    if (next) s.mode.output(encoder.encode(next));
    const pieces = [await first, await s.mode.read(1024)];
    assert.deepEqual(pieces.map((piece) => Buffer.from(piece).toString("latin1")), reads, JSON.stringify(typed));
    await s.settled();
    assert.deepEqual(s.rows().slice(0, rows.length + 1), [...rows, ""], JSON.stringify(typed));
  }
  // The key wait takes its key from the rest first, as typed first.
  const s = session({ question: "" });
  const first = s.mode.read(1);
  await s.type("ab\r");
  assert.equal(decoder.decode(await first), "a");
  const key = s.mode.readKey();
  await s.type("c\r");
  await key;
  assert.equal(await readText(s), "\n");
  assert.equal(await readText(s), "c\n");
});

test("Ctrl-D erases the character under the cursor, and on an empty line ends the input", async () => {
  const s = session({ question: "" });
  await s.type("ab\x04", HOME, "\x04", "\r\x04");
  assert.equal(await readText(s), "b\n");
  assert.equal(await readText(s), "END");
  await s.type("c", LEFT, "\r");
  assert.equal(await readText(s), "c\n", "input typed after the end is there for a later read");
  await s.settled();
  assert.deepEqual(s.rows().slice(0, 3), ["b", "c", ""]);
});

test("a read waits for a whole line and gives at most one line and at most its capacity", async () => {
  const s = session({ question: "" });
  assert.equal(await readText(s), "PENDING");
  s.mode.receive("par");
  const waiting = s.mode.read(1024);
  s.mode.receive("tial\rone\rtwo\r");
  assert.equal(decoder.decode(await waiting), "partial\n");
  assert.equal(await readText(s, 2), "on");
  assert.equal(await readText(s), "e\n");
  assert.equal(await readText(s), "two\n");
  assert.equal(await readText(s), "PENDING");
});

test("the key wait takes one key, unshown, from what is typed ahead or else from the next keys", async () => {
  const cases = [
    // [typed ahead, typed at the wait, read after it, shown]
    ["", "xy\r", "y\n", "y"],
    ["", "éy\r", "y\n", "y"],
    ["", "日y\r", "y\n", "y"],
    ["", "😀y\r", "y\n", "y"],
    ["", "\x1b[Ay\r", "y\n", "y"],
    ["", "\x1bOPy\r", "y\n", "y"],
    ["", "\x1bxy\r", "y\n", "y"],
    ["", "\x04", "PENDING", ""],
    ["", "\r", "PENDING", ""],
    // Typed ahead, the key is taken unshown too, and the rest shows at the read that takes it.
    ["ab\r", "", "b\n", "b"],
    ["ab", "", "PENDING", "b"],
    ["😀b\r", "", "b\n", "b"],
    ["日b\r", "", "b\n", "b"],
    ["é\r", "", "\n", ""],
    ["\x04b\r", "", "b\n", "b"],
    ["\rb\r", "", "b\n", "b"],
  ];
  for (const [ahead, typed, readAfter, shown] of cases) {
    const s = session({ question: "" });
    await s.type(ahead);
    let answered = false;
    const key = s.mode.readKey().then(() => {
      answered = true;
    });
    await s.type(typed);
    await key;
    assert.ok(answered, JSON.stringify({ ahead, typed }));
    assert.equal(await readText(s), readAfter, JSON.stringify({ ahead, typed }));
    await s.settled();
    assert.equal(s.text(), shown, JSON.stringify({ ahead, typed }));
  }
});

test("Ctrl-C and Ctrl-\\ are shown, drop what was typed and signal, also at the key wait; Ctrl-Z is dropped", async () => {
  for (const [key, shown] of [
    [INTERRUPT, "^C"],
    [QUIT, "^\\"],
  ]) {
    const s = session({ question: "" });
    const first = s.mode.read(1024);
    await s.type("ab\r");
    assert.equal(decoder.decode(await first), "ab\n");
    s.mode.read(1024);
    await s.type("c", LEFT, `d${key}`);
    assert.deepEqual(s.signals, [key]);
    assert.deepEqual(s.rows().slice(0, 3), ["ab", `dc${shown}`, ""]);
    assert.equal(await readText(s), "PENDING");

    // Typed ahead: dropped unshown, as a terminal flushes its input at a signal.
    const ahead = session({ question: "" });
    await ahead.type("ab\rcd", key);
    assert.deepEqual(ahead.signals, [key]);
    assert.deepEqual(ahead.rows().slice(0, 2), [shown, ""]);
    assert.equal(await readText(ahead), "PENDING");

    const atKeyWait = session({ question: "" });
    let answered = false;
    atKeyWait.mode.readKey().then(() => {
      answered = true;
    });
    await atKeyWait.type(key);
    assert.deepEqual(atKeyWait.signals, [key]);
    assert.ok(!answered, "a signal key does not answer the key wait");
  }
  const s = session({ question: "" });
  await s.type("a\x1ab\r");
  assert.equal(await readText(s), "ab\n");
  assert.deepEqual(s.signals, []);
});

test("a line longer than the screen: its end is edited, and its start, beyond the top, as far as the screen shows", async () => {
  const s = session({ columns: 20, rows: 5, question: "> " });
  const typed = "abcdefghij".repeat(12);
  // The last five rows of the question and the line, 20 columns each.
  const lastRows = (text) => text.match(/.{1,20}/g).slice(-5).map((row) => `~${row}`);
  await s.type(typed);
  assert.deepEqual(s.rows(), lastRows(`> ${typed}`));
  await s.type(HOME, "#");
  assert.deepEqual(s.rows(), lastRows(`> #${typed}`));
  await s.type(END, BACKSPACE, BACKSPACE, "\r");
  assert.equal(await readText(s), `#${typed.slice(0, -2)}\n`);
});

test("readline's keys and Ctrl-V edit the line on the screen too; a signal key after Ctrl-V still signals", async () => {
  const cases = [
    // [keys, the line read with # at the cursor, the line shown]
    [["abc", "\x01", "x", "\x05", "y"], "xabcy#"],
    [["abc", "\x02", "\x02", "\x06", "\x0b"], "ab#"],
    [["one two", "\x1b[1;5D", "\x0b"], "one #"],
    [["a", "\x16\x01", "b"], "a\x01b#", "a^Ab#"],
    [["a", "\x16\x7f"], "a\x7f#", "a^?#"],
    [["a", "\x1b[7~", "x", "\x1b[8~", "y"], "xay#"],
  ];
  for (const [keys, line, shownLine] of cases) await checkEdit(keys, line, shownLine);
  const s = session({ question: "" });
  await s.type("ab\x16\x03");
  assert.deepEqual(s.signals, [INTERRUPT]);
});

test("Ctrl-L leaves the question's last row and the line alone at the top, every cell in the dialogue's background", async () => {
  const BLUE = 4;
  const cases = [
    // [columns, the question's last row, what is typed before Ctrl-L, the rows then shown]
    [80, "Please enter a second number: ", "12", ["Please enter a second number: 12"]],
    [80, "Please enter a second number: ", "", ["Please enter a second number: "]],
    [20, "Please enter a second number: ", "12", ["Please enter a secon", "~d number: 12"]],
    [20, "Please enter a second number: ", "12345678901", ["Please enter a secon", "~d number: 1234567890", "~1"]],
  ];
  for (const [columns, question, typed, top] of cases) {
    const s = session({ columns, rows: 10, question: "" });
    s.mode.output(encoder.encode(`\x1b[97;44m\x1b[2J\x1b[HHello\nYou chose: Addition\nFirst: 4\n${question}`));
    const reading = s.mode.read(1024);
    await s.type(typed, "\x0c");
    const context = `at ${columns} columns, ${JSON.stringify(typed)} typed`;
    assert.deepEqual(s.rows(), [...top, ...Array(10 - top.length).fill("")], context);
    const last = top.at(-1);
    assert.deepEqual(s.cursor(), [last.length - (last.startsWith("~") ? 1 : 0), top.length - 1], context);
    const buffer = s.terminal.buffer.active;
    assert.equal(buffer.length, 10, `no rows in the scrollback, ${context}`);
    for (let row = 0; row < 10; row += 1) {
      for (let x = 0; x < columns; x += 1) {
        assert.equal(buffer.getLine(row).getCell(x).getBgColor(), BLUE, `the background of ${row},${x}, ${context}`);
      }
    }
    await s.type("\r");
    assert.equal(decoder.decode(await reading), `${typed}\n`, context);
  }
});
