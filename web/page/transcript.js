// The dialogue as a screen reader hears it: the page's terminal draws its rows for the eye only
// (xterm.js hides them from assistive technology), so the program's words are kept here as well, a
// line of text for each line of the screen since it was last cleared, with the answers the program
// read. The element is a polite live region (role "log"): each line, and each answer, is announced
// as it comes.
//
// What the eye reads as decoration is left out: the underscores that draw a box's edges, the bars
// and brackets around its words ("|[4] for division   |" is "4: for division"), and runs of one
// punctuation mark at either end of a line ("!!!!!"). The intro is a picture: its frames (the
// updates the program brackets with the terminal's synchronized output mode, ESC [ ? 2026 h and l)
// are announced once, by one sentence, and none of their rows are.

import { ERASE_SCREEN, SYNCHRONIZED_END, SYNCHRONIZED_START, isEscapeSequence, outputPieces } from "./ansi.js";

export const INTRO_SENTENCE =
  "The intro plays: a portable music player, drawn in characters, scrolls its menu down to Calculator and opens it.";

// Enough for the longest screen between two clears, many times over; older lines are dropped.
const MOST_LINES = 300;

// Line ends, and the text between them.
const LINES = /\n|[^\n]+/g;
const CONTROL_CHARACTERS = /[\x00-\x1f\x7f]/g;

// A line of the program's as it is read out.
export function spokenLine(line) {
  let text = line.replace(CONTROL_CHARACTERS, "").trim();
  const boxed = /^\|(.*)\|$/.exec(text);
  if (boxed) text = boxed[1].trim().replace(/^\[(.+?)\]\s*/, "$1: ");
  return text.replace(/^([^\p{L}\p{N}\s])\1{3,}|([^\p{L}\p{N}\s])\2{3,}$/gu, "").trim();
}

export class Transcript {
  constructor(element) {
    this.element = element;
    this.clear();
  }

  // A fresh screen, for a new run.
  clear() {
    this.#clearScreen();
    this.output = new TextDecoder();
    this.input = new TextDecoder();
    this.cutShort = "";
    this.inFrame = false;
    this.inPicture = false;
  }

  // What the program writes, escape sequences and all.
  written(bytes) {
    // An escape sequence cut short by the end of a write waits for the next.
    const { pieces, cutShort } = outputPieces(this.cutShort + this.output.decode(bytes, { stream: true }));
    this.cutShort = cutShort;
    for (const piece of pieces) {
      if (isEscapeSequence(piece)) {
        this.#escape(piece);
      } else if (!this.inFrame) {
        this.inPicture = false;
        for (const [line] of piece.matchAll(LINES)) {
          if (line === "\n") this.#endLine();
          else this.lineText += line;
        }
      }
    }
    // A question's text, which the answer follows on the same line.
    this.#showLineText();
  }

  // What the program read: an answer, and the end of its line when Enter ended it.
  read(bytes) {
    const text = this.input.decode(bytes, { stream: true });
    const answer = text.replace(CONTROL_CHARACTERS, "");
    this.#showLineText();
    // Apart from the question, as on the screen.
    if (answer !== "") this.#append(this.line ? ` ${answer}` : answer);
    if (text.endsWith("\n")) this.line = null;
  }

  #escape(sequence) {
    if (sequence === SYNCHRONIZED_START) {
      this.inFrame = true;
      if (!this.inPicture) {
        this.#clearScreen();
        this.#append(INTRO_SENTENCE);
        this.line = null;
        this.inPicture = true;
      }
    } else if (sequence === SYNCHRONIZED_END) {
      this.inFrame = false;
    } else if (sequence === ERASE_SCREEN && !this.inFrame) {
      this.inPicture = false;
      this.#clearScreen();
    }
  }

  #clearScreen() {
    this.element.replaceChildren();
    this.line = null;
    this.lineText = "";
  }

  #endLine() {
    this.#showLineText();
    this.line = null;
  }

  #showLineText() {
    // Decoration is known by whole lines; a line's first words are read as if they were all of it.
    const text = this.line ? this.lineText.replace(CONTROL_CHARACTERS, "") : spokenLine(this.lineText);
    this.lineText = "";
    if (text.trim() !== "") this.#append(text);
  }

  #append(text) {
    if (!this.line) {
      this.line = this.element.ownerDocument.createElement("p");
      this.element.append(this.line);
      if (this.element.childElementCount > MOST_LINES) this.element.firstElementChild.remove();
    }
    const piece = this.element.ownerDocument.createElement("span");
    piece.textContent = text;
    this.line.append(piece);
  }
}
