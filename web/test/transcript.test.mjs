// What the page gives screen readers (web/page/transcript.js): the program's lines without their
// decoration, the answers it read, and the intro as one sentence. Run with
// `node --test web/test/*.test.mjs`.

import assert from "node:assert/strict";
import { test } from "node:test";
import { INTRO_SENTENCE, Transcript, spokenLine } from "../page/transcript.js";

test("a line is read without the decoration the eye sees as drawing", () => {
  const cases = [
    ["___________________", ""],
    ["|     OPTIONS     |", "OPTIONS"],
    ["|[I] See Intro    |", "I: See Intro"],
    ["|[4] for division      |", "4: for division"],
    ["|_________________|", ""],
    ["!!!!!Make you screen full screen!!!!!", "Make you screen full screen"],
    ["Enter a choice from above: ", "Enter a choice from above:"],
    ["Now Opening Calculator...", "Now Opening Calculator..."],
    ["Press any key to continue . . . ", "Press any key to continue . . ."],
    // A name is the user's own, punctuation and all.
    ["Hello, and welcome to the calculator |[x]|____, I hope you enjoy your time with me.", "Hello, and welcome to the calculator |[x]|____, I hope you enjoy your time with me."],
    ["Thanks, !!!!, Please enter a second number, then press enter: ", "Thanks, !!!!, Please enter a second number, then press enter:"],
  ];
  for (const [line, spoken] of cases) assert.equal(spokenLine(line), spoken, JSON.stringify(line));
});

// Just what a transcript needs of the DOM: elements that hold text and other elements.
class Element {
  constructor(ownerDocument) {
    this.ownerDocument = ownerDocument;
    this.children = [];
    this.text = "";
  }
  append(child) {
    child.parent = this;
    this.children.push(child);
  }
  replaceChildren() {
    this.children = [];
  }
  remove() {
    this.parent.children.splice(this.parent.children.indexOf(this), 1);
  }
  get childElementCount() {
    return this.children.length;
  }
  get firstElementChild() {
    return this.children[0];
  }
  set textContent(text) {
    this.text = text;
  }
  get textContent() {
    return this.text + this.children.map((child) => child.textContent).join("");
  }
}

function transcript() {
  const document = { createElement: () => new Element(document) };
  const log = new Element(document);
  const shown = new Transcript(log);
  const encoder = new TextEncoder();
  return {
    write: (text) => shown.written(encoder.encode(text)),
    writeBytes: (bytes) => shown.written(bytes),
    read: (text) => shown.read(encoder.encode(text)),
    lines: () => log.children.map((line) => line.textContent),
    clear: () => shown.clear(),
  };
}

test("the program's lines, with the answers read on the question's line", () => {
  const { write, read, lines } = transcript();
  write("\x1b[94;107m\x1b[2J\x1b[94;107mBefore we start, please enter your name: ");
  assert.deepEqual(lines(), ["Before we start, please enter your name:"]);
  read("Zoë 日本語 😀\n");
  write("\n!!!!!Make you screen full screen!!!!!\n\x1b[91;107m___________________\n|     OPTIONS     |\n|[I] See Intro    |\n");
  write("|[S] Skip Intro   |\n|_________________|\n\x1b[94;107mEnter a choice from above: ");
  assert.deepEqual(lines(), [
    "Before we start, please enter your name: Zoë 日本語 😀",
    "Make you screen full screen",
    "OPTIONS",
    "I: See Intro",
    "S: Skip Intro",
    "Enter a choice from above:",
  ]);
  // Ctrl-D hands over a line without its end: what follows stays on it. The end of the input adds
  // nothing.
  read("x");
  read("");
  write("ERROR: You have entered an invalid operator, please enter a valid one!\n");
  assert.deepEqual(lines().slice(-1), ["Enter a choice from above: xERROR: You have entered an invalid operator, please enter a valid one!"]);
  // A clear starts a new screen.
  write("\x1b[H\x1b[2JPlease enter a number, then press enter: ");
  assert.deepEqual(lines(), ["Please enter a number, then press enter:"]);
});

test("the intro's frames are one sentence, once, and none of their rows", () => {
  const { write, lines } = transcript();
  write("Please make DOS Full Screen, then press enter\nPress any key to continue . . . ");
  write("\n");
  for (let frame = 1; frame <= 3; frame += 1) write(`\x1b[?2026h\x1b[H\x1b[2J /////,^^^^\n u  M  Music   >  H\n\x1b[?2026l`);
  assert.deepEqual(lines(), [INTRO_SENTENCE]);
  write("\x1b[94;107m\x1b[H\x1b[2JHello, and welcome to the calculator Ann, I hope you enjoy your time with me.\n");
  assert.deepEqual(lines(), ["Hello, and welcome to the calculator Ann, I hope you enjoy your time with me."]);
});

test("an escape sequence or a character cut in two by the end of a write is whole in the next", () => {
  const { write, writeBytes, lines } = transcript();
  write("one\x1b[");
  write("2Jtwo\x1b");
  write("[?2026h frame \x1b[?2026");
  write("l");
  assert.deepEqual(lines(), [INTRO_SENTENCE]);
  const zoe = new TextEncoder().encode("\x1b[2JZoë\n");
  writeBytes(zoe.subarray(0, 7));
  writeBytes(zoe.subarray(7));
  assert.deepEqual(lines(), ["Zoë"]);
});
