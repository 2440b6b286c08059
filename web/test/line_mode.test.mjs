// The page's line mode as a terminal's: echo, editing, the end of the input, typed-ahead keys and
// the key wait. Run with `node --test web/test/`.

import assert from "node:assert/strict";
import { test } from "node:test";
import { INTERRUPT, LineMode, QUIT, firstKeyLength } from "../page/line_mode.js";

const decoder = new TextDecoder();

function lineMode({ column = 0 } = {}) {
  const shown = [];
  const signals = [];
  const mode = new LineMode({
    echo: (text) => shown.push(text),
    signal: (key) => signals.push(key),
    column: () => column,
  });
  return { mode, shown: () => shown.join(""), signals };
}

// What a read gives, as text; "END" for the end of the input, "PENDING" while it waits.
async function readText(mode, capacity = 1024) {
  const pending = Symbol("pending");
  const bytes = await Promise.race([mode.read(capacity), new Promise((resolve) => setImmediate(resolve, pending))]);
  if (bytes === pending) return "PENDING";
  return bytes.length === 0 ? "END" : decoder.decode(bytes);
}

test("typed keys are shown and edited on the line, and read once Enter ends it", async () => {
  const cases = [
    { typed: "Ann\r", shown: "Ann\n", read: "Ann\n" },
    { typed: "Anx\x7fn\r", shown: "Anx\b \bn\n", read: "Ann\n" },
    { typed: "\x7f\x7fa\r", shown: "a\n", read: "a\n" },
    { typed: "abc\x15xy\r", shown: "abc\b \b\b \b\b \bxy\n", read: "xy\n" },
    { typed: "one two \x17\r", shown: "one two \b \b\b \b\b \b\b \b\n", read: "one \n" },
    { typed: "a\x01\x7f\r", shown: "a^A\b \b\b \b\n", read: "a\n" },
    { typed: "\x1b[A\r", shown: "^[[A\n", read: "\x1b[A\n" },
    { typed: "Zoë\x7f\r", shown: "Zoë\b \b\n", read: "Zo\n" },
    { typed: "x\ny\r", shown: "x\ny\n", read: "x\n" },
    { typed: "a\tb\r", shown: "a   b\n", read: "a\tb\n", column: 4 },
    { typed: "a\t\x7f\r", shown: `a${" ".repeat(5)}${"\b \b".repeat(5)}\n`, read: "a\n", column: 2 },
  ];
  for (const { typed, shown, read, column } of cases) {
    const { mode, shown: echoed } = lineMode({ column });
    mode.receive(typed);
    assert.equal(await readText(mode), read, JSON.stringify(typed));
    assert.equal(echoed(), shown, JSON.stringify(typed));
  }
});

test("Ctrl-D hands over the line as it stands, and on an empty line ends the input", async () => {
  const { mode, shown } = lineMode();
  mode.receive("ab\x04");
  assert.equal(await readText(mode), "ab");
  mode.receive("\x04");
  assert.equal(await readText(mode), "END");
  mode.receive("c\r");
  assert.equal(await readText(mode), "c\n", "input typed after the end is there for a later read");
  assert.equal(shown(), "abc\n");
});

test("a read waits for a whole line and gives at most one line and at most its capacity", async () => {
  const { mode } = lineMode();
  assert.equal(await readText(mode), "PENDING");
  mode.receive("par");
  const waiting = mode.read(1024);
  mode.receive("tial\rone\rtwo\r");
  assert.equal(decoder.decode(await waiting), "partial\n");
  assert.equal(await readText(mode, 2), "on");
  assert.equal(await readText(mode), "e\n");
  assert.equal(await readText(mode), "two\n");
  assert.equal(await readText(mode), "PENDING");
});

test("the key wait takes one key, unshown, from what is typed ahead or else from the next keys", async () => {
  const cases = [
    { ahead: "", typed: "xy\r", shown: "y\n", readAfter: "y\n" },
    { ahead: "", typed: "\x1b[A", shown: "", readAfter: "PENDING" },
    { ahead: "", typed: "\x04", shown: "", readAfter: "PENDING" },
    { ahead: "", typed: "\r", shown: "", readAfter: "PENDING" },
    { ahead: "ab\r", typed: "", shown: "ab\n", readAfter: "b\n" },
    { ahead: "ab", typed: "", shown: "ab", readAfter: "b" },
    { ahead: "\x1bOPz\r", typed: "", shown: "^[OPz\n", readAfter: "z\n" },
  ];
  for (const { ahead, typed, shown, readAfter } of cases) {
    const { mode, shown: echoed } = lineMode();
    mode.receive(ahead);
    let answered = false;
    const key = mode.readKey().then(() => {
      answered = true;
    });
    mode.receive(typed);
    await key;
    assert.ok(answered, JSON.stringify({ ahead, typed }));
    assert.equal(await readText(mode), readAfter, JSON.stringify({ ahead, typed }));
    assert.equal(echoed(), shown, JSON.stringify({ ahead, typed }));
  }
});

test("Ctrl-C and Ctrl-\\ are shown, drop what was typed and signal, also at the key wait; Ctrl-Z is dropped", async () => {
  for (const key of [INTERRUPT, QUIT]) {
    const { mode, shown, signals } = lineMode();
    mode.receive(`ab\rcd${key}`);
    assert.deepEqual(signals, [key]);
    assert.equal(shown(), `ab\ncd^${key === INTERRUPT ? "C" : "\\"}`);
    assert.equal(await readText(mode), "PENDING");

    const atKeyWait = lineMode();
    let answered = false;
    atKeyWait.mode.readKey().then(() => {
      answered = true;
    });
    atKeyWait.mode.receive(key);
    await new Promise(setImmediate);
    assert.deepEqual(atKeyWait.signals, [key]);
    assert.ok(!answered, "a signal key does not answer the key wait");
  }
  const { mode, shown, signals } = lineMode();
  mode.receive("a\x1ab\r");
  assert.equal(await readText(mode), "ab\n");
  assert.equal(shown(), "ab\n");
  assert.deepEqual(signals, []);
});

test("a key's length: escape sequences whole, characters whole", () => {
  const cases = [
    ["x", 1],
    ["xy", 1],
    ["😀x", 2],
    ["\x1b", 1],
    ["\x1bx", 2],
    ["\x1b[A", 3],
    ["\x1b[1;5Cz", 6],
    ["\x1bOP", 3],
    ["\x1b[", 2],
  ];
  for (const [text, length] of cases) assert.equal(firstKeyLength(text), length, JSON.stringify(text));
});
