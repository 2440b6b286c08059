// The keyboard of the page's terminal as a terminal's line mode gives it to a program, with the line
// editing of a shell's prompt: keys are shown and edited on the line as they are typed, and the
// program reads the line once Enter ends it. Keys typed while the program is busy (its intro, a wait)
// are shown and kept for its next read, as a terminal keeps them. The key wait takes one key, unshown,
// from what is typed ahead or else from the next key.
//
// Keys as xterm.js sends them (one key: web/page/keys.js), and what the line mode makes of them:
//   Enter (CR) or Ctrl-J   ends the line; the program reads it with a line end ("\n")
//   Backspace (DEL)        erases the character before the cursor, as a person sees characters
//   Delete                 erases the character under the cursor
//   Left, Right            move over one character; Ctrl-Left, Ctrl-Right (Alt-B, Alt-F) over a word
//   Home, End              go to the start and the end of the line
//   Up, Down               bring back the earlier lines of this run, and the one being typed
//   Ctrl-U                 erases the whole line
//   Ctrl-W                 erases the word before the cursor as Linux's terminal does: letters,
//                          digits and _ make a word ("a.b" leaves "a."), and what stands between
//                          it and the cursor goes with it
//   Ctrl-D                 hands over the line as it stands, without a line end; on an empty line
//                          the program reads nothing, which is the end of its input
//   Ctrl-C, Ctrl-\         interrupt and quit: shown as ^C and ^\, and the program is ended
//   Ctrl-Z                 dropped: there is no shell in the page to suspend the program to
//   other escape sequences dropped (F1, Alt with a key, Escape): none enters the line
//   other control keys     kept on the line, shown as ^X
// A line keeps at most LONGEST_LINE bytes, as the program keeps at most that much of a name; what
// is typed or pasted beyond them is dropped, on a character's boundary.
//
// The screen always shows exactly the line, however it wraps: the line mode knows where each of its
// characters stands (web/page/line_text.js counts the cells as the terminal does) and redraws from
// the first one that changed, in one write per key event. It writes:
//   CR, CSI n A / B / C         to the row's start, up, down, right: to a place on the line
//   CSI n X, CSI K, CSI J       erase: the cells a shorter line left, or the whole line
//   CSI row ; column H          after a resize, back to where the program's output ends
// Where the line starts it learns from the terminal's cursor once all writes are parsed. Every
// write to the terminal during a run goes through the line mode (output() for the program's), so
// that it knows when that is: the program's output first takes a typed line off the screen, and the
// line is shown again after it once the program asks for input or another key comes, as shells show
// a line typed during a command's output (an intro's frames are not left with a line below them). A
// resize takes the line off too, follows the program's output to its new place (the terminal
// reflows it), and redraws the line there.

import { ESCAPE, keyAt } from "./keys.js";
import { cellsAdvance, clustersOf, firstCellWidth, isWordCluster, shownAs } from "./line_text.js";

export const INTERRUPT = "\x03";
export const QUIT = "\x1c";
export const LONGEST_LINE = 64 * 1024;

// One-byte keys with a meaning of their own; other bytes below 0x80 enter the line.
const CONTROL_KEYS = new Map([
  [0x0d, "enter"],
  [0x0a, "enter"],
  [0x04, "endOfInput"],
  [0x7f, "eraseBefore"],
  [0x15, "eraseLine"],
  [0x17, "eraseWord"],
  [0x03, "interrupt"],
  [0x1c, "quit"],
  [0x1a, "ignore"],
  [ESCAPE, "ignore"],
]);

// Escape sequences of the editing keys, as xterm.js sends them (and in the keypad's mode, ESC O).
const EDITING_KEYS = new Map([
  ["\x1b[D", "left"],
  ["\x1bOD", "left"],
  ["\x1b[C", "right"],
  ["\x1bOC", "right"],
  ["\x1b[1;5D", "wordLeft"],
  ["\x1bb", "wordLeft"],
  ["\x1b[1;5C", "wordRight"],
  ["\x1bf", "wordRight"],
  ["\x1b[H", "home"],
  ["\x1bOH", "home"],
  ["\x1b[1~", "home"],
  ["\x1b[F", "end"],
  ["\x1bOF", "end"],
  ["\x1b[4~", "end"],
  ["\x1b[3~", "eraseUnder"],
  ["\x1b[A", "previous"],
  ["\x1bOA", "previous"],
  ["\x1b[B", "next"],
  ["\x1bOB", "next"],
]);

const SIGNAL_KEYS = new Set([0x03, 0x1c, 0x1a]);

// Synchronized output (ESC [ ? 2026 h and l), for writes of more than a few rows.
const SYNCHRONIZED_START = "\x1b[?2026h";
const SYNCHRONIZED_END = "\x1b[?2026l";
const SYNCHRONIZED_FROM = 1024;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

const isContinuationByte = (byte) => (byte & 0xc0) === 0x80;

function utf8Length(text) {
  let length = 0;
  for (const character of text) {
    const code = character.codePointAt(0);
    length += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  }
  return length;
}

const isBefore = (a, b) => a.row < b.row || (a.row === b.row && a.x < b.x);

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
    // The line being typed: its grapheme clusters, the cursor (an index into them), its UTF-8 bytes.
    this.line = [];
    this.cursor = 0;
    this.lineBytes = 0;
    // The lines handed over by Enter, for Up and Down; while they are browsed, the line that was
    // being typed and the edits made to the lines brought back.
    this.history = [];
    this.browsing = null;
    // Where the line stands on the screen, when known (see #establish); null while the program's
    // output or a resize has moved things since.
    this.screen = null;
    // The first cluster whose drawing is out of date.
    this.dirtyFrom = Infinity;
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
        if (this.line.length > 0) this.#finishLine("");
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
      while (start < bytes.length) {
        const end = start + keyAt(bytes, start).length;
        if (this.pendingKey && !SIGNAL_KEYS.has(bytes[start])) {
          // Single-key mode: the key is taken as it is, Ctrl-D and Enter too.
          const resolve = this.pendingKey;
          this.pendingKey = null;
          resolve();
          start = end;
          continue;
        }
        // A run of characters, such as a paste, enters the line in one piece.
        const runEnd = this.#insertedRunEnd(bytes, start);
        if (runEnd > start) {
          this.#insert(bytes.subarray(start, runEnd));
          start = runEnd;
        } else {
          this.#act(this.#actionOf(bytes, start, end));
          start = end;
        }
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

  // --- Keys ------------------------------------------------------------------------------------------

  #actionOf(bytes, start, end) {
    const first = bytes[start];
    if (first === ESCAPE && end - start > 1) {
      return EDITING_KEYS.get(String.fromCharCode(...bytes.subarray(start, end))) ?? "ignore";
    }
    if (end - start === 1) return CONTROL_KEYS.get(first) ?? (first < 0x80 ? "insert" : "ignore");
    // A character of two to four bytes (a byte that starts none is a key of its own, above).
    return "insert";
  }

  // Where the keys from `start` on that enter the line as they are end.
  #insertedRunEnd(bytes, start) {
    let end = start;
    while (end < bytes.length) {
      if (bytes[end] >= 0x20 && bytes[end] < 0x7f) {
        end += 1;
        continue;
      }
      const keyEnd = end + keyAt(bytes, end).length;
      if (this.#actionOf(bytes, end, keyEnd) !== "insert") break;
      end = keyEnd;
    }
    return end;
  }

  #act(action) {
    const { line, cursor } = this;
    switch (action) {
      case "enter":
        this.#finishLine("\n");
        break;
      case "endOfInput":
        this.#finishLine("", true);
        break;
      case "eraseBefore":
        if (cursor > 0) this.#replace(cursor - 1, cursor, "");
        break;
      case "eraseUnder":
        if (cursor < line.length) this.#replace(cursor, cursor + 1, "");
        break;
      case "eraseLine":
        this.#replace(0, line.length, "");
        break;
      case "eraseWord":
        this.#replace(this.#wordStartBefore(cursor), cursor, "");
        break;
      case "left":
        this.cursor = Math.max(cursor - 1, 0);
        break;
      case "right":
        this.cursor = Math.min(cursor + 1, line.length);
        break;
      case "wordLeft":
        this.cursor = this.#wordStartBefore(cursor);
        break;
      case "wordRight":
        this.cursor = this.#wordEndAfter(cursor);
        break;
      case "home":
        this.cursor = 0;
        break;
      case "end":
        this.cursor = line.length;
        break;
      case "previous":
      case "next":
        this.#browse(action === "previous" ? -1 : 1);
        break;
      case "interrupt":
      case "quit":
        this.#interrupt(action === "interrupt" ? INTERRUPT : QUIT);
        break;
    }
  }

  // Linux's word erase: back over what is not a word up to a word, then over the word. Moving back
  // by a word stops at the same place.
  #wordStartBefore(index) {
    let seenWord = false;
    while (index > 0) {
      if (isWordCluster(this.line[index - 1])) seenWord = true;
      else if (seenWord) break;
      index -= 1;
    }
    return index;
  }

  #wordEndAfter(index) {
    while (index < this.line.length && !isWordCluster(this.line[index])) index += 1;
    while (index < this.line.length && isWordCluster(this.line[index])) index += 1;
    return index;
  }

  // Typed characters at the cursor, cut where the line would pass LONGEST_LINE bytes.
  #insert(bytes) {
    let length = Math.min(bytes.length, LONGEST_LINE - this.lineBytes);
    if (length < bytes.length) while (length > 0 && isContinuationByte(bytes[length])) length -= 1;
    if (length > 0) this.#replace(this.cursor, this.cursor, decoder.decode(bytes.subarray(0, length)), length);
  }

  // Replaces clusters [from, to) of the line with `text`, the cursor after it. The neighbours are
  // split anew with it: a combining mark joins the character before it, and two halves of a flag
  // become one.
  #replace(from, to, text, textBytes = utf8Length(text)) {
    const line = this.line;
    const left = Math.max(from - 1, 0);
    const right = Math.min(to + 1, line.length);
    const tail = line.slice(to, right).join("");
    const clusters = clustersOf(line.slice(left, from).join("") + text + tail);
    this.lineBytes += textBytes - utf8Length(line.slice(from, to).join(""));
    this.line = line.slice(0, left).concat(clusters, line.slice(right));
    // The cursor goes after the cluster that holds the end of the new text, found from the end: the
    // new text may be long, the tail is a cluster at most.
    let after = clusters.length;
    let tailLeft = tail.length;
    while (tailLeft > 0) tailLeft -= clusters[--after].length;
    if (tailLeft < 0) after += 1;
    this.cursor = left + after;
    this.dirtyFrom = Math.min(this.dirtyFrom, left);
  }

  #setLine(text) {
    this.#replace(0, this.line.length, text);
  }

  // Up and Down, as readline's history: the line being typed is kept while earlier lines are shown,
  // and so are the edits made to them, until a line is handed over.
  #browse(step) {
    const position = (this.browsing?.position ?? this.history.length) + step;
    if (position < 0 || position > this.history.length) return;
    this.browsing ??= { position: this.history.length, edits: new Map() };
    this.browsing.edits.set(this.browsing.position, this.line.join(""));
    this.browsing.position = position;
    this.#setLine(this.browsing.edits.get(position) ?? this.history[position]);
  }

  // --- Lines handed over ------------------------------------------------------------------------------

  // The line becomes input the program may read, followed by `ending` ("\n" for Enter, shown too).
  // With `endsInput`, an empty line is the end of the input (Ctrl-D at the start of a line).
  #finishLine(ending, endsInput = false) {
    if (this.line.length === 0 && !ending && !endsInput) return;
    const text = this.line.join("");
    this.ready.push(encoder.encode(text + ending));
    if (ending && text && text !== this.history.at(-1)) this.history.push(text);
    this.browsing = null;
    this.#showWholeLine();
    this.out += ending;
    if (this.screen) this.#startLineAfter(ending);
    this.line = [];
    this.cursor = 0;
    this.lineBytes = 0;
    this.dirtyFrom = Infinity;
  }

  #interrupt(key) {
    this.#showWholeLine();
    this.out += `^${String.fromCharCode(key.charCodeAt(0) ^ 0x40)}`;
    // Shown before whatever the page writes when the program ends.
    this.#flush();
    this.line = [];
    this.cursor = 0;
    this.lineBytes = 0;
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

  // --- The screen --------------------------------------------------------------------------------------
  //
  // Places are { row, x }: rows counted from the line's first, x from the screen's left edge, and
  // x === columns for a row filled to its end (the pending wrap). screen.rowBefore[i] and
  // screen.xBefore[i] are the place before cluster i is printed (#before(i)), screen.shown[i] what
  // is printed for it; screen.top is the screen row of the line's first row (negative once it has
  // scrolled off the top), screen.cursor the terminal's cursor, screen.drawnEnd the end of what is
  // on the screen.

  // Public entry points run their work, then write what it made in one piece, and whatever the
  // terminal's state lets be done next (see #settle).
  #work(task) {
    const nested = this.working;
    this.working = true;
    try {
      task();
      if (this.screen) this.#render();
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
    return this.line.length > 0 && (asked || this.typedSinceOutput);
  }

  #establish() {
    const { buffer, cols: columns, rows } = this.terminal;
    const { cursorX: x, cursorY: top } = buffer.active;
    this.screen = { columns, rows, top, cursor: { row: 0, x }, rowBefore: [0], xBefore: [x], shown: [] };
    this.screen.drawnEnd = { row: 0, x };
    this.dirtyFrom = 0;
    this.#render();
  }

  // The whole line on the screen, the cursor after it, before the line is handed on (Enter, Ctrl-D,
  // a signal). Where the screen is not known, the line goes where the program's output leaves the
  // cursor, as a terminal echoes a line typed during output: the program may read it at once and
  // write on, and what it writes then comes after. A tab is left to the terminal to expand there.
  #showWholeLine() {
    if (this.screen) {
      this.#render();
      this.#placeCursor(this.line.length);
      return;
    }
    const { cols: columns } = this.terminal;
    this.out += this.line.map((cluster) => (cluster === "\t" ? cluster : shownAs(cluster, 0, columns, this.unicode))).join("");
  }

  // After a line handed over, the next starts where its ending leaves the cursor.
  #startLineAfter(ending) {
    const screen = this.screen;
    const { row, x } = screen.cursor;
    const start = ending === "\n" ? { row: row + 1, x: 0 } : { row, x };
    screen.top = Math.min(screen.top + start.row, screen.rows - 1);
    screen.cursor = { row: 0, x: start.x };
    screen.rowBefore = [0];
    screen.xBefore = [start.x];
    screen.shown = [];
    screen.drawnEnd = { row: 0, x: start.x };
  }

  // The terminal's cursor to a cell on the line (x < columns) that is on the screen.
  #moveTo(row, x) {
    const screen = this.screen;
    if (screen.cursor.row === row && screen.cursor.x === x) return;
    const down = row - screen.cursor.row;
    this.out += `\r${down > 0 ? `\x1b[${down}B` : down < 0 ? `\x1b[${-down}A` : ""}${x > 0 ? `\x1b[${x}C` : ""}`;
    screen.cursor = { row, x };
  }

  #before(index) {
    return { row: this.screen.rowBefore[index], x: this.screen.xBefore[index] };
  }

  // Where cluster i's first cell is drawn: where the one before it ends, or at the next row's start
  // when it does not fit there.
  #cellOf(index) {
    const { shown, columns } = this.screen;
    const place = this.#before(index);
    const width = index < shown.length ? firstCellWidth(shown[index], this.unicode) : 1;
    return place.x + width <= columns ? place : { row: place.row + 1, x: 0 };
  }

  // Brings the screen up to date with the line from dirtyFrom on, and puts the cursor in its place.
  #render() {
    const screen = this.screen;
    const count = this.line.length;
    if (this.dirtyFrom <= count) {
      this.#layOut(this.dirtyFrom);
      this.#print(this.dirtyFrom, count);
      const end = this.#before(count);
      const drawn = screen.drawnEnd;
      if (isBefore(end, drawn)) this.#eraseBetween(end, drawn);
      screen.drawnEnd = end;
    }
    this.dirtyFrom = Infinity;
    this.#placeCursor(this.cursor);
  }

  #layOut(from) {
    const { rowBefore, xBefore, shown, columns } = this.screen;
    const place = this.#before(from);
    for (let index = from; index < this.line.length; index += 1) {
      const cluster = this.line[index];
      if (cluster.length === 1 && cluster >= " " && cluster <= "~") {
        // Printable ASCII, most of what is typed: itself, in one cell.
        shown[index] = cluster;
        if (place.x === columns) {
          place.row += 1;
          place.x = 0;
        }
        place.x += 1;
      } else {
        shown[index] = shownAs(cluster, place.x, columns, this.unicode);
        cellsAdvance(place, shown[index], columns, this.unicode);
      }
      rowBefore[index + 1] = place.row;
      xBefore[index + 1] = place.x;
    }
    shown.length = this.line.length;
    rowBefore.length = xBefore.length = this.line.length + 1;
  }

  // Prints clusters [from, to) from where the first of them goes, or, when that is above the screen's
  // top, from the first that is on the screen.
  #print(from, to) {
    const screen = this.screen;
    const { rowBefore, xBefore, shown, columns } = screen;
    const at = screen.cursor;
    const inPlace = (index) => at.row === rowBefore[index] && at.x === xBefore[index];
    let start = from;
    // A cluster that starts a row is printed from the end of the row before, so that the terminal
    // wraps it there itself (and marks the row as the line's continuation).
    while (start > 0 && !inPlace(start) && xBefore[start] === columns) start -= 1;
    while (start < to && screen.top + this.#cellOf(start).row < 0) start += 1;
    if (start >= to) return;
    if (!inPlace(start)) {
      const place = xBefore[start] < columns ? this.#before(start) : this.#cellOf(start);
      this.#moveTo(place.row, place.x);
    }
    this.out += shown.slice(start, to).join("");
    const end = this.#before(to);
    screen.cursor = end;
    // Rows past the screen's bottom scroll it.
    screen.top = Math.min(screen.top, screen.rows - 1 - end.row);
  }

  // Erases the cells from `from` to `to` (the end of what a longer line drew).
  #eraseBetween(from, to) {
    const { columns } = this.screen;
    if (from.x < columns) {
      this.#moveTo(from.row, from.x);
      this.out += to.row > from.row ? "\x1b[K" : `\x1b[${to.x - from.x}X`;
    }
    for (let row = from.row + 1; row <= to.row; row += 1) {
      this.#moveTo(row, 0);
      this.out += "\x1b[K";
    }
  }

  #placeCursor(index) {
    const screen = this.screen;
    const { rowBefore, xBefore, columns } = screen;
    const count = this.line.length;
    if (index === count && xBefore[count] === columns) {
      // The line fills its last row: the cursor waits at its end, as after typing the last character.
      const at = screen.cursor;
      if (at.row === rowBefore[count] && at.x === columns) return;
      // An empty line after a question that fills its row: the cursor waits past the question's end,
      // where the first character typed wraps to the next row as the line's continuation.
      if (count > 0) this.#print(count - 1, count);
      else if (screen.top >= 0) this.#returnToPendingWrap();
      return;
    }
    let place = this.#cellOf(index);
    // A place above the screen's top cannot be reached: the nearest on the screen stands for it.
    if (screen.top + place.row < 0) place = { row: -screen.top, x: 0 };
    this.#moveTo(place.row, place.x);
  }

  // Before the program's output or a resize: the line leaves the screen, from its first cell on.
  #takeLineOffScreen() {
    const screen = this.screen;
    if (!screen) return;
    const { drawnEnd, columns, top } = screen;
    const start = this.#before(0);
    if (drawnEnd.row > 0 || drawnEnd.x !== start.x) {
      const first = start.x < columns ? start : { row: 1, x: 0 };
      const visible = top + first.row >= 0 ? first : { row: -top, x: 0 };
      this.#moveTo(visible.row, visible.x);
      this.out += "\x1b[J";
      if (start.x === columns && top >= 0) this.#returnToPendingWrap();
    }
    this.screen = null;
    this.dirtyFrom = 0;
  }

  // The line started where the question filled its row, the cursor waiting past the row's end for
  // the next character to wrap it. Nothing moves the cursor back there but printing that row's last
  // character again, which the terminal then shows as it was: whatever comes next, output or the
  // line after a resize, continues the question's row as it would have.
  #returnToPendingWrap() {
    const { columns, top } = this.screen;
    const buffer = this.terminal.buffer.active;
    const { x, chars } = this.#lastCharacterOf(buffer.getLine(buffer.baseY + top), columns);
    this.#moveTo(0, x);
    this.out += chars;
    this.screen.cursor = { row: 0, x: columns };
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
    const row = buffer.active.cursorY + 1;
    const end = this.#endOfRow();
    if (end < columns) {
      this.out += `\x1b[${row};${end + 1}H`;
      return;
    }
    const { x, chars } = this.#lastCharacterOf(this.#cursorRow(), columns);
    this.out += `\x1b[${row};${x + 1}H${chars}`;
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
