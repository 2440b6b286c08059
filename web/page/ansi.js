// The terminal's escape sequences, for the page's JavaScript and the node launcher: every sequence
// they write, read in the program's output or take from the keyboard is named here, and no other
// file spells one out. console/ansi.h names the program's own, the same way.
//
// Written, to the page's terminal and to the terminal the launcher runs in:
//   CR                    to the start of the cursor's row
//   ESC [ n A / B / C     CUU, CUD, CUF: the cursor n rows up, n rows down, n columns right
//   ESC [ row ; column H  CUP: the cursor to a cell, counted from 1 (after a resize)
//   ESC [ n X             ECH: erase n cells from the cursor on, in the current background
//   ESC [ K               EL: erase from the cursor to the end of its row, likewise
//   ESC [ J               ED: erase from the cursor to the end of the screen, likewise
//   ESC [ n M             DL: delete n rows from the cursor's down, the rest moving up and the
//                         rows coming in at the bottom in the current background (Ctrl-L)
//   ESC 7 / ESC 8         DECSC, DECRC: keep the cursor's place and colours, and go back to them
//   ESC [ ? 2026 h / l    synchronized output on / off: the terminal shows a long echo (a paste) once
//                         it is whole, as it shows the program's frames
//   ESC [ 0 m             SGR reset: the terminal's own colours again, after a signal or a failure
//   ESC c                 RIS: a fresh terminal, for the program's next run on the page
// Read in the program's output, for the screen reader's transcript (see outputPieces):
//   ESC [ ? 2026 h / l    a frame of the intro starts / ends
//   ESC [ 2 J             the screen is cleared
//   any other CSI, or ESC and one character: no text of the dialogue (its colours, its cursor)
// Read from the keyboard (web/page/keys.js says where a key ends, web/page/line_edit.js what the
// editing keys do):
//   ESC [ ... final       CSI: an arrow, Home, Delete, F5 ...
//   ESC O x               SS3: F1 to F4, the arrows in the keypad's mode
//   ESC x                 Alt with a key
// Nothing else is needed: on the page, xterm.js's buffer says where the cursor stands and what each
// cell holds, so the line mode asks the terminal nothing, and it leaves the screen's colours and
// modes as the program set them. The reset and RIS come only once the program has ended.

export const ESC = "\x1b";
export const CSI = `${ESC}[`;
export const SS3 = `${ESC}O`;

export const ROW_START = "\r";
export const ERASE_TO_ROW_END = `${CSI}K`;
export const ERASE_TO_SCREEN_END = `${CSI}J`;
export const ERASE_SCREEN = `${CSI}2J`;
export const SYNCHRONIZED_START = `${CSI}?2026h`;
export const SYNCHRONIZED_END = `${CSI}?2026l`;
export const SGR_RESET = `${CSI}0m`;
export const RESET_TERMINAL = `${ESC}c`;
export const SAVE_CURSOR = `${ESC}7`;
export const RESTORE_CURSOR = `${ESC}8`;

export const cursorUp = (rows) => `${CSI}${rows}A`;
export const cursorDown = (rows) => `${CSI}${rows}B`;
export const cursorForward = (columns) => `${CSI}${columns}C`;
// Both counted from 0, as the screen's buffer counts them.
export const cursorTo = (row, column) => `${CSI}${row + 1};${column + 1}H`;
export const eraseCells = (cells) => `${CSI}${cells}X`;
export const deleteRows = (rows) => `${CSI}${rows}M`;

// ECMA-48's grammar of a CSI sequence: parameter bytes 30-3F, intermediate bytes 20-2F, a final
// byte 40-7E. An ESC that starts no whole sequence (ESC [ and then a byte outside the grammar)
// is dropped, and what follows it is text.
const PIECE = /\x1b\[[0-?]*[ -/]*[@-~]|\x1b[^[]|[^\x1b]+/g;
const CUT_SHORT = /\x1b(\[[0-?]*[ -/]*)?$/;

// The program's output (decoded text) as a terminal reads it: escape sequences whole, and the text
// between them, in order. A sequence cut short by the end of `text` is left out, as `cutShort`: the
// rest of it comes with the next write, which it is to go before.
export function outputPieces(text) {
  const cut = CUT_SHORT.exec(text);
  const whole = cut ? text.slice(0, cut.index) : text;
  return { pieces: Array.from(whole.matchAll(PIECE), ([piece]) => piece), cutShort: cut ? cut[0] : "" };
}

export const isEscapeSequence = (piece) => piece.startsWith(ESC);
