// The typed line as a person sees it and as the terminal draws it: characters as grapheme clusters
// (Intl.Segmenter), and the cells each takes on the screen, counted as xterm.js counts them.
//
// The cells come from the Unicode tables the terminal itself uses (@xterm/addon-unicode11, given as
// its version provider): for each code point, charProperties(codePoint, preceding) gives its width
// in bits 1-2 and, in bit 0, whether it joins the cell before it (a combining mark, a joiner).
// cellsAdvance() follows the placing of xterm.js's own printing: a character that would overflow the
// row goes whole to the next one, leaving a wide character's gap; a row filled to its last column
// leaves the cursor there until the next character wraps it (the "pending wrap").

// Made at its first use: making one loads the browser's tables of text boundaries, some 30 to 40 ms
// that the page's opening need not wait for (main.js makes it once the first question is drawn).
let graphemes = null;
export const graphemeSegmenter = () => (graphemes ??= new Intl.Segmenter(undefined, { granularity: "grapheme" }));
// V8's segmenter takes time that grows with the square of the text's length (a 64 KiB paste: over a
// second), so long text is split in windows of this many UTF-16 units.
const WINDOW = 256;

const NOT_PRINTABLE_ASCII = /[^\x20-\x7e]/g;
const isHighSurrogate = (unit) => unit >= 0xd800 && unit <= 0xdbff;

// The grapheme clusters of `text`, as Intl.Segmenter splits it. Each step starts on a boundary: a
// run of printable ASCII is one cluster a character, but for its last (a combining mark may follow);
// anything else goes to the segmenter a window at a time, whose last cluster is left for the next
// window, as what follows the window may belong to it. The boundaries before it are the segmenter's
// own: each depends only on what precedes it from a boundary on, and on the character after it.
export function clustersOf(text) {
  const clusters = [];
  let start = 0;
  let window = WINDOW;
  while (start < text.length) {
    NOT_PRINTABLE_ASCII.lastIndex = start;
    const runEnd = NOT_PRINTABLE_ASCII.exec(text)?.index ?? text.length;
    if (runEnd - start > 1) {
      const characters = text.slice(start, runEnd - 1).split("");
      for (let piece = 0; piece < characters.length; piece += 8192) clusters.push(...characters.slice(piece, piece + 8192));
      start = runEnd - 1;
      continue;
    }
    let end = Math.min(start + window, text.length);
    if (end < text.length && isHighSurrogate(text.charCodeAt(end - 1))) end -= 1;
    const found = Array.from(graphemeSegmenter().segment(text.slice(start, end)), ({ segment }) => segment);
    if (end < text.length) {
      if (found.length < 2) {
        // One cluster longer than the window (a letter under a heap of marks).
        window *= 2;
        continue;
      }
      found.pop();
    }
    for (const cluster of found) {
      clusters.push(cluster);
      start += cluster.length;
    }
    window = WINDOW;
  }
  return clusters;
}

// A tab moves the cursor to the next multiple of this column, as terminals set their tab stops.
export const TAB_STOP = 8;

// What the screen shows for a cluster whose first cell starts at column `x` of a row `columns` wide
// (x === columns: the row is full and the cluster starts the next one). Control characters are shown
// in caret notation as a terminal's echo shows them (^C, ^[, ^? for DEL) and C1 controls as cat -v
// does (M-^[ for U+009B), never raw: the terminal would obey them. A tab is spaces up to the next
// tab stop, within the row. A cluster that starts with a character of no width of its own (a
// combining mark alone, a zero-width space) is shown on a space, so that it takes a cell of its own
// instead of joining the one before it.
export function shownAs(cluster, x, columns, unicode) {
  const code = cluster.codePointAt(0);
  if (cluster === "\t") {
    const column = x >= columns ? 0 : x;
    return " ".repeat(Math.min(TAB_STOP - (column % TAB_STOP), columns - column));
  }
  if (code < 0x20 || code === 0x7f) return `^${String.fromCharCode(code ^ 0x40)}`;
  if (code >= 0x80 && code < 0xa0) return `M-^${String.fromCharCode((code - 0x80) ^ 0x40)}`;
  if (unicode.wcwidth(code) === 0) return ` ${cluster}`;
  return cluster;
}

// The width of the first cell of what shownAs gives.
export function firstCellWidth(shown, unicode) {
  return Math.max((unicode.charProperties(shown.codePointAt(0), 0) >> 1) & 3, 1);
}

// Moves `place` ({ row, x }) past `shown` printed from there, as xterm.js places it. After a row's
// last column, x is `columns` (the pending wrap).
export function cellsAdvance(place, shown, columns, unicode) {
  let preceding = 0;
  for (const character of shown) {
    const properties = unicode.charProperties(character.codePointAt(0), preceding);
    const width = (properties >> 1) & 3;
    const joins = (properties & 1) !== 0;
    const joinedWidth = joins ? (preceding >> 1) & 3 : 0;
    preceding = properties;
    if (place.x + width - joinedWidth > columns) {
      place.row += 1;
      place.x = joinedWidth;
    }
    place.x += joins && place.x > 0 ? width - joinedWidth : Math.max(width, 1);
  }
}

// The last cell of `shown` as xterm.js fills it: what it holds (a character and what joins it) and
// its width.
export function lastCellOf(shown, unicode) {
  let preceding = 0;
  let start = 0;
  let width = 1;
  let index = 0;
  for (const character of shown) {
    const properties = unicode.charProperties(character.codePointAt(0), preceding);
    if ((properties & 1) === 0 || index === 0) start = index;
    width = Math.max((properties >> 1) & 3, 1);
    preceding = properties;
    index += character.length;
  }
  return { chars: shown.slice(start), width };
}

// Letters and digits make a word, as readline's words; a cluster counts by the character it is built
// on.
export const isWordCluster = (cluster) => /^[\p{L}\p{N}]/u.test(cluster);

// Where Ctrl-W stops: a cluster that starts with a space or a tab.
export const isSpaceCluster = (cluster) => cluster[0] === " " || cluster[0] === "\t";

// The version provider of the Unicode tables an add-on registers.
export function unicodeProviderOf(addon, version) {
  const providers = [];
  addon.activate({ unicode: { register: (provider) => providers.push(provider), activeVersion: "" } });
  return providers.find((provider) => provider.version === version);
}

// The cells the page's terminal counts with, registered with it and counted with by the line mode:
// xterm.js's Unicode 11 widths, but an emoji sequence that a browser draws as one picture takes one
// cell two columns wide: a flag (two regional indicators), a person with a skin tone (a modifier), a
// family (pictures joined by ZWJ), a character asked for as an emoji (VS16: ❤️, the keycaps 1️⃣).
// Unicode 11 alone gives each picture of a sequence cells of its own, and the browser then draws the
// one picture over fewer cells than the terminal counts, shifting the rest of the row.
const AFTER_OTHER = 0;
const AFTER_PICTURE = 1;
const AFTER_PICTURE_JOINER = 2;
const AFTER_ONE_REGIONAL_INDICATOR = 3;
const ZERO_WIDTH_JOINER = 0x200d;
const EMOJI_PRESENTATION = 0xfe0f;
// (No picture comes before ©, U+00A9: the test is skipped for ASCII, which xterm.js asks about most.)
const isPicture = (code) => code >= 0xa9 && /\p{Extended_Pictographic}/u.test(String.fromCodePoint(code));
const isSkinTone = (code) => code >= 0x1f3fb && code <= 0x1f3ff;
const isRegionalIndicator = (code) => code >= 0x1f1e6 && code <= 0x1f1ff;
// As xterm.js packs a character's properties: what the provider remembers, the width, and whether
// it joins the cell before it.
const properties = (state, width, joins) => (state << 3) | (width << 1) | (joins ? 1 : 0);

export function emojiSequencesIn(unicode11) {
  return {
    version: "11-emoji-sequences",
    wcwidth: (code) => unicode11.wcwidth(code),
    charProperties(code, preceding) {
      const state = preceding >> 3;
      const cellWidth = (preceding >> 1) & 3;
      if (cellWidth > 0) {
        if (state === AFTER_PICTURE && code === ZERO_WIDTH_JOINER) return properties(AFTER_PICTURE_JOINER, cellWidth, true);
        if (state === AFTER_PICTURE_JOINER && isPicture(code)) return properties(AFTER_PICTURE, 2, true);
        if (state === AFTER_PICTURE && isSkinTone(code)) return properties(AFTER_PICTURE, 2, true);
        if (code === EMOJI_PRESENTATION) return properties(AFTER_PICTURE, 2, true);
        if (state === AFTER_ONE_REGIONAL_INDICATOR && isRegionalIndicator(code)) return properties(AFTER_OTHER, 2, true);
      }
      const plain = unicode11.charProperties(code, preceding);
      // A mark joined to a picture leaves it a picture (a tag sequence goes on).
      if (plain & 1) return properties(state === AFTER_PICTURE ? AFTER_PICTURE : AFTER_OTHER, (plain >> 1) & 3, true);
      const next = isPicture(code) ? AFTER_PICTURE : isRegionalIndicator(code) ? AFTER_ONE_REGIONAL_INDICATOR : AFTER_OTHER;
      return properties(next, (plain >> 1) & 3, false);
    },
  };
}
