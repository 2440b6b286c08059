// The keyboard of the page's terminal as a terminal's line mode gives it to a program (what a POSIX
// terminal's line discipline does in its default, "cooked" mode): keys are shown as they are typed
// and edited on the line, and the program reads the line once Enter ends it. Keys typed while the
// program is busy (its intro, a wait) are shown and kept for its next read, as a terminal keeps
// them. The key wait takes one key, unshown, from what is typed ahead or else from the next key.
//
// Keys as xterm.js sends them, and what the line mode makes of them (stty's defaults):
//   Enter (CR) or Ctrl-J   ends the line; the program reads it with a line end ("\n")
//   Backspace (DEL)        erases the last character: "\b \b" for each column it took
//   Ctrl-U                 erases the whole line;  Ctrl-W  the last word
//   Ctrl-D                 hands over the line as it stands, without a line end; on an empty line
//                          the program reads nothing, which is the end of its input
//   Ctrl-C, Ctrl-\         interrupt and quit: shown as ^C and ^\, and the program is ended
//   Ctrl-Z                 dropped: there is no shell in the page to suspend the program to
//   other control keys     kept on the line, shown as ^X (an arrow key's ESC as ^[)
// The program's own line ends ("\n") reach the screen as CR LF through the terminal (xterm.js's
// convertEol), as a terminal's output processing does.

const ENTER = "\r";
const LINE_FEED = "\n";
const ERASE = "\x7f";
const KILL = "\x15";
const WORD_ERASE = "\x17";
const END = "\x04";
const ESCAPE = "\x1b";
export const INTERRUPT = "\x03";
export const QUIT = "\x1c";
const SUSPEND = "\x1a";

const encoder = new TextEncoder();

// Columns a character takes when shown: control characters as ^X, tabs up to the next multiple of 8.
function shownAs(character, column) {
  const code = character.codePointAt(0);
  if (character === "\t") return " ".repeat(8 - (column % 8));
  if (code < 0x20 || code === 0x7f) return `^${String.fromCharCode(code ^ 0x40)}`;
  return character;
}

function concatenate(pieces) {
  const length = pieces.reduce((sum, piece) => sum + piece.length, 0);
  const bytes = new Uint8Array(length);
  let offset = 0;
  for (const piece of pieces) {
    bytes.set(piece, offset);
    offset += piece.length;
  }
  return bytes;
}

// The length of the first key in `text`: an escape sequence as one key (CSI: ESC [ parameters and a
// final byte at or above '@'; SS3: ESC O and one more; ESC and one character, a key with Alt), else
// one character.
export function firstKeyLength(text) {
  if (text[0] !== ESCAPE || text.length === 1) return text.codePointAt(0) > 0xffff ? 2 : 1;
  if (text[1] === "O") return Math.min(3, text.length);
  if (text[1] !== "[") return 2;
  let end = 2;
  while (end < text.length && text.charCodeAt(end) < 0x40) end += 1;
  return Math.min(end + 1, text.length);
}

export class LineMode {
  // echo(text): shows text on the screen. signal(key): the user interrupted (INTERRUPT) or quit
  // (QUIT). column(): the cursor's column on the screen, where a line starts (for tabs' widths).
  constructor({ echo, signal = () => {}, column = () => 0 }) {
    this.echo = echo;
    this.signal = signal;
    this.column = column;
    // Input the program may read: whole lines, a line ended by Ctrl-D, and empty pieces for the end
    // of the input, in the order typed.
    this.ready = [];
    // The line being typed: each character with its UTF-8 bytes and what it showed on the screen.
    this.line = [];
    this.lineStart = 0;
    this.pendingRead = null;
    this.pendingKey = null;
  }

  // The program reads at most `capacity` bytes: at most one line, or nothing at the end of the input.
  read(capacity) {
    return new Promise((resolve) => {
      this.pendingRead = { capacity, resolve };
      this.#serveRead();
    });
  }

  // The key wait: one key press, not shown.
  readKey() {
    return new Promise((resolve) => {
      // Keys typed ahead, on a line not yet ended too, answer it at once, as a terminal's single-key
      // mode sees them.
      this.#handOver(false);
      if (this.ready.length > 0) {
        this.#takeTypedAheadKey();
        resolve();
      } else {
        this.pendingKey = resolve;
      }
    });
  }

  // Keys as the terminal sends them.
  receive(text) {
    let rest = text;
    if (this.pendingKey && rest.length > 0 && ![INTERRUPT, QUIT, SUSPEND].includes(rest[0])) {
      // Single-key mode: the key is taken as it is, Ctrl-D and Enter too; only the signal keys
      // keep their meaning.
      const resolve = this.pendingKey;
      this.pendingKey = null;
      rest = rest.slice(firstKeyLength(rest));
      resolve();
    }
    for (const character of rest) this.#type(character);
    this.#serveRead();
  }

  #type(character) {
    switch (character) {
      case ENTER:
      case LINE_FEED:
        this.line.push({ bytes: encoder.encode(LINE_FEED), shown: LINE_FEED });
        this.echo(LINE_FEED);
        this.#handOver(true);
        return;
      case END:
        this.#handOver(true);
        return;
      case ERASE:
        this.#erase(1);
        return;
      case KILL:
        this.#erase(this.line.length);
        return;
      case WORD_ERASE: {
        let count = 0;
        const isSpace = (index) => /\s/.test(this.line[index].shown);
        while (count < this.line.length && isSpace(this.line.length - 1 - count)) count += 1;
        while (count < this.line.length && !isSpace(this.line.length - 1 - count)) count += 1;
        this.#erase(count);
        return;
      }
      case INTERRUPT:
      case QUIT:
        this.echo(shownAs(character, 0));
        this.line = [];
        this.ready = [];
        this.signal(character);
        return;
      case SUSPEND:
        return;
      default: {
        // The line's columns are counted from where it starts: the screen may not have caught up
        // with the echo of the keys before this one.
        if (this.line.length === 0) this.lineStart = this.column();
        const column = this.line.reduce((sum, { shown }) => sum + [...shown].length, this.lineStart);
        const shown = shownAs(character, column);
        this.line.push({ bytes: encoder.encode(character), shown });
        this.echo(shown);
      }
    }
  }

  #erase(count) {
    const erased = this.line.splice(this.line.length - count, count);
    const columns = erased.reduce((sum, { shown }) => sum + [...shown].length, 0);
    if (columns > 0) this.echo("\b \b".repeat(columns));
  }

  // The line as it stands becomes input the program may read; with `marksEnd`, an empty line is the
  // end of the input (Ctrl-D at the start of a line).
  #handOver(marksEnd) {
    if (this.line.length === 0 && !marksEnd) return;
    this.ready.push(concatenate(this.line.map(({ bytes }) => bytes)));
    this.line = [];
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
    const text = new TextDecoder().decode(this.ready[0]);
    const keyBytes = text.length > 0 ? encoder.encode(text.slice(0, firstKeyLength(text))).length : 0;
    this.ready[0] = this.ready[0].subarray(keyBytes);
    if (this.ready[0].length === 0) this.ready.shift();
  }
}
