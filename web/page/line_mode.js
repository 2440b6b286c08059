// The keyboard of the page's terminal as a terminal's line mode gives it to a program, with the line
// editing of a shell's prompt: keys are shown and edited on the line as they are typed, and the
// program reads the line once Enter ends it. Keys typed while the program is busy (its intro, a wait)
// are shown and kept for its next read, as a terminal keeps them. The key wait takes one key, unshown,
// from what is typed ahead or else from the next key.
//
// This is the wiring to xterm.js: the keys go to the edit model (web/page/line_edit.js, which says
// what each key does), what it makes of the line to the screen part (web/page/line_screen.js), and
// what that draws to the terminal, with what the program writes. The keys that act on the program
// itself are taken here, before the model sees them (also after Ctrl-V, as a terminal acts on its
// signal keys before any editor reads them):
//   Ctrl-C, Ctrl-\         interrupt and quit: shown as ^C and ^\, and the program is ended
//   Ctrl-Z                 dropped: there is no shell in the page to suspend the program to
//
// Where the line starts it learns from the terminal's cursor once all writes are parsed. Every
// write to the terminal during a run goes through the line mode (output() for the program's), so
// that it knows when that is: the program's output first takes a typed line off the screen, and the
// line is shown again after it once the program asks for input or another key comes, as shells show
// a line typed during a command's output (an intro's frames are not left with a line below them). A
// resize takes the line off too, follows the program's output to its new place (the terminal
// reflows it), and redraws the line there, writing CSI row ; column H to go back to where the
// program's output ends.

import { SYNCHRONIZED_END, SYNCHRONIZED_START, cursorTo } from "./ansi.js";
import { keyAt } from "./keys.js";
import { LineEdit } from "./line_edit.js";
import { LineScreen, echoOf } from "./line_screen.js";

export { LONGEST_LINE } from "./line_edit.js";
export const INTERRUPT = "\x03";
export const QUIT = "\x1c";
const SUSPEND = "\x1a";

const SIGNAL_KEYS = new Set([INTERRUPT, QUIT, SUSPEND].map((key) => key.charCodeAt(0)));

// Synchronized output, for writes of more than a few rows.
const SYNCHRONIZED_FROM = 1024;

const encoder = new TextEncoder();

export class LineMode {
  // terminal: the xterm.js Terminal (or @xterm/headless's) the line is shown on. unicode: the version
  // provider of the Unicode tables the terminal counts cells with. signal(key): the user
  // interrupted (INTERRUPT) or quit (QUIT).
  constructor({ terminal, unicode, signal = () => {} }) {
    this.terminal = terminal;
    this.unicode = unicode;
    this.signal = signal;
    // Input the program may read: whole lines, a line ended by Ctrl-D, and empty pieces for the end
    // of the input, in the order typed.
    this.ready = [];
    this.pendingRead = null;
    this.pendingKey = null;
    // The line being typed.
    this.edit = new LineEdit();
    // The line on the screen, when it is known where it stands (see #establish); null while the
    // program's output or a resize has moved things since.
    this.screen = null;
    // Keys came since the program's last output: the line is wanted on the screen (otherwise it
    // comes back when the program next asks for input).
    this.typedSinceOutput = false;
    this.out = "";
    this.writesInFlight = 0;
    this.pendingResize = null;
    this.working = false;
  }

  // --- What the program and the page ask ------------------------------------------------------------

  // The program reads at most `capacity` bytes: at most one line, or nothing at the end of the input.
  read(capacity) {
    return new Promise((resolve) => {
      this.#work(() => {
        this.pendingRead = { capacity, resolve };
        this.#serveRead();
      });
    });
  }

  // The key wait: one key press, not shown.
  readKey() {
    return new Promise((resolve) => {
      this.#work(() => {
        // Keys typed ahead, on a line not yet ended too, answer it at once, as a terminal's single-key
        // mode sees them.
        const handedOver = this.edit.handOver();
        if (handedOver) this.#takeLine(handedOver);
        if (this.ready.length > 0) {
          this.#takeTypedAheadKey();
          resolve();
        } else {
          this.pendingKey = resolve;
        }
      });
    });
  }

  // Keys as the terminal sends them (xterm.js's onData), or text a phone's keyboard committed.
  receive(text) {
    this.#work(() => {
      this.typedSinceOutput = true;
      const bytes = encoder.encode(text.toWellFormed());
      let start = 0;
      // The model takes the keys up to the next signal key (found once for the lines of a paste).
      let stop = 0;
      while (start < bytes.length) {
        const key = bytes[start];
        if (SIGNAL_KEYS.has(key)) {
          start += 1;
          if (key === SUSPEND.charCodeAt(0)) continue;
          // The program is ended: what follows is of no use.
          this.#interrupt(String.fromCharCode(key));
          return;
        }
        if (this.pendingKey) {
          // Single-key mode: the key is taken as it is, Ctrl-D and Enter too.
          const resolve = this.pendingKey;
          this.pendingKey = null;
          resolve();
          start += keyAt(bytes, start).length;
          continue;
        }
        if (stop <= start) stop = this.#nextSignalKey(bytes, start);
        const { end, handedOver } = this.edit.type(bytes.subarray(0, stop), start);
        start = end;
        if (handedOver) this.#takeLine(handedOver);
      }
      this.#serveRead();
    });
  }

  // The program's output: the typed line leaves the screen for it, and comes back after it.
  output(bytes) {
    this.#work(() => {
      this.typedSinceOutput = false;
      this.#takeLineOffScreen();
      this.#flush();
      this.#write(bytes);
    });
  }

  // The terminal is to be resized by `resize()` (the fit add-on's fit): the line is taken off the
  // screen first, and drawn again in its new shape once the terminal has its new size.
  resize(resize) {
    this.#work(() => {
      this.#takeLineOffScreen();
      this.pendingResize = resize;
    });
  }

  // --- Keys and lines -----------------------------------------------------------------------------------

  // Where the first signal key from `start` on stands, or the end.
  #nextSignalKey(bytes, start) {
    let index = start;
    while (index < bytes.length && !SIGNAL_KEYS.has(bytes[index])) index += keyAt(bytes, index).length;
    return index;
  }

  // A line handed over becomes input the program may read, shown whole with its ending; an empty one
  // without an ending is the end of the input.
  #takeLine({ text, ending, clusters, changedFrom }) {
    const piece = new Uint8Array(text.length + ending.length);
    piece.set(text);
    piece.set(encoder.encode(ending), text.length);
    this.ready.push(piece);
    this.#showWholeLine(clusters, changedFrom, ending);
  }

  // The whole line on the screen, the cursor after it, then `ending`, before the line is handed on
  // (Enter, Ctrl-D, a signal). Where the screen is not known, the line goes where the program's
  // output leaves the cursor, as a terminal echoes a line typed during output: the program may read
  // it at once and write on, and what it writes then comes after.
  #showWholeLine(clusters, changedFrom, ending) {
    if (this.screen) this.out += this.screen.handOver(clusters, changedFrom, ending);
    else this.out += echoOf(clusters, this.terminal.cols, this.unicode) + ending;
  }

  #interrupt(key) {
    const { clusters, changedFrom } = this.edit;
    this.#showWholeLine(clusters, changedFrom, `^${String.fromCharCode(key.charCodeAt(0) ^ 0x40)}`);
    // Shown before whatever the page writes when the program ends.
    this.#flush();
    this.edit.handOver();
    this.ready = [];
    this.screen = null;
    this.signal(key);
  }

  #serveRead() {
    if (!this.pendingRead || this.ready.length === 0) return;
    const { capacity, resolve } = this.pendingRead;
    this.pendingRead = null;
    const piece = this.ready[0];
    if (piece.length <= capacity) {
      this.ready.shift();
      resolve(piece);
    } else {
      this.ready[0] = piece.subarray(capacity);
      resolve(piece.subarray(0, capacity));
    }
  }

  // Takes the first key from the input typed ahead (an end of the input counts as one).
  #takeTypedAheadKey() {
    this.ready[0] = this.ready[0].subarray(keyAt(this.ready[0]).length);
    if (this.ready[0].length === 0) this.ready.shift();
  }

  // --- Writing ----------------------------------------------------------------------------------------

  // Public entry points run their work, then write what it made in one piece, and whatever the
  // terminal's state lets be done next (see #settle).
  #work(task) {
    const nested = this.working;
    this.working = true;
    try {
      task();
      if (this.screen) this.out += this.screen.update(this.edit);
    } finally {
      this.working = nested;
    }
    this.#settle();
  }

  #write(data) {
    this.writesInFlight += 1;
    this.terminal.write(data, () => {
      this.writesInFlight -= 1;
      if (this.writesInFlight === 0) this.#settle();
    });
  }

  #flush() {
    // A long echo (a paste) is drawn once whole, not row by row as the terminal takes it in: in
    // the terminal's synchronized output mode, which the program's own frames use too.
    if (this.out.length > SYNCHRONIZED_FROM) this.out = `${SYNCHRONIZED_START}${this.out}${SYNCHRONIZED_END}`;
    if (this.out) this.#write(this.out);
    this.out = "";
  }

  // Once every write is parsed, the terminal's cursor is where the next output goes: a resize waiting
  // for that is done, and a line waiting to be shown is shown there.
  #settle() {
    if (this.working) return;
    this.working = true;
    try {
      for (;;) {
        this.#flush();
        if (this.writesInFlight > 0) break;
        if (this.pendingResize) this.#applyResize();
        else if (!this.screen && this.#lineWanted()) this.#establish();
        else break;
      }
    } finally {
      this.working = false;
    }
  }

  // A typed line comes back on the screen when the program asks for input, or when keys come.
  #lineWanted() {
    const asked = this.pendingRead !== null || this.pendingKey !== null;
    return this.edit.clusters.length > 0 && (asked || this.typedSinceOutput);
  }

  // --- The terminal's buffer ----------------------------------------------------------------------------

  // The line is drawn from where the terminal's cursor stands, all writes parsed.
  #establish() {
    const { buffer, cols: columns, rows } = this.terminal;
    const { cursorX: x, cursorY: top } = buffer.active;
    const lastCharacter = x === columns ? this.#lastCharacterOf(this.#cursorRow(), columns) : null;
    this.screen = new LineScreen({ columns, rows, top, x, unicode: this.unicode, lastCharacter });
    this.out += this.screen.update(this.edit);
  }

  // Before the program's output or a resize: the line leaves the screen, from its first cell on.
  #takeLineOffScreen() {
    if (!this.screen) return;
    this.out += this.screen.takeOff();
    this.screen = null;
  }

  // Where a full row's last character starts (a wide one takes the last two columns), and what it is.
  #lastCharacterOf(row, columns) {
    const x = row?.getCell(columns - 1)?.getWidth() === 0 ? columns - 2 : columns - 1;
    return { x, chars: row?.getCell(x)?.getChars() || " " };
  }

  // The resize itself, once every write before it is parsed. The terminal reflows the program's output
  // but leaves its cursor where the old width put it (xterm.js keeps its column, within the new width):
  // a cursor that stood at the end of the output on its row is put back there. Where the output now
  // fills its row (a question exactly as wide as the terminal), that is past the row's end, waiting
  // for the next character to wrap it, as the question left it: so a line typed after it continues
  // the question's row.
  #applyResize() {
    const resize = this.pendingResize;
    this.pendingResize = null;
    const atEnd = this.#cursorAtEndOfRow();
    resize();
    if (!atEnd) return;
    const { buffer, cols: columns } = this.terminal;
    const row = buffer.active.cursorY;
    const end = this.#endOfRow();
    if (end < columns) {
      this.out += cursorTo(row, end);
      return;
    }
    const { x, chars } = this.#lastCharacterOf(this.#cursorRow(), columns);
    this.out += cursorTo(row, x) + chars;
  }

  #cursorRow() {
    const buffer = this.terminal.buffer.active;
    return buffer.getLine(buffer.baseY + buffer.cursorY);
  }

  #endOfRow() {
    const columns = this.terminal.cols;
    const row = this.#cursorRow();
    for (let x = columns - 1; x >= 0; x -= 1) {
      const cell = row.getCell(x);
      if (cell.getChars() !== "") return x + Math.max(cell.getWidth(), 1);
    }
    return 0;
  }

  #cursorAtEndOfRow() {
    return this.terminal.buffer.active.cursorX === this.#endOfRow();
  }
}
