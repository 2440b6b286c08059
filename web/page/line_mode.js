// The keyboard of the page's terminal as a terminal's line mode gives it to a program, with the line
// editing of a shell's prompt: keys are shown and edited on the line as they are typed, and the
// program reads the line once Enter ends it. Keys typed while the program is busy (its intro, a wait,
// the output after an answer) are kept unshown, as the terminal's own editor keeps them, until a
// question reads: that question then takes them as if typed there, shows them on its line and lets
// them be edited, up to the Enter that ends its line; what follows waits for the next question. So
// every answer shows at the question that took it, however fast the answers come. The key wait takes
// one key, unshown, from what is typed ahead or else from the next key.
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
// that it knows when that is: output first takes a line being typed off the screen, and the line is
// shown again after it. A resize takes the line off too, follows the program's output to its new
// place (the terminal reflows it), and redraws the line there, writing CSI row ; column H to go back
// to where the program's output ends. A line the program reads only in part (at most its capacity)
// leaves the rest for its next read: where the program has asked another question since, that read
// shows the rest after it, as if typed there.

import { RESTORE_CURSOR, SAVE_CURSOR, SYNCHRONIZED_END, SYNCHRONIZED_START, cursorTo, cursorUp, deleteRows } from "./ansi.js";
import { keyAt } from "./keys.js";
import { LineEdit } from "./line_edit.js";
import { LineScreen, echoOf } from "./line_screen.js";
import { clustersOf } from "./line_text.js";

export { LONGEST_LINE } from "./line_edit.js";
export const INTERRUPT = "\x03";
export const QUIT = "\x1c";
const SUSPEND = "\x1a";

const SIGNAL_KEYS = new Set([INTERRUPT, QUIT, SUSPEND].map((key) => key.charCodeAt(0)));

// Synchronized output, for writes of more than a few rows.
const SYNCHRONIZED_FROM = 1024;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export class LineMode {
  // terminal: the xterm.js Terminal (or @xterm/headless's) the line is shown on. unicode: the version
  // provider of the Unicode tables the terminal counts cells with. signal(key): the user
  // interrupted (INTERRUPT) or quit (QUIT).
  constructor({ terminal, unicode, signal = () => {} }) {
    this.terminal = terminal;
    this.unicode = unicode;
    this.signal = signal;
    // Keys typed ahead: pieces of what the terminal sent ({ bytes, at }: bytes[at..] is not taken
    // yet), in the order typed, for the next read or key wait.
    this.typedAhead = [];
    // Input the program may read: a line handed over (ended by Enter or Ctrl-D, or empty for the end
    // of the input), until the read it was typed for takes it, and what a read left of a line.
    this.ready = [];
    // ready[0] is what a read left of a line.
    this.restOfLine = false;
    // The program has written since its last read: a question may have come.
    this.outputSinceRead = false;
    this.pendingRead = null;
    this.pendingKey = null;
    // The line being typed.
    this.edit = new LineEdit();
    // The line on the screen, when it is known where it stands (see #establish); null while the
    // program's output or a resize has moved things since.
    this.screen = null;
    this.out = "";
    this.writesInFlight = 0;
    this.pendingResize = null;
    // Ctrl-L came: the screen is cleared once every write is parsed.
    this.clearDue = false;
    this.working = false;
  }

  // --- What the program and the page ask ------------------------------------------------------------

  // The program reads at most `capacity` bytes: at most one line, or nothing at the end of the input.
  read(capacity) {
    return new Promise((resolve) => {
      this.#work(() => {
        this.pendingRead = { capacity, resolve };
        this.#serveRead();
        this.#takeTypedAhead();
      });
    });
  }

  // The key wait: one key press, not shown.
  readKey() {
    return new Promise((resolve) => {
      this.#work(() => {
        // The rest of a line read in part comes first, as typed first.
        if (this.ready.length > 0) {
          this.#takeReadyKey();
          resolve();
        } else {
          this.pendingKey = resolve;
          this.#takeTypedAhead();
        }
      });
    });
  }

  // Keys as the terminal sends them (xterm.js's onData), or text a phone's keyboard committed.
  receive(text) {
    this.#work(() => {
      const bytes = encoder.encode(text.toWellFormed());
      // The signal keys act at once, typed ahead too; the keys between them wait their turn (a
      // paste's lines are searched once).
      let start = 0;
      while (start < bytes.length) {
        const stop = this.#nextSignalKey(bytes, start);
        if (stop > start) this.typedAhead.push({ bytes: bytes.subarray(0, stop), at: start });
        if (stop === bytes.length) break;
        const key = bytes[stop];
        start = stop + 1;
        if (key === SUSPEND.charCodeAt(0)) continue;
        // The line being typed is shown whole before the signal's echo; then the program is ended,
        // and what follows is of no use.
        this.#takeTypedAhead();
        this.#interrupt(String.fromCharCode(key));
        return;
      }
      this.#takeTypedAhead();
    });
  }

  // The program's output: the typed line leaves the screen for it, and comes back after it.
  output(bytes) {
    this.#work(() => {
      this.outputSinceRead = true;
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

  // The keys typed ahead go to the key wait, one key, or to a read that has nothing else to read,
  // up to the end of its line.
  #takeTypedAhead() {
    const pieces = this.typedAhead;
    while (pieces.length > 0) {
      const piece = pieces[0];
      if (this.pendingKey) {
        // Single-key mode: the key is taken as it is, Ctrl-D and Enter too.
        const resolve = this.pendingKey;
        this.pendingKey = null;
        piece.at += keyAt(piece.bytes, piece.at).length;
        resolve();
      } else if (this.pendingRead && this.ready.length === 0) {
        const { end, handedOver } = this.edit.type(piece.bytes, piece.at);
        piece.at = end;
        if (this.edit.takeClearAsked()) this.clearDue = true;
        if (handedOver) {
          this.#takeLine(handedOver);
          this.#serveRead();
        }
      } else {
        break;
      }
      if (piece.at >= piece.bytes.length) pieces.shift();
    }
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
    const changedFrom = this.edit.takeChangedFrom();
    // A search's prompt on the screen goes: the line found is shown whole from its start.
    const from = this.edit.searchPrompt ? 0 : changedFrom;
    this.#showWholeLine(this.edit.clusters, from, `^${String.fromCharCode(key.charCodeAt(0) ^ 0x40)}`);
    // Shown before whatever the page writes when the program ends.
    this.#flush();
    this.edit.handOver();
    this.typedAhead = [];
    this.ready = [];
    this.restOfLine = false;
    this.screen = null;
    this.signal(key);
  }

  #serveRead() {
    if (!this.pendingRead || this.ready.length === 0) return;
    const { capacity, resolve } = this.pendingRead;
    this.pendingRead = null;
    const piece = this.ready[0];
    const served = piece.length <= capacity ? piece : piece.subarray(0, capacity);
    if (this.restOfLine && this.outputSinceRead) this.#showRestOfLine(served);
    this.outputSinceRead = false;
    this.restOfLine = served !== piece;
    if (this.restOfLine) this.ready[0] = piece.subarray(capacity);
    else this.ready.shift();
    resolve(served);
  }

  // What a later question reads of a line shows after it, as typed there: from the first whole
  // character on (the rest of one cut by the read before was shown with the question that read it).
  #showRestOfLine(bytes) {
    let start = 0;
    while (start < bytes.length && (bytes[start] & 0xc0) === 0x80) start += 1;
    const ending = bytes.at(-1) === 0x0a ? "\n" : "";
    const text = decoder.decode(bytes.subarray(start, bytes.length - ending.length));
    this.out += echoOf(clustersOf(text), this.terminal.cols, this.unicode) + ending;
  }

  // Takes the first key from the rest of a line read in part (an end of the input counts as one).
  #takeReadyKey() {
    this.ready[0] = this.ready[0].subarray(keyAt(this.ready[0]).length);
    if (this.ready[0].length === 0) {
      this.ready.shift();
      this.restOfLine = false;
    }
  }

  // --- Writing ----------------------------------------------------------------------------------------

  // Public entry points run their work, then write what it made in one piece, and whatever the
  // terminal's state lets be done next (see #settle).
  #work(task) {
    const nested = this.working;
    this.working = true;
    try {
      task();
      if (this.screen) this.out += this.#updateScreen();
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
        else if (this.clearDue) this.#clearScreen();
        else if (!this.screen && this.#lineWanted()) this.#establish();
        else break;
      }
    } finally {
      this.working = false;
    }
  }

  // A line being typed is on the screen while the program waits for it.
  #lineWanted() {
    return this.edit.clusters.length > 0 && this.pendingRead !== null;
  }

  // --- The terminal's buffer ----------------------------------------------------------------------------

  // What brings the screen up to date with the edit model, from where its line changed.
  #updateScreen() {
    const { edit } = this;
    return this.screen.update(edit.clusters, edit.takeChangedFrom(), edit.cursor, edit.searchPrompt);
  }

  // The line is drawn from where the terminal's cursor stands, all writes parsed.
  #establish() {
    const { buffer, cols: columns, rows } = this.terminal;
    const { cursorX: x, cursorY: top } = buffer.active;
    const lastCharacter = x === columns ? this.#lastCharacterOf(this.#cursorRow(), columns) : null;
    this.screen = new LineScreen({ columns, rows, top, x, unicode: this.unicode, lastCharacter });
    this.out += this.#updateScreen();
  }

  // Ctrl-L, once every write is parsed: the rows above the question's last row leave the screen by
  // its top, which brings that row and the line to it; the rows that come in at the bottom take the
  // dialogue's background, the one the terminal writes in. Deleted rows go to no scrollback, as a
  // clear's may.
  #clearScreen() {
    this.clearDue = false;
    const buffer = this.terminal.buffer.active;
    let first = this.screen ? this.screen.top : buffer.cursorY;
    while (first > 0 && buffer.getLine(buffer.baseY + first)?.isWrapped) first -= 1;
    if (first <= 0) return;
    this.out += `${SAVE_CURSOR}${cursorTo(0, 0)}${deleteRows(first)}${RESTORE_CURSOR}${cursorUp(first)}`;
    if (this.screen) this.screen.top -= first;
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
