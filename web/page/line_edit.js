// The edit model of the page's line mode: keys in, the line and its cursor out, with the line
// editing of a shell's prompt (readline's Emacs keys) on top of a terminal's line mode. It does no
// input or output: web/page/line_screen.js draws the line, web/page/line_mode.js wires both to the
// terminal. The terminal's own editor (console/line_edit.cpp) is the same design, and both are held
// to one table of cases, tests/cases/line_editing.txt.
//
// Keys (one key: web/page/keys.js), and what they do:
//   Enter (CR) or Ctrl-J       hands the line over, with a line end
//   Ctrl-D (eof)               hands the line over as it stands, without a line end; on an empty
//                              line, the end of the input
//   Backspace (DEL, erase)     erases the character before the cursor, as a person sees characters
//   Delete                     erases the character under the cursor
//   Ctrl-U (kill)              erases the whole line
//   Ctrl-W (werase)            erases the word before the cursor as Linux's terminal does: letters,
//                              digits and _ make a word ("a.b" leaves "a."), and what stands between
//                              it and the cursor goes with it
//   Ctrl-K                     erases from the cursor to the end
//   Ctrl-V (lnext)             the next key enters the line as its bytes, whatever it is
//   Left, Right, Ctrl-B, Ctrl-F        one character
//   Ctrl-Left, Ctrl-Right, Alt-b, Alt-f    one word
//   Home, End, Ctrl-A, Ctrl-E          the start and the end of the line
//   Up, Down, Ctrl-P, Ctrl-N           the earlier lines handed over by Enter, and the line being typed
//   other escape sequences     dropped whole (F1, Alt with a key, Escape alone)
//   other control keys         enter the line (the screen shows them as ^X); the signal keys
//                              (Ctrl-C, Ctrl-\, Ctrl-Z) are the wiring's and never come here
//   bytes that are no UTF-8    dropped: a stray byte, a character cut short, overlong or a surrogate
// The keys marked erase, kill, werase, eof and lnext are the user's own where given (stty's names):
// those take the place of the defaults, which then enter the line as other control keys do.
//
// A line keeps at most LONGEST_LINE bytes of UTF-8, as the program keeps at most that much of a
// name; what is typed or pasted beyond them is dropped, cut on a character's boundary.

import { CSI, ESC, SS3 } from "./ansi.js";
import { ESCAPE, keyAt } from "./keys.js";
import { clustersOf, isWordCluster } from "./line_text.js";

export const LONGEST_LINE = 64 * 1024;

// Lines handed over that Up can bring back: as many as a shell keeps by default.
export const REMEMBERED_LINES = 500;

// The keys a terminal's line mode starts with (stty sane): DEL, ^U, ^W, ^D, ^V.
export const DEFAULT_KEYS = Object.freeze({ erase: 0x7f, kill: 0x15, werase: 0x17, eof: 0x04, lnext: 0x16 });

// What the user's keys do, the first of them winning where two are set to one byte, as in Linux's
// terminal: erase, werase and kill before lnext, lnext before eof.
const USER_KEY_ACTIONS = [
  ["erase", "eraseBefore"],
  ["werase", "eraseWord"],
  ["kill", "eraseLine"],
  ["lnext", "literalNext"],
  ["eof", "endOfInput"],
];

// One-byte keys of readline's that no setting changes; the user's keys come before them.
const FIXED_CONTROL_KEYS = [
  [0x0d, "enter"],
  [0x0a, "enter"],
  [0x01, "home"],
  [0x02, "left"],
  [0x05, "end"],
  [0x06, "right"],
  [0x0b, "eraseToEnd"],
  [0x0e, "next"],
  [0x10, "previous"],
  [ESCAPE, "drop"],
];

// Escape sequences of the editing keys: as xterm.js sends them, in the keypad's mode (ESC O), and
// as the Linux console and rxvt send Home and End.
const EDITING_KEYS = new Map([
  [`${CSI}D`, "left"],
  [`${SS3}D`, "left"],
  [`${CSI}C`, "right"],
  [`${SS3}C`, "right"],
  [`${CSI}1;5D`, "wordLeft"],
  [`${ESC}b`, "wordLeft"],
  [`${CSI}1;5C`, "wordRight"],
  [`${ESC}f`, "wordRight"],
  [`${CSI}H`, "home"],
  [`${SS3}H`, "home"],
  [`${CSI}1~`, "home"],
  [`${CSI}7~`, "home"],
  [`${CSI}F`, "end"],
  [`${SS3}F`, "end"],
  [`${CSI}4~`, "end"],
  [`${CSI}8~`, "end"],
  [`${CSI}3~`, "eraseUnder"],
  [`${CSI}A`, "previous"],
  [`${SS3}A`, "previous"],
  [`${CSI}B`, "next"],
  [`${SS3}B`, "next"],
]);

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

// Whether bytes [start, end) are well-formed UTF-8, as the platform's strict decoder finds: keyAt
// has cut lead and continuation bytes, but a key so cut may still be no character, cut short, in an
// overlong form (E0 80 80), a surrogate (ED A0 80) or beyond U+10FFFF (F4 90 80 80).
const strictDecoder = new TextDecoder("utf-8", { fatal: true });

function isWellFormed(bytes, start, end) {
  try {
    strictDecoder.decode(bytes.subarray(start, end));
    return true;
  } catch {
    return false;
  }
}

export class LineEdit {
  // keys: the user's own erase, kill, werase, eof and lnext keys, each a byte (0: none); a key not
  // given keeps its default.
  constructor({ keys = {} } = {}) {
    const settings = { ...DEFAULT_KEYS, ...keys };
    const userKeys = new Map();
    for (const [name, action] of USER_KEY_ACTIONS) {
      if (settings[name] && !userKeys.has(settings[name])) userKeys.set(settings[name], action);
    }
    this.controlKeys = new Map([...FIXED_CONTROL_KEYS, ...userKeys]);
    this.line = [];
    this.cursorAt = 0;
    this.lineBytes = 0;
    // The lines handed over by Enter, for Up and Down; while they are browsed, the line that was
    // being typed and the edits made to the lines brought back.
    this.history = [];
    this.browsing = null;
    // Ctrl-V came: the next key enters the line as it is.
    this.literalNext = false;
    // Where the next character typed goes, when that is inside the cluster before the cursor (see
    // #replace): an offset into it, in UTF-16 units.
    this.insertionPoint = null;
    // The first cluster whose drawing is out of date: the screen reads it and resets it.
    this.changedFrom = 0;
  }

  // The line's grapheme clusters, the cluster the cursor stands before, the line as text, and its
  // length in UTF-8 bytes.
  get clusters() {
    return this.line;
  }

  get cursor() {
    return this.cursorAt;
  }

  get text() {
    return this.line.join("");
  }

  get bytes() {
    return this.lineBytes;
  }

  // Takes keys from `bytes` (a Uint8Array) from `start` on, until one hands the line over or all
  // are taken. With `complete` false, a key cut short at the end (ESC alone, ESC [ 1, the first
  // byte of é) is left for the caller to give again with the bytes that complete it; otherwise it
  // is taken as it stands. Returns `end`, the index after the last byte taken, and `handedOver`:
  // null while the line goes on, else { text (UTF-8), ending ("\n" or ""), endsInput }, with the
  // line's clusters as handed over and the first of them whose drawing was out of date (the screen
  // shows the line whole before its end), while the model goes on with an empty line.
  type(bytes, start = 0, { complete = true } = {}) {
    let index = start;
    while (index < bytes.length) {
      const key = keyAt(bytes, index);
      if (!key.complete && !complete) break;
      const keyEnd = index + key.length;
      if (this.literalNext) {
        this.literalNext = false;
        if (isWellFormed(bytes, index, keyEnd)) this.#insert(bytes.subarray(index, keyEnd));
        index = keyEnd;
        continue;
      }
      const action = this.#actionOf(bytes, index, keyEnd);
      if (action === "insert") {
        // A run of characters, such as a paste, enters the line in one piece.
        const runEnd = this.#insertedRunEnd(bytes, keyEnd, complete);
        this.#insert(bytes.subarray(index, runEnd));
        index = runEnd;
        continue;
      }
      index = keyEnd;
      const handedOver = this.#act(action);
      if (handedOver) return { end: index, handedOver };
    }
    return { end: index, handedOver: null };
  }

  // Hands the line over as it stands, without a line end, as Ctrl-D on a line with text does (the
  // key wait answered from keys typed ahead, a signal): null for an empty line.
  handOver() {
    this.literalNext = false;
    return this.line.length > 0 ? this.#handOver("", false) : null;
  }

  // --- Keys -------------------------------------------------------------------------------------------

  #actionOf(bytes, start, end) {
    const first = bytes[start];
    if (end - start === 1) return this.controlKeys.get(first) ?? (first < 0x80 ? "insert" : "drop");
    if (first === ESCAPE) return EDITING_KEYS.get(String.fromCharCode(...bytes.subarray(start, end))) ?? "drop";
    return isWellFormed(bytes, start, end) ? "insert" : "drop";
  }

  // Where the keys from `start` on that enter the line as they are end.
  #insertedRunEnd(bytes, start, complete) {
    let end = start;
    while (end < bytes.length) {
      const byte = bytes[end];
      if (byte >= 0x20 && byte < 0x7f && !this.controlKeys.has(byte)) {
        end += 1;
        continue;
      }
      const key = keyAt(bytes, end);
      if (!key.complete && !complete) break;
      if (this.#actionOf(bytes, end, end + key.length) !== "insert") break;
      end += key.length;
    }
    return end;
  }

  #act(action) {
    const { line, cursorAt: cursor } = this;
    if (action !== "literalNext" && action !== "drop") this.insertionPoint = null;
    switch (action) {
      case "enter":
        return this.#handOver("\n", false);
      case "endOfInput":
        return this.#handOver("", line.length === 0);
      case "literalNext":
        this.literalNext = true;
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
      case "eraseToEnd":
        if (cursor < line.length) this.#replace(cursor, line.length, "");
        break;
      case "eraseWord":
        this.#replace(this.#wordStartBefore(cursor), cursor, "");
        break;
      case "left":
        this.cursorAt = Math.max(cursor - 1, 0);
        break;
      case "right":
        this.cursorAt = Math.min(cursor + 1, line.length);
        break;
      case "wordLeft":
        this.cursorAt = this.#wordStartBefore(cursor);
        break;
      case "wordRight":
        this.cursorAt = this.#wordEndAfter(cursor);
        break;
      case "home":
        this.cursorAt = 0;
        break;
      case "end":
        this.cursorAt = line.length;
        break;
      case "previous":
      case "next":
        this.#browse(action === "previous" ? -1 : 1);
        break;
    }
    return null;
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

  // --- The line -----------------------------------------------------------------------------------------

  // Typed characters (well-formed UTF-8) at the cursor, or where the last ones went when they joined
  // the character after them (see #replace). Those that would take the line past LONGEST_LINE bytes
  // are dropped, each as a key of its own would be: after one too long for what room is left, a
  // shorter one may still fit.
  #insert(bytes) {
    let room = LONGEST_LINE - this.lineBytes;
    let length = Math.min(bytes.length, room);
    if (length < bytes.length) while (length > 0 && isContinuationByte(bytes[length])) length -= 1;
    let text = decoder.decode(bytes.subarray(0, length));
    room -= length;
    for (let index = length; index < bytes.length && room > 0; ) {
      const size = keyAt(bytes, index).length;
      if (size <= room) {
        text += decoder.decode(bytes.subarray(index, index + size));
        room -= size;
      }
      index += size;
    }
    if (text === "") return;
    const point = this.insertionPoint;
    if (point === null) {
      this.#replace(this.cursorAt, this.cursorAt, text);
    } else {
      const joined = this.line[this.cursorAt - 1];
      this.#replace(this.cursorAt - 1, this.cursorAt, joined.slice(0, point) + text + joined.slice(point), point + text.length);
    }
  }

  // Replaces clusters [from, to) of the line with `text`, the cursor after the cluster that holds
  // the place `endAt` units into `text` (its end, unless said). The neighbours are split anew with it
  // (a combining mark joins the character before it, two halves of a flag become one), the cluster
  // before from one cluster back, as no break depends on more than that; those after, until a break
  // falls where one fell before: from there on the line splits as it did (a regional indicator typed
  // before flags pairs anew all the flags after it).
  //
  // Where that place falls inside a cluster (a joiner or half a flag typed before the picture it
  // then joins), the cursor stands after the cluster, and the place is kept as insertionPoint: the
  // next characters typed go there, so that keys typed one at a time make the line a paste of them
  // makes. Any other key forgets it.
  #replace(from, to, text, endAt = text.length) {
    const line = this.line;
    const left = Math.max(from - 1, 0);
    const before = line.slice(left, from).join("");
    const head = before + text;
    let right = Math.min(to + 1, line.length);
    let clusters;
    for (;;) {
      const tail = line.slice(to, right);
      clusters = clustersOf(head + tail.join(""));
      if (right === line.length) break;
      const meeting = this.#firstCommonBreak(clusters, head.length, tail);
      if (meeting) {
        clusters.length = meeting.newClusters;
        right = to + meeting.oldClusters;
        break;
      }
      right = Math.min(to + 2 * (right - to), line.length);
    }
    this.lineBytes += utf8Length(text) - utf8Length(line.slice(from, to).join(""));
    // A key's few clusters in place (typing at the end costs no copy of the line), a paste's many
    // by a copy (as arguments, they could pass the engine's limit).
    if (clusters.length <= 1024) line.splice(left, right - left, ...clusters);
    else this.line = line.slice(0, left).concat(clusters, line.slice(right));
    const place = before.length + endAt;
    let after = 0;
    let offset = 0;
    while (after < clusters.length && offset < place) offset += clusters[after++].length;
    this.cursorAt = left + after;
    this.insertionPoint = offset > place ? place - (offset - clusters[after - 1].length) : null;
    this.changedFrom = Math.min(this.changedFrom, left);
  }

  // The first break of `clusters` (the new text split, `headLength` units of it before the old
  // clusters `tail`) that is also a break between clusters of `tail`, short of their end (where the
  // text given to the segmenter ends, and so did its last cluster, whatever follows): how many new
  // clusters and how many of the tail's stand before it. Null where there is none.
  #firstCommonBreak(clusters, headLength, tail) {
    let newClusters = 0;
    let newOffset = 0;
    let oldOffset = headLength;
    for (let oldClusters = 0; oldClusters < tail.length; oldClusters += 1) {
      while (newOffset < oldOffset) newOffset += clusters[newClusters++].length;
      if (newOffset === oldOffset) return { newClusters, oldClusters };
      oldOffset += tail[oldClusters].length;
    }
    return null;
  }

  // Up and Down, as readline's history: the line being typed is kept while earlier lines are shown,
  // and so are the edits made to them, until a line is handed over.
  #browse(step) {
    const position = (this.browsing?.position ?? this.history.length) + step;
    if (position < 0 || position > this.history.length) return;
    this.browsing ??= { position: this.history.length, edits: new Map() };
    this.browsing.edits.set(this.browsing.position, this.text);
    this.browsing.position = position;
    this.#replace(0, this.line.length, this.browsing.edits.get(position) ?? this.history[position]);
  }

  // A line sent twice in a row is kept once; empty lines and lines handed over without a line end
  // are not kept.
  #handOver(ending, endsInput) {
    const clusters = this.line;
    const text = this.text;
    if (ending && text && text !== this.history.at(-1)) {
      if (this.history.length === REMEMBERED_LINES) this.history.shift();
      this.history.push(text);
    }
    const handedOver = { text: encoder.encode(text), ending, endsInput, clusters, changedFrom: this.changedFrom };
    this.browsing = null;
    this.insertionPoint = null;
    this.line = [];
    this.cursorAt = 0;
    this.lineBytes = 0;
    this.changedFrom = 0;
    return handedOver;
  }
}
