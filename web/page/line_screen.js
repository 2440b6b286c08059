// The screen part of the page's line mode: from the line (its clusters and cursor, web/page/
// line_edit.js) and the terminal's width, the text that shows exactly the line on the terminal,
// however it wraps. It writes nothing itself: web/page/line_mode.js writes what it returns, and
// tells it what it needs to know of the terminal as plain values (its size, where the line starts,
// the last character of a full row).
//
// It knows where each of the line's characters stands (web/page/line_text.js counts the cells as
// the terminal does) and redraws from the first one that changed. It writes:
//   CR, CSI n A / B / C         to the row's start, up, down, right: to a place on the line
//   CSI n X, CSI K, CSI J       erase: the cells a shorter line left, or the whole line
//
// Places are { row, x }: rows counted from the line's first, x from the screen's left edge, and
// x === columns for a row filled to its end, where the terminal waits to wrap until the next
// character comes (the pending wrap). rowBefore[i] and xBefore[i] are the place before cluster i is
// printed (#before(i)), shown[i] what is printed for it; top is the screen row of the line's first
// row (negative once it has scrolled off the top), cursor the terminal's cursor, drawnEnd the end of
// what is on the screen.

import { ERASE_TO_ROW_END, ERASE_TO_SCREEN_END, ROW_START, cursorDown, cursorForward, cursorUp, eraseCells } from "./ansi.js";
import { cellsAdvance, clustersOf, firstCellWidth, lastCellOf, shownAs } from "./line_text.js";

const isBefore = (a, b) => a.row < b.row || (a.row === b.row && a.x < b.x);

// The line as a terminal echoes it where nothing is known of the screen: each character as the
// screen shows it, but a tab, which the terminal expands where it lands.
export function echoOf(clusters, columns, unicode) {
  return clusters.map((cluster) => (cluster === "\t" ? cluster : shownAs(cluster, 0, columns, unicode))).join("");
}

export class LineScreen {
  // columns, rows: the terminal's size. top: the screen row the line starts on, the terminal's
  // cursor there; x: its column, `columns` where what stands before the line fills its row (the
  // pending wrap). lastCharacter: then, that row's last character, { x, chars } (a wide one starts
  // at columns - 2).
  constructor({ columns, rows, top, x, unicode, lastCharacter = null }) {
    this.columns = columns;
    this.rows = rows;
    this.top = top;
    this.unicode = unicode;
    this.lastCharacter = lastCharacter;
    this.clusters = [];
    this.#startAt(x);
    // Nothing of the line is drawn yet.
    this.staleFrom = 0;
    this.out = "";
  }

  // What brings the screen up to date with the line (`clusters`, whose drawing is out of date from
  // `changedFrom` on: the model's takeChangedFrom()), the terminal's cursor before cluster `cursor`.
  // While the earlier lines are searched, the search's `prompt` is drawn as the line's start, and the
  // line after it: the model marks the line changed from its start whenever the prompt changes, and
  // a change after it is redrawn from before it.
  update(clusters, changedFrom, cursor, prompt = "") {
    const before = prompt ? clustersOf(prompt) : [];
    const shown = prompt ? [...before, ...clusters] : clusters;
    this.#render(shown, changedFrom, before.length + cursor);
    return this.#taken();
  }

  // What shows the whole line (`clusters`, out of date from `changedFrom` on), the cursor after it,
  // then `ending`: the line handed over ("\n" or ""). The next line starts where that leaves the
  // cursor.
  handOver(clusters, changedFrom, ending) {
    this.#render(clusters, changedFrom, clusters.length);
    this.out += ending;
    this.#startLineAfter(ending);
    return this.#taken();
  }

  // What takes the line off the screen, from its first cell on, before the program's output or a
  // resize. The screen is of no more use: the line is drawn anew, where the terminal's cursor is then.
  takeOff() {
    const { drawnEnd, columns, top } = this;
    const start = this.#before(0);
    if (drawnEnd.row > 0 || drawnEnd.x !== start.x) {
      const first = start.x < columns ? start : { row: 1, x: 0 };
      const visible = top + first.row >= 0 ? first : { row: -top, x: 0 };
      this.#moveTo(visible.row, visible.x);
      this.out += ERASE_TO_SCREEN_END;
      if (start.x === columns && top >= 0) this.#returnToPendingWrap();
    }
    return this.#taken();
  }

  #taken() {
    const out = this.out;
    this.out = "";
    return out;
  }

  #startAt(x) {
    this.cursor = { row: 0, x };
    this.rowBefore = [0];
    this.xBefore = [x];
    this.shown = [];
    this.drawnEnd = { row: 0, x };
  }

  // After a line handed over, the next starts where its ending leaves the cursor: the next row's
  // start after a line end, or on from the line's end, where a line that filled its row leaves its
  // last character as the row's.
  #startLineAfter(ending) {
    const { row, x } = this.cursor;
    const count = this.clusters.length;
    if (!ending && x === this.columns && count > 0) {
      const last = lastCellOf(this.shown[count - 1], this.unicode);
      this.lastCharacter = { x: this.columns - last.width, chars: last.chars };
    }
    const start = ending === "\n" ? { row: row + 1, x: 0 } : { row, x };
    this.top = Math.min(this.top + start.row, this.rows - 1);
    this.clusters = [];
    this.staleFrom = Infinity;
    this.#startAt(start.x);
  }

  // The terminal's cursor to a cell on the line (x < columns) that is on the screen.
  #moveTo(row, x) {
    if (this.cursor.row === row && this.cursor.x === x) return;
    const down = row - this.cursor.row;
    this.out += `${ROW_START}${down > 0 ? cursorDown(down) : down < 0 ? cursorUp(-down) : ""}${x > 0 ? cursorForward(x) : ""}`;
    this.cursor = { row, x };
  }

  #before(index) {
    return { row: this.rowBefore[index], x: this.xBefore[index] };
  }

  // Where cluster i's first cell is drawn: where the one before it ends, or at the next row's start
  // when it does not fit there.
  #cellOf(index) {
    const { shown, columns } = this;
    const place = this.#before(index);
    const width = index < shown.length ? firstCellWidth(shown[index], this.unicode) : 1;
    return place.x + width <= columns ? place : { row: place.row + 1, x: 0 };
  }

  // Brings the screen up to date with `clusters` from `changedFrom` on, and puts the cursor before
  // cluster `cursor`.
  #render(clusters, changedFrom, cursor) {
    this.clusters = clusters;
    const from = Math.min(changedFrom, this.staleFrom);
    this.staleFrom = Infinity;
    const count = clusters.length;
    if (from <= count) {
      // The clusters from the first that changed on, laid out anew; those that come out as they were
      // drawn, in the same place, are not drawn again: typing at the end of the line prints just what
      // was typed.
      const { shown, rowBefore, xBefore } = this;
      const drawn = { shown: shown.slice(from), row: rowBefore.slice(from), x: xBefore.slice(from) };
      this.#layOut(from);
      let first = from;
      while (
        first - from < drawn.shown.length &&
        first < count &&
        shown[first] === drawn.shown[first - from] &&
        rowBefore[first] === drawn.row[first - from] &&
        xBefore[first] === drawn.x[first - from]
      ) {
        first += 1;
      }
      this.#print(first, count);
      const end = this.#before(count);
      if (isBefore(end, this.drawnEnd)) this.#eraseBetween(end, this.drawnEnd);
      this.drawnEnd = end;
    }
    this.#placeCursor(cursor);
  }

  #layOut(from) {
    const { rowBefore, xBefore, shown, columns, clusters } = this;
    const place = this.#before(from);
    for (let index = from; index < clusters.length; index += 1) {
      const cluster = clusters[index];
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
    shown.length = clusters.length;
    rowBefore.length = xBefore.length = clusters.length + 1;
  }

  // Prints clusters [from, to) from where the first of them goes, or, when that is above the screen's
  // top, from the first that is on the screen.
  #print(from, to) {
    const { rowBefore, xBefore, shown, columns } = this;
    const at = this.cursor;
    const inPlace = (index) => at.row === rowBefore[index] && at.x === xBefore[index];
    let start = from;
    // A cluster that starts a row is printed from the end of the row before, so that the terminal
    // wraps it there itself (and marks the row as the line's continuation).
    while (start > 0 && !inPlace(start) && xBefore[start] === columns) start -= 1;
    while (start < to && this.top + this.#cellOf(start).row < 0) start += 1;
    if (start >= to) return;
    if (!inPlace(start)) {
      const place = xBefore[start] < columns ? this.#before(start) : this.#cellOf(start);
      this.#moveTo(place.row, place.x);
    }
    this.out += shown.slice(start, to).join("");
    const end = this.#before(to);
    this.cursor = end;
    // Rows past the screen's bottom scroll it.
    this.top = Math.min(this.top, this.rows - 1 - end.row);
  }

  // Erases the cells from `from` to `to` (the end of what a longer line drew).
  #eraseBetween(from, to) {
    if (from.x < this.columns) {
      this.#moveTo(from.row, from.x);
      this.out += to.row > from.row ? ERASE_TO_ROW_END : eraseCells(to.x - from.x);
    }
    for (let row = from.row + 1; row <= to.row; row += 1) {
      this.#moveTo(row, 0);
      this.out += ERASE_TO_ROW_END;
    }
  }

  #placeCursor(index) {
    const { rowBefore, xBefore, columns } = this;
    const count = this.clusters.length;
    if (index === count && xBefore[count] === columns) {
      // The line fills its last row: the cursor waits at its end, as after typing the last character.
      const at = this.cursor;
      if (at.row === rowBefore[count] && at.x === columns) return;
      // An empty line after a question that fills its row: the cursor waits past the question's end,
      // where the first character typed wraps to the next row as the line's continuation.
      if (count > 0) this.#print(count - 1, count);
      else if (this.top >= 0) this.#returnToPendingWrap();
      return;
    }
    let place = this.#cellOf(index);
    // A place above the screen's top cannot be reached: the nearest on the screen stands for it.
    if (this.top + place.row < 0) place = { row: -this.top, x: 0 };
    this.#moveTo(place.row, place.x);
  }

  // The line started where the row before it was full, the cursor waiting past the row's end for
  // the next character to wrap it. Nothing moves the cursor back there but printing that row's last
  // character again, which the terminal then shows as it was: whatever comes next, output or the
  // line after a resize, continues the row as it would have.
  #returnToPendingWrap() {
    const { x, chars } = this.lastCharacter ?? { x: this.columns - 1, chars: " " };
    this.#moveTo(0, x);
    this.out += chars;
    this.cursor = { row: 0, x: this.columns };
  }
}
