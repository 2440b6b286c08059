// The edit model of the page's line mode: keys in, the line and its cursor out, with the line
// editing of a shell's prompt (readline's Emacs keys) on top of a terminal's line mode. It does no
// input or output: web/page/line_screen.js draws the line, web/page/line_mode.js wires both to the
// terminal. The terminal's own editor (console/line_edit.cpp) is the same design, and both are held
// to one table of cases, tests/cases/line_editing.txt.
//
// Keys (one key: web/page/keys.js), and what they do, as GNU readline's Emacs keys do (the keys
// and the rules are console/line_edit.h's, which says more):
//   Enter (CR) or Ctrl-J       hands the line over, with a line end
//   Ctrl-D (eof)               on an empty line, the end of the input; else erases under the cursor
//   Backspace (DEL, erase), Ctrl-H     erases the character before the cursor
//   Delete                     erases the character under the cursor
//   Ctrl-K; Ctrl-U (kill)      kill to the end; from the start to the cursor
//   Ctrl-W (werase)            kills back to a space or tab (readline's unix-word-rubout)
//   Alt-Backspace, Alt-D       kill a word back and forward (letters and digits)
//   Ctrl-Y, Alt-Y              yank the last kill; after a yank, the kill before it in its place
//   Ctrl-_, Ctrl-X Ctrl-U      undo, in readline's steps; Alt-R undoes every change
//   Ctrl-T, Alt-T              transpose characters, words
//   Alt-U, Alt-L, Alt-C        upper case, lower case, capitalize to the end of a word
//   Ctrl-L                     the line stays; the screen clears itself (takeClearAsked)
//   Ctrl-V (lnext)             the next key enters the line as its bytes, whatever it is
//   Left, Right, Ctrl-B, Ctrl-F        one character
//   Ctrl-Left, Ctrl-Right, Alt-b, Alt-f    one word
//   Home, End, Ctrl-A, Ctrl-E          the start and the end of the line
//   Up, Down, Ctrl-P, Ctrl-N           the earlier lines handed over by Enter, and the line being typed
//   Alt-<, Alt->               the first earlier line, and the line being typed
//   Ctrl-R, Ctrl-S             search the earlier lines back and forward as the text is typed
//                              (searchPrompt says what is shown for it); Ctrl-G and Escape give the
//                              line back, any other key takes the line found and acts on it
//   other escape sequences     dropped whole (F1, Alt with another key, Escape alone)
//   other control keys         dropped (Tab enters the line); the signal keys (Ctrl-C, Ctrl-\,
//                              Ctrl-Z) are the wiring's and never come here
//   bytes that are no UTF-8    dropped: a stray byte, a character cut short, overlong or a surrogate
// The keys marked erase, kill, werase, eof and lnext are the user's own where given (stty's names):
// those act beside readline's keys and come before them.
//
// A line keeps at most LONGEST_LINE bytes of UTF-8, as the program keeps at most that much of a
// name; what is typed or pasted beyond them is dropped, cut on a character's boundary.

import { CSI, ESC, SS3 } from "./ansi.js";
import { ESCAPE, keyAt } from "./keys.js";
import { clustersOf, isSpaceCluster, isWordCluster } from "./line_text.js";

export const LONGEST_LINE = 64 * 1024;

// Lines handed over that Up can bring back: as many as a shell keeps by default.
export const REMEMBERED_LINES = 500;

// The keys a terminal's line mode starts with (stty sane): DEL, ^U, ^W, ^D, ^V.
export const DEFAULT_KEYS = Object.freeze({ erase: 0x7f, kill: 0x15, werase: 0x17, eof: 0x04, lnext: 0x16 });
const CTRL_D = 0x04;

// What the user's keys do, as readline binds them, the last winning where two are set to one byte:
// werase, then lnext, kill and erase. The eof key is apart: the end of the input on an empty line.
const USER_KEY_ACTIONS = [
  ["erase", "erase"],
  ["kill", "kill"],
  ["lnext", "lnext"],
  ["werase", "werase"],
];

// One-byte keys of readline's that no setting changes; the user's keys come before them, and any
// other control key does nothing. This table, EDITING_KEYS and DEFAULT_KEYS are the rows of
// tests/cases/editing_keys.txt, from which the terminal's editor is built: web/test/line_edit.test.mjs
// holds them to it.
export const FIXED_CONTROL_KEYS = [
  [0x0d, "enter"],
  [0x0a, "enter"],
  [0x09, "insert"],
  [0x01, "home"],
  [0x02, "left"],
  [0x04, "eraseUnder"],
  [0x05, "end"],
  [0x06, "right"],
  [0x08, "erase"],
  [0x7f, "erase"],
  [0x0b, "killToEnd"],
  [0x0c, "clearScreen"],
  [0x0e, "next"],
  [0x10, "previous"],
  [0x12, "searchBack"],
  [0x13, "searchForward"],
  [0x14, "transposeCharacters"],
  [0x15, "kill"],
  [0x16, "lnext"],
  [0x17, "werase"],
  [0x18, "prefixX"],
  [0x19, "yank"],
  [0x1f, "undo"],
  [ESCAPE, "drop"],
];

// Readline keeps ten kills, and makes one change of up to twenty characters typed in a row.
const KEPT_KILLS = 10;
const CHARACTERS_A_CHANGE = 20;

// The markers a terminal puts around what is pasted, once asked to (mode 2004).
const PASTE_START = [ESCAPE, 0x5b, 0x32, 0x30, 0x30, 0x7e];
const PASTE_END = [ESCAPE, 0x5b, 0x32, 0x30, 0x31, 0x7e];
const CR = 0x0d;
const LF = 0x0a;

// How many bytes from `start` begin `marker`, up to its length or the end of the bytes.
function markerPrefix(bytes, start, marker) {
  let length = 0;
  while (length < marker.length && start + length < bytes.length && bytes[start + length] === marker[length]) length += 1;
  return length;
}

// Escape sequences of the editing keys: as xterm.js sends them, in the keypad's mode (ESC O), and
// as the Linux console and rxvt send Home and End; and readline's Alt keys.
export const EDITING_KEYS = new Map([
  [`${CSI}D`, "left"],
  [`${SS3}D`, "left"],
  [`${CSI}C`, "right"],
  [`${SS3}C`, "right"],
  [`${CSI}1;5D`, "wordLeft"],
  [`${CSI}1;5C`, "wordRight"],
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
  [`${ESC}<`, "firstLine"],
  [`${ESC}>`, "lastLine"],
  [`${ESC}\x7f`, "killWordBefore"],
  [`${ESC}\x08`, "killWordBefore"],
  // readline's Alt keys, either case
  ...[
    ["b", "wordLeft"],
    ["f", "wordRight"],
    ["d", "killWordAfter"],
    ["y", "yankPop"],
    ["r", "revert"],
    ["t", "transposeWords"],
    ["u", "upcaseWord"],
    ["l", "downcaseWord"],
    ["c", "capitalizeWord"],
  ].flatMap(([letter, action]) => [
    [`${ESC}${letter}`, action],
    [`${ESC}${letter.toUpperCase()}`, action],
  ]),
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
  #line;
  #cursorAt;
  #lineBytes;
  #lineUnits;
  #history;
  #browsing;
  #literalNext;
  #pasting;
  #insertionPoint;
  #undo;
  #killRing;
  #killIndex;
  #lastWasKill;
  #lastWasYank;
  #joinsKill;
  #yankBefore;
  #prefixX;
  #changedFrom;
  #clearAsked = false;
  #eofKey;
  #controlKeys;
  #search;
  #searchPrompt;
  #lastSearch;

  // keys: the user's own erase, kill, werase, eof and lnext keys, each a byte (0: none); a key not
  // given keeps its default.
  constructor({ keys = {} } = {}) {
    const settings = { ...DEFAULT_KEYS, ...keys };
    this.#controlKeys = new Map(FIXED_CONTROL_KEYS);
    for (const [name, action] of USER_KEY_ACTIONS) {
      if (settings[name]) this.#controlKeys.set(settings[name], action);
    }
    // With no eof key, Ctrl-D is readline's.
    this.#eofKey = settings.eof || CTRL_D;
    this.#line = [];
    this.#cursorAt = 0;
    this.#lineBytes = 0;
    // The line's length in UTF-16 units, the measure of the undo's places.
    this.#lineUnits = 0;
    // The changes to the line, oldest first, as readline's undo list keeps them: { kind: "inserted",
    // start, end, characters } (places in UTF-16 units), { kind: "erased", start, text }, and
    // "groupStart" and "groupEnd" around changes undone as one.
    this.#undo = [];
    // The kills, oldest first, and the one Ctrl-Y yanks.
    this.#killRing = [];
    this.#killIndex = 0;
    // The key before was a kill, a yank; this key may join the kill before it, or follow a yank.
    this.#lastWasKill = false;
    this.#lastWasYank = false;
    this.#joinsKill = false;
    this.#yankBefore = false;
    // Ctrl-X came: the next key is read with it.
    this.#prefixX = false;
    // The lines handed over by Enter, for Up and Down; while they are browsed, the line that was
    // being typed and the edits made to the lines brought back.
    this.#history = [];
    this.#browsing = null;
    // Ctrl-V came: the next key enters the line as it is.
    this.#literalNext = false;
    // Between the markers of a bracketed paste: what comes is text, not keys.
    this.#pasting = false;
    // Where the next character typed goes, when that is inside the cluster before the cursor (see
    // #replace): an offset into it, in UTF-16 units.
    this.#insertionPoint = null;
    // A search of the earlier lines (see #startSearch), what is shown before the line for it, and
    // what the last search ended with.
    this.#search = null;
    this.#searchPrompt = "";
    this.#lastSearch = "";
    // The first cluster whose drawing is out of date since takeChangedFrom() last gave it.
    this.#changedFrom = Infinity;
  }

  // While the earlier lines are searched, what readline shows before the line for it, as
  // "(reverse-i-search)`text': "; empty otherwise. The line is changed from its start whenever it changes.
  get searchPrompt() {
    return this.#searchPrompt;
  }

  // The line's grapheme clusters, the cluster the cursor stands before, the line as text, and its
  // length in UTF-8 bytes.
  get clusters() {
    return this.#line;
  }

  get cursor() {
    return this.#cursorAt;
  }

  get text() {
    return this.#line.join("");
  }

  get bytes() {
    return this.#lineBytes;
  }

  // The first cluster whose drawing is out of date since the last call (Infinity when none), for the
  // screen, which redraws from there.
  takeChangedFrom() {
    const changed = this.#changedFrom;
    this.#changedFrom = Infinity;
    return changed;
  }

  // Whether Ctrl-L came since the last call; for the screen, which clears itself.
  takeClearAsked() {
    const asked = this.#clearAsked;
    this.#clearAsked = false;
    return asked;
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
      if (this.#pasting) {
        index = this.#takePasted(bytes, index, complete);
        // A paste while searching adds to the text searched for, its line ends too, and is looked
        // for once whole, as readline does.
        if (this.#search && !this.#pasting) this.#runSearch();
        if (!this.#pasting) continue;
        if (this.#search && (bytes[index] === CR || bytes[index] === LF)) {
          this.#addToSearch(String.fromCharCode(bytes[index]));
          index += 1;
          continue;
        }
        // Stopped at a line end, which hands the line over as Enter does, or at the end of the bytes.
        if (bytes[index] !== CR && bytes[index] !== LF) break;
        // A paste's last line end takes the end marker after it along: what reads next (a key wait)
        // must not take the marker for a key, nor the next line be read as pasted.
        let after = index + 1;
        if (markerPrefix(bytes, after, PASTE_END) === PASTE_END.length) {
          after += PASTE_END.length;
          this.#pasting = false;
        }
        return { end: after, handedOver: this.#handOver("\n", false) };
      }
      const key = keyAt(bytes, index);
      if (!key.complete && !complete) break;
      const keyEnd = index + key.length;
      if (key.length === PASTE_START.length && markerPrefix(bytes, index, PASTE_START) === PASTE_START.length) {
        // A paste is text whatever came before it: a Ctrl-V or Ctrl-X waits for a key, not for it.
        this.#pasting = true;
        this.#literalNext = false;
        this.#prefixX = false;
        this.#forgetKillAndYank();
        index = keyEnd;
        continue;
      }
      if (this.#search) {
        if (this.#takeSearchKey(bytes, index, keyEnd)) {
          index = keyEnd;
          continue;
        }
        // Any other key takes the line found, and then acts on it.
        this.#endSearch(true);
      }
      if (this.#literalNext) {
        this.#literalNext = false;
        this.#forgetKillAndYank();
        if (isWellFormed(bytes, index, keyEnd)) this.#insert(bytes.subarray(index, keyEnd));
        index = keyEnd;
        continue;
      }
      if (this.#prefixX) {
        // Of Ctrl-X's keys, only Ctrl-X Ctrl-U (undo) is kept; the key after Ctrl-X goes with it.
        this.#prefixX = false;
        this.#forgetKillAndYank();
        if (keyEnd - index === 1 && bytes[index] === 0x15) this.#act("undo");
        index = keyEnd;
        continue;
      }
      const action = this.#actionOf(bytes, index, keyEnd);
      // Readline reads an escape sequence's ESC as a key of its own, which ends a row of kills.
      this.#joinsKill = this.#lastWasKill && bytes[index] !== ESCAPE;
      this.#yankBefore = this.#lastWasYank;
      this.#forgetKillAndYank();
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
    this.#literalNext = false;
    if (this.#search) this.#endSearch(true);
    return this.#line.length > 0 ? this.#handOver("", false) : null;
  }

  // --- Keys -------------------------------------------------------------------------------------------

  // The next key follows no kill and no yank: it joins no kill, and Alt-Y after it yanks nothing.
  #forgetKillAndYank() {
    this.#lastWasKill = false;
    this.#lastWasYank = false;
  }

  #actionOf(bytes, start, end) {
    const first = bytes[start];
    if (end - start === 1) {
      if (first === this.#eofKey && this.#line.length === 0) return "eof";
      return this.#controlKeys.get(first) ?? (first >= 0x20 && first < 0x80 ? "insert" : "drop");
    }
    if (first === ESCAPE) return EDITING_KEYS.get(String.fromCharCode(...bytes.subarray(start, end))) ?? "drop";
    return isWellFormed(bytes, start, end) ? "insert" : "drop";
  }

  // Takes the text of a paste from `start`: up to its end marker, which it takes too and so ends the
  // paste, or up to a line end, which it leaves, or as far as the bytes go. Its bytes are read one
  // by one, a character whole, and not as keys, so that an ESC in it cannot take the end marker with
  // it. Where the bytes end inside the marker or a character, and more may come, those are left.
  #takePasted(bytes, start, complete) {
    let runStart = start;
    let index = start;
    const flush = () => {
      if (index > runStart) this.#insert(bytes.subarray(runStart, index));
    };
    while (index < bytes.length) {
      const byte = bytes[index];
      if (byte === CR || byte === LF) break;
      if (byte === ESCAPE) {
        const matched = markerPrefix(bytes, index, PASTE_END);
        if (matched === PASTE_END.length) {
          flush();
          this.#pasting = false;
          return index + matched;
        }
        if (index + matched === bytes.length && !complete) break;
      }
      if (byte < 0x80) {
        index += 1;
        continue;
      }
      const key = keyAt(bytes, index);
      if (!key.complete && !complete) break;
      if (isWellFormed(bytes, index, index + key.length)) {
        index += key.length;
        continue;
      }
      // Not UTF-8: dropped, as a key would be.
      flush();
      index += key.length;
      runStart = index;
    }
    flush();
    return index;
  }

  // Where the keys from `start` on that enter the line as they are end.
  #insertedRunEnd(bytes, start, complete) {
    let end = start;
    while (end < bytes.length) {
      const byte = bytes[end];
      if (byte >= 0x20 && byte < 0x7f && !this.#controlKeys.has(byte)) {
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
    const line = this.#line;
    const cursor = this.#cursorAt;
    if (action !== "lnext" && action !== "drop") this.#insertionPoint = null;
    switch (action) {
      case "enter":
        return this.#handOver("\n", false);
      case "eof":
        // As after Enter, the next line starts anew, with the history and the kills kept.
        return this.#handOver("", true);
      case "lnext":
        this.#literalNext = true;
        break;
      case "prefixX":
        this.#prefixX = true;
        break;
      case "clearScreen":
        this.#clearAsked = true;
        break;
      case "erase":
        if (cursor > 0) this.#erase(cursor - 1, cursor);
        break;
      case "eraseUnder":
        if (cursor < line.length) this.#erase(cursor, cursor + 1);
        break;
      case "kill":
        this.#kill(0, cursor, false);
        break;
      case "killToEnd":
        this.#kill(cursor, line.length, true);
        break;
      case "werase": {
        let start = cursor;
        while (start > 0 && isSpaceCluster(line[start - 1])) start -= 1;
        while (start > 0 && !isSpaceCluster(line[start - 1])) start -= 1;
        this.#kill(start, cursor, false);
        break;
      }
      case "killWordBefore":
        this.#kill(this.#wordStartBefore(cursor), cursor, false);
        break;
      case "killWordAfter":
        this.#kill(cursor, this.#wordEndAfter(cursor), true);
        break;
      // Only a yank done makes the next key's Alt-Y: readline ends a yank that fails as Ctrl-G does.
      case "yank":
        this.#lastWasYank = this.#yank();
        break;
      case "yankPop":
        this.#lastWasYank = this.#yankPop();
        break;
      case "undo":
        this.#undoOnce();
        break;
      case "revert":
        while (this.#undoOnce());
        break;
      case "transposeCharacters":
        this.#transposeCharacters();
        break;
      case "transposeWords":
        this.#transposeWords();
        break;
      case "upcaseWord":
      case "downcaseWord":
      case "capitalizeWord":
        this.#changeCase(action);
        break;
      case "left":
        this.#cursorAt = Math.max(cursor - 1, 0);
        break;
      case "right":
        this.#cursorAt = Math.min(cursor + 1, line.length);
        break;
      case "wordLeft":
        this.#cursorAt = this.#wordStartBefore(cursor);
        break;
      case "wordRight":
        this.#cursorAt = this.#wordEndAfter(cursor);
        break;
      case "home":
        this.#cursorAt = 0;
        break;
      case "end":
        this.#cursorAt = line.length;
        break;
      case "previous":
      case "next":
        this.#browse(action === "previous" ? -1 : 1);
        break;
      case "firstLine":
        if (this.#history.length > 0 && this.#browsing?.position !== 0) this.#browseTo(0);
        break;
      case "lastLine":
        if (this.#browsing && this.#browsing.position !== this.#history.length) this.#browseTo(this.#history.length);
        break;
      case "searchBack":
      case "searchForward":
        this.#startSearch(action === "searchBack");
        break;
    }
    return null;
  }

  // --- Searching the earlier lines, step by step as readline's incremental search takes them -------
  // (console/line_edit.cpp's search): offsets in UTF-8 bytes, as readline counts them, for where it
  // looks after a search that failed is an offset into another line.

  #startSearch(reverse) {
    const place = this.#browsing?.position ?? this.#history.length;
    const at = this.#bytesBefore(this.#cursorAt);
    this.#search = {
      reverse,
      failed: false,
      text: "",
      // Where it started: the line's place, the line, its cursor.
      startPlace: place,
      startLine: this.text,
      startCursor: this.#cursorAt,
      // The place of the line looked at next and of the line looked in (readline's history_pos and
      // sline, which part after a failed search), the offset looked at in it, the place last found.
      place,
      lookedIn: place,
      at,
      found: place,
      lineFound: null,
    };
    this.#showSearchPrompt();
  }

  #searchedLine(place) {
    const search = this.#search;
    if (place === search.startPlace) return search.startLine;
    return this.#browsing?.edits.get(place)?.text ?? this.#history[place];
  }

  #bytesBefore(index) {
    let bytes = 0;
    for (let at = 0; at < index; at += 1) bytes += utf8Length(this.#line[at]);
    return bytes;
  }

  // The first cluster boundary at or after the byte `offset` of the line.
  #boundaryAtByte(offset) {
    let index = 0;
    for (let bytes = 0; index < this.#line.length && bytes < offset; index += 1) bytes += utf8Length(this.#line[index]);
    return index;
  }

  // The search's own keys; false for a key that ends it.
  #takeSearchKey(bytes, start, end) {
    const action = this.#actionOf(bytes, start, end);
    const only = end - start === 1 ? bytes[start] : -1;
    if (only === 0x07 || only === ESCAPE) this.#endSearch(false);
    else if (action === "searchBack" || action === "searchForward") {
      this.#stepSearch((action === "searchBack") === this.#search.reverse ? "again" : "turn");
    } else if (action === "erase") this.#stepSearch("shorten");
    else if (action === "werase" || only === 0x17) this.#stepSearch("addWord");
    else if (action === "yank" || only === 0x19) this.#stepSearch("addRest");
    else if (action === "insert" && only !== 0x09) this.#stepSearch("add", decoder.decode(bytes.subarray(start, end)));
    else {
      // A byte that starts no character is dropped; a control key or an escape sequence ends the search.
      return bytes[start] >= 0x80 && action === "drop";
    }
    return true;
  }

  // Adds to the text searched for, unless that would take it past LONGEST_LINE bytes.
  #addToSearch(text) {
    if (utf8Length(this.#search.text) + utf8Length(text) <= LONGEST_LINE) this.#search.text += text;
  }

  #stepSearch(step, character = "") {
    const search = this.#search;
    const after = this.#bytesBefore(this.#cursorAt) + utf8Length(search.text);
    switch (step) {
      case "again":
        if (search.text === "") {
          if (this.#lastSearch === "") return;
          search.text = this.#lastSearch;
        } else if (search.reverse && search.at >= 0) search.at -= 1;
        else if (search.at !== utf8Length(this.#searchedLine(search.lookedIn))) search.at += 1;
        break;
      case "turn":
        search.reverse = !search.reverse;
        break;
      case "shorten":
        if (search.text !== "") search.text = Array.from(search.text).slice(0, -1).join("");
        break;
      case "addWord": {
        // The word after what was found (readline's words), when one starts there.
        let index = this.#boundaryAtByte(after);
        const start = index;
        while (index < this.#line.length && isWordCluster(this.#line[index])) index += 1;
        this.#addToSearch(this.#textOf(start, index));
        break;
      }
      case "addRest":
        this.#addToSearch(this.#textOf(this.#boundaryAtByte(after), this.#line.length));
        break;
      case "add":
        this.#addToSearch(character);
        break;
    }
    this.#runSearch();
  }

  // From where the search looks, through the line it looks in and on through the earlier lines (or
  // the later ones) to the first that holds the text, skipping a copy of the line found before and
  // lines too short for the text.
  #runSearch() {
    const search = this.#search;
    const text = encoder.encode(search.text);
    const length = text.length;
    const step = search.reverse ? -1 : 1;
    const lineAt = (place) => encoder.encode(this.#searchedLine(place));
    const holdsAt = (line, at) => at + length <= line.length && text.every((byte, index) => line[at + index] === byte);
    const places = this.#history.length + 1;
    let found = false;
    search.failed = false;
    while (!found && !search.failed) {
      if (length === 0) {
        search.failed = true;
        break;
      }
      const line = lineAt(search.lookedIn);
      while (search.reverse ? search.at >= 0 : search.at < line.length - length + 1) {
        if (holdsAt(line, search.at)) {
          found = true;
          break;
        }
        search.at += step;
        if (search.at < 0) {
          search.at = 0;
          break;
        }
      }
      if (found) break;
      do {
        search.place += step;
        if (search.place < 0 || search.place === places) {
          search.failed = true;
          break;
        }
        search.lookedIn = search.place;
      } while (
        (search.lineFound !== null && this.#searchedLine(search.lineFound) === this.#searchedLine(search.lookedIn)) ||
        length > utf8Length(this.#searchedLine(search.lookedIn))
      );
      if (search.failed) {
        search.at = Math.max(search.at, 0);
        break;
      }
      search.at = search.reverse ? utf8Length(this.#searchedLine(search.lookedIn)) - length : 0;
    }
    if (search.failed) search.place = search.found;
    else {
      search.found = search.lineFound = search.place;
      const shown = this.#searchedLine(search.found);
      if (shown !== this.text) this.#replace(0, this.#line.length, shown);
      this.#cursorAt = this.#boundaryAtByte(search.at);
    }
    this.#showSearchPrompt();
  }

  // Ends the search: with the line found, as Up and Down would bring it, and the cursor where the
  // search last looked; or with the line as it was.
  #endSearch(takeFound) {
    const search = this.#search;
    this.#search = null;
    this.#searchPrompt = "";
    this.#changedFrom = 0;
    if (search.startLine !== this.text) this.#replace(0, this.#line.length, search.startLine);
    this.#insertionPoint = null;
    if (!takeFound) {
      this.#cursorAt = search.startCursor;
      return;
    }
    this.#lastSearch = search.text;
    if (search.found !== search.startPlace) this.#browseTo(search.found);
    this.#cursorAt = this.#boundaryAtByte(search.at);
  }

  #showSearchPrompt() {
    const { failed, reverse, text } = this.#search;
    const prompt = `(${failed ? "failed " : ""}${reverse ? "reverse-" : ""}i-search)\`${text}': `;
    if (prompt !== this.#searchPrompt) {
      this.#searchPrompt = prompt;
      this.#changedFrom = 0;
    }
  }

  // --- Kills, yanks and undo -------------------------------------------------------------------------

  // Where cluster `index` starts, in UTF-16 units, counted from the nearer end of the line.
  #offsetOf(index) {
    const line = this.#line;
    let offset = 0;
    if (index <= line.length / 2) {
      for (let at = 0; at < index; at += 1) offset += line[at].length;
      return offset;
    }
    for (let at = index; at < line.length; at += 1) offset += line[at].length;
    return this.#lineUnits - offset;
  }

  // The cluster that holds the place `offset`, or the line's length past its end: the first whose
  // end is past it. With `boundary`, the first cluster boundary at or after it instead.
  #indexAt(offset, { boundary = false } = {}) {
    let index = 0;
    let end = 0;
    while (index < this.#line.length && end + this.#line[index].length <= offset) end += this.#line[index++].length;
    return boundary && end < offset ? Math.min(index + 1, this.#line.length) : index;
  }

  #textOf(from, to) {
    return this.#line.slice(from, to).join("");
  }

  // Clusters [from, to) erased, as a change undo can take back.
  #erase(from, to) {
    this.#recordErased(this.#offsetOf(from), this.#textOf(from, to));
    this.#replace(from, to, "");
  }

  // A kill: erased, and kept for Ctrl-Y, joined to the kill before where this key may (after it
  // when `forward`, else before it). Nothing to kill ends a row of kills, as in readline.
  #kill(from, to, forward) {
    if (from === to) return;
    const killed = this.#textOf(from, to);
    this.#erase(from, to);
    const ring = this.#killRing;
    if (this.#joinsKill && ring.length > 0) {
      ring[ring.length - 1] = forward ? ring.at(-1) + killed : killed + ring.at(-1);
    } else {
      if (ring.length === KEPT_KILLS) ring.shift();
      ring.push(killed);
    }
    this.#killIndex = ring.length - 1;
    this.#lastWasKill = true;
  }

  #yank() {
    if (this.#killRing.length === 0) return false;
    this.#insert(encoder.encode(this.#killRing[this.#killIndex]), { typed: false });
    return true;
  }

  // Alt-Y: where the line before the cursor is the kill last yanked, the kill before it in its place.
  #yankPop() {
    if (!this.#yankBefore || this.#killRing.length === 0) return false;
    const yanked = this.#killRing[this.#killIndex];
    const end = this.#offsetOf(this.#cursorAt);
    if (end < yanked.length || this.text.slice(end - yanked.length, end) !== yanked) return false;
    this.#recordErased(end - yanked.length, yanked);
    this.#splice(end - yanked.length, end, "", end - yanked.length);
    this.#killIndex = this.#killIndex === 0 ? this.#killRing.length - 1 : this.#killIndex - 1;
    return this.#yank();
  }

  #recordErased(start, text) {
    if (text) this.#undo.push({ kind: "erased", start, text });
  }

  // Characters typed in a row join the change before them, as readline's do, one at a time, up to
  // twenty a change: they are kept as one step, a run, cut in changes of twenty from its start when
  // undone, so that a paste costs one step. Other text inserted (a yank) is a change of its own
  // unless it is one character, and characters typed after it join it up to twenty.
  #recordInserted(start, text, typed) {
    const end = start + text.length;
    if (!typed) {
      const characters = Array.from(text).length;
      if (characters > 1) {
        this.#undo.push({ kind: "inserted", start, end, characters, run: false });
        return;
      }
    }
    let next = 0;
    const last = this.#undo.at(-1);
    const follows = last?.kind === "inserted" && last.end === start;
    if (follows && !last.run) {
      while (next < text.length && last.characters < CHARACTERS_A_CHANGE) {
        next += text.codePointAt(next) > 0xffff ? 2 : 1;
        last.end = start + next;
        last.characters += 1;
      }
    }
    if (next === text.length) return;
    if (follows && last.run) last.end = end;
    else this.#undo.push({ kind: "inserted", start: start + next, end, run: true });
  }

  // Where the last change of a run of typed characters starts: its characters counted from the run's
  // start, the last change holds what is left of twenty.
  #lastChangeOfRun({ start, end }) {
    const text = this.text.slice(start, end);
    const characters = Array.from(text).length;
    let back = ((characters - 1) % CHARACTERS_A_CHANGE) + 1;
    let cut = text.length;
    while (back > 0) {
      cut -= cut >= 2 && /[\udc00-\udfff]/.test(text[cut - 1]) && /[\ud800-\udbff]/.test(text[cut - 2]) ? 2 : 1;
      back -= 1;
    }
    return start + cut;
  }

  // Readline's undo: the last change taken back, a group of them (a transpose, a change of case) whole.
  #undoOnce() {
    if (this.#undo.length === 0) return false;
    let open = 0;
    do {
      const top = this.#undo.at(-1);
      if (top?.run) {
        const cut = this.#lastChangeOfRun(top);
        const end = top.end;
        if (cut === top.start) this.#undo.pop();
        else top.end = cut;
        this.#splice(cut, end, "", cut);
        continue;
      }
      const step = this.#undo.pop();
      if (!step) break;
      if (step.kind === "inserted") this.#splice(step.start, step.end, "", step.start);
      else if (step.kind === "erased") this.#splice(step.start, step.start, step.text, step.start + step.text.length);
      else if (step.kind === "groupEnd") open += 1;
      else if (open > 0) open -= 1;
    } while (open > 0);
    return true;
  }

  // Ctrl-T: the character before the cursor and the one under it change places, and the cursor goes
  // past both; at the end of the line, the last two change places.
  #transposeCharacters() {
    const line = this.#line;
    if (this.#cursorAt === 0 || line.length < 2) return;
    if (this.#cursorAt === line.length) this.#cursorAt -= 1;
    const at = this.#cursorAt;
    const first = this.#offsetOf(at - 1);
    const [before, after] = [line[at - 1], line[at]];
    this.#undo.push({ kind: "groupStart" });
    this.#recordErased(first, before);
    this.#recordInserted(first + after.length, before, false);
    this.#undo.push({ kind: "groupEnd" });
    const end = first + before.length + after.length;
    this.#splice(first, end, after + before, end);
  }

  // Alt-T: the word before the cursor (or under it) and the word after change places, as readline
  // finds them; the cursor goes to the end of the second.
  #transposeWords() {
    const secondEnd = this.#wordEndAfter(this.#cursorAt);
    const secondStart = this.#wordStartBefore(secondEnd);
    const firstStart = this.#wordStartBefore(secondStart);
    const firstEnd = this.#wordEndAfter(firstStart);
    if (firstStart === secondStart || secondStart < firstEnd) return;
    const first = this.#textOf(firstStart, firstEnd);
    const between = this.#textOf(firstEnd, secondStart);
    const second = this.#textOf(secondStart, secondEnd);
    const a = this.#offsetOf(firstStart);
    const c = a + first.length + between.length;
    const d = c + second.length;
    this.#undo.push({ kind: "groupStart" });
    this.#recordErased(c, second);
    this.#recordInserted(c, first, false);
    this.#recordErased(a, first);
    this.#recordInserted(a, second, false);
    this.#undo.push({ kind: "groupEnd" });
    this.#splice(a, d, second + between + first, d);
  }

  // Alt-U, Alt-L, Alt-C: from the cursor to the end of the next word, each code point by its own case
  // mapping where that is one code point (as utf8proc's); capitalized, a word's first letter or digit
  // is upper case and the rest lower. The cursor goes to the end of the word. A change that would
  // take the line past its cap leaves the case.
  #changeCase(action) {
    const from = this.#cursorAt;
    const until = this.#wordEndAfter(from);
    if (from === until) return;
    const mapped = (character, upper) => {
      const other = upper ? character.toUpperCase() : character.toLowerCase();
      return other.length === character.length && Array.from(other).length === 1 ? other : character;
    };
    let inWord = false;
    const old = this.#textOf(from, until);
    let changed = "";
    for (const cluster of this.#line.slice(from, until)) {
      if (!isWordCluster(cluster)) {
        inWord = false;
        changed += cluster;
        continue;
      }
      const upper = action === "upcaseWord" || (action === "capitalizeWord" && !inWord);
      inWord = true;
      changed += Array.from(cluster, (character) => mapped(character, upper)).join("");
    }
    if (this.#lineBytes - utf8Length(old) + utf8Length(changed) > LONGEST_LINE) changed = old;
    const start = this.#offsetOf(from);
    this.#undo.push({ kind: "groupStart" });
    this.#recordErased(start, old);
    this.#recordInserted(start, changed, false);
    this.#undo.push({ kind: "groupEnd" });
    this.#splice(start, start + old.length, changed, start + changed.length);
  }

  // Replaces units [start, end) of the line, which may fall inside clusters, splitting it anew, and
  // puts the cursor at the boundary at or after the place `cursorAt` of the new line.
  #splice(start, end, text, cursorAt) {
    const from = this.#indexAt(start);
    let to = end > start ? this.#indexAt(end - 1) + 1 : from;
    const fromOffset = this.#offsetOf(from);
    if (end === start && from < this.#line.length && fromOffset < start) to = from + 1;
    const whole = this.text;
    const region = whole.slice(fromOffset, start) + text + whole.slice(end, this.#offsetOf(to));
    this.#replace(from, to, region);
    this.#insertionPoint = null;
    this.#cursorAt = cursorAt === 0 ? 0 : this.#indexAt(cursorAt, { boundary: true });
  }

  // Readline's words: back over what is not a word up to a word, then over the word.
  #wordStartBefore(index) {
    let seenWord = false;
    while (index > 0) {
      if (isWordCluster(this.#line[index - 1])) seenWord = true;
      else if (seenWord) break;
      index -= 1;
    }
    return index;
  }

  #wordEndAfter(index) {
    while (index < this.#line.length && !isWordCluster(this.#line[index])) index += 1;
    while (index < this.#line.length && isWordCluster(this.#line[index])) index += 1;
    return index;
  }

  // --- The line -----------------------------------------------------------------------------------------

  // Typed characters (well-formed UTF-8) at the cursor, or where the last ones went when they joined
  // the character after them (see #replace). Those that would take the line past LONGEST_LINE bytes
  // are dropped, each as a key of its own would be: after one too long for what room is left, a
  // shorter one may still fit.
  #insert(bytes, { typed = true } = {}) {
    let room = LONGEST_LINE - this.#lineBytes;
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
    if (this.#search) {
      this.#addToSearch(text);
      return;
    }
    const point = this.#insertionPoint;
    if (point === null) {
      this.#recordInserted(this.#offsetOf(this.#cursorAt), text, typed);
      this.#replace(this.#cursorAt, this.#cursorAt, text);
    } else {
      const joined = this.#line[this.#cursorAt - 1];
      this.#recordInserted(this.#offsetOf(this.#cursorAt - 1) + point, text, typed);
      this.#replace(this.#cursorAt - 1, this.#cursorAt, joined.slice(0, point) + text + joined.slice(point), point + text.length);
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
    const line = this.#line;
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
    const removed = line.slice(from, to).join("");
    this.#lineBytes += utf8Length(text) - utf8Length(removed);
    this.#lineUnits += text.length - removed.length;
    // A key's few clusters in place (typing at the end costs no copy of the line), a paste's many
    // by a copy (as arguments, they could pass the engine's limit).
    if (clusters.length <= 1024) line.splice(left, right - left, ...clusters);
    else this.#line = line.slice(0, left).concat(clusters, line.slice(right));
    const place = before.length + endAt;
    let after = 0;
    let offset = 0;
    while (after < clusters.length && offset < place) offset += clusters[after++].length;
    this.#cursorAt = left + after;
    this.#insertionPoint = offset > place ? place - (offset - clusters[after - 1].length) : null;
    this.#changedFrom = Math.min(this.#changedFrom, left);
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
  // and so are the edits made to them, each with its undo, until a line is handed over.
  #browse(step) {
    const position = (this.#browsing?.position ?? this.#history.length) + step;
    if (position < 0 || position > this.#history.length) return;
    this.#browseTo(position);
  }

  #browseTo(position) {
    this.#browsing ??= { position: this.#history.length, edits: new Map() };
    this.#browsing.edits.set(this.#browsing.position, { text: this.text, undo: this.#undo });
    this.#browsing.position = position;
    const edited = this.#browsing.edits.get(position);
    this.#undo = edited?.undo ?? [];
    this.#replace(0, this.#line.length, edited?.text ?? this.#history[position]);
  }

  // A line sent twice in a row is kept once; empty lines and lines handed over without a line end
  // are not kept.
  #handOver(ending, endsInput) {
    const clusters = this.#line;
    const text = this.text;
    if (ending && text && text !== this.#history.at(-1)) {
      if (this.#history.length === REMEMBERED_LINES) this.#history.shift();
      this.#history.push(text);
    }
    const handedOver = { text: encoder.encode(text), ending, endsInput, clusters, changedFrom: this.#changedFrom };
    this.#browsing = null;
    this.#insertionPoint = null;
    this.#undo = [];
    this.#line = [];
    this.#cursorAt = 0;
    this.#lineBytes = 0;
    this.#lineUnits = 0;
    this.#changedFrom = Infinity;
    return handedOver;
  }
}
