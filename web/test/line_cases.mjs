// Reads the shared table of line-editing cases, tests/cases/line_editing.txt (its header says the
// format), for the page's edit model: web/test/line_edit.test.mjs checks every row, and
// web/test/line_edit_differential.mjs draws keys from the table's names.

import { CURSOR, END, decodeField, readCaseFile } from "./case_file.mjs";

export { END };

const encoder = new TextEncoder();
const SETTINGS = new Set(["erase", "kill", "werase", "eof", "lnext"]);

// The table: its named keys (name to bytes, in the table's order) and its rows, each with its keys
// (bytes), the keys setting in force ({} for the defaults), what is read (bytes and END), the
// line left (bytes) with its cursor as a byte offset, and what a search shows before it (bytes).
export function readCases() {
  const { keyNames, lines } = readCaseFile("line_editing.txt");
  const rows = [];
  let settings = {};
  for (const { where, text, fields } of lines) {
    if (fields.length === 1 && (text === "keys" || text.startsWith("keys "))) {
      settings = {};
      for (const setting of text.split(" ").slice(1)) {
        const [name, value] = setting.split("=");
        const bytes = decodeField(value ?? "", keyNames);
        if (!SETTINGS.has(name) || bytes.length !== 1) throw new Error(`${where}: a bad setting ${setting}`);
        settings[name] = bytes[0];
      }
      continue;
    }
    if (fields.length !== 3 && fields.length !== 4) throw new Error(`${where}: ${fields.length} fields, not 3 or 4`);
    const [keys, read, line, search = ""] = fields;
    const lineItems = decodeField(line, keyNames, { cursor: true });
    const cursor = lineItems.indexOf(CURSOR);
    if (cursor < 0 || lineItems.lastIndexOf(CURSOR) !== cursor) {
      throw new Error(`${where}: the line needs one #`);
    }
    rows.push({
      where,
      text,
      settings,
      keys: Uint8Array.from(decodeField(keys, keyNames)),
      reads: decodeField(read, keyNames, { end: true }),
      line: Uint8Array.from(lineItems.filter((item) => item !== CURSOR)),
      cursor,
      searchPrompt: Uint8Array.from(decodeField(search, keyNames)),
    });
  }
  return { keyNames, rows };
}

// Bytes and END as the table writes them, for messages: printable ASCII as it is, other bytes as \xHH.
export function shown(items) {
  return items
    .map((item) => {
      if (item === END) return "<end>";
      if (item === CURSOR) return "#";
      if (item === 0x5c || item === 0x23 || item === 0x3c) return `\\${String.fromCharCode(item)}`;
      if (item >= 0x20 && item < 0x7f) return String.fromCharCode(item);
      return `\\x${item.toString(16).padStart(2, "0")}`;
    })
    .join("");
}

// Types `keys` into a fresh edit model with the keys setting `settings`: in one piece, or (`apart`)
// a byte at a time, as keys come apart on a slow link, a key cut short left for the bytes after it.
// Gives what was read (bytes and END, as the table's read field), the line (UTF-8), the cursor
// (a byte offset into the line) and what a search shows before the line (UTF-8).
export function replay(LineEdit, keys, settings = {}, { apart = false } = {}) {
  const edit = new LineEdit({ keys: settings });
  const reads = [];
  const take = (bytes, complete) => {
    let start = 0;
    while (start < bytes.length) {
      const { end, handedOver } = edit.type(bytes, start, { complete });
      if (handedOver) {
        reads.push(...handedOver.text, ...encoder.encode(handedOver.ending));
        if (handedOver.endsInput) reads.push(END);
      } else if (end === start) {
        break;
      }
      start = end;
    }
    return bytes.subarray(start);
  };
  if (apart) {
    let waiting = new Uint8Array(0);
    for (const byte of keys) waiting = take(Uint8Array.of(...waiting, byte), false);
    take(waiting, true);
  } else {
    const left = take(keys, true);
    if (left.length > 0) throw new Error(`type() took none of ${shown([...left])}`);
  }
  return {
    reads,
    line: encoder.encode(edit.text),
    cursor: encoder.encode(edit.clusters.slice(0, edit.cursor).join("")).length,
    searchPrompt: encoder.encode(edit.searchPrompt),
  };
}
