// The two line editors side by side: random sequences of keys typed into the page's edit model
// (web/page/line_edit.js) and into the terminal's (console/line_edit.cpp, through its small program
// line_edit_replay), and any difference in what is read, the line or the cursor reported with the
// smallest sequence found that still shows it (keys dropped while the difference stays).
//
//   node web/test/line_edit_differential.mjs --program PATH [--seed N] [--count N | --quick]
//   node web/test/line_edit_differential.mjs --self [--seed N] [--count N | --quick]
//
// --count: sequences to try, 100,000 unless given (--quick: 3,000); --seed: where the random keys
// start, printed so that a run can be repeated (the time unless given). --self compares the page's
// model with itself, the keys given one at a time against all in one piece (as a paste comes).
// Ends with "N passed, N failed", and exits 1 on a difference.
//
// The replay program reads a line per sequence and writes a line per sequence, in order:
//   in:   <keys setting> TAB <the keys' bytes in hex>
//         the setting is "-" for the defaults, or "erase=08,kill=15,werase=17,eof=04,lnext=16"
//         (any of them, in hex, 00 for none; the others keep their defaults)
//   out:  <reads> TAB <the line's UTF-8 in hex> TAB <the cursor, a byte offset into the line> TAB
//         <what a search of the earlier lines shows before the line, in hex: empty when none>
//         reads: "-" when nothing was read, else space-separated L<hex> (a line handed over by
//         Enter, without its line end), D<hex> (handed over without one) and E (the end of the input)

import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { keyAt } from "../page/keys.js";
import { LONGEST_LINE, LineEdit } from "../page/line_edit.js";
import { readCases } from "./line_cases.mjs";

const encoder = new TextEncoder();
const hex = (bytes) => Buffer.from(bytes).toString("hex");

// --- Arguments -------------------------------------------------------------------------------------

function parseArguments(argv) {
  const options = { seed: Date.now() % 2 ** 32, count: 100_000, program: null, self: false };
  for (let index = 0; index < argv.length; index += 1) {
    const argument = argv[index];
    const value = () => {
      if (index + 1 >= argv.length) throw new Error(`${argument} needs a value`);
      return argv[++index];
    };
    if (argument === "--seed") options.seed = Number(value()) >>> 0;
    else if (argument === "--count") options.count = Number(value());
    else if (argument === "--quick") options.count = 3_000;
    else if (argument === "--self") options.self = true;
    else if (argument === "--program") options.program = value();
    else throw new Error(`unknown argument ${argument}`);
  }
  if (options.self === (options.program !== null)) throw new Error("give either --program PATH or --self");
  if (!Number.isInteger(options.count) || options.count < 1) throw new Error("--count wants a whole number above 0");
  return options;
}

// --- Random keys ------------------------------------------------------------------------------------

// mulberry32: small, and the same sequences for the same seed on every machine.
function randomSource(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
  };
  const below = (count) => Math.floor(next() * count);
  return { next, below, pick: (list) => list[below(list.length)], chance: (p) => next() < p };
}

const bytes = (...parts) => Uint8Array.from(parts.flatMap((part) => (typeof part === "number" ? [part] : [...encoder.encode(part)])));

// No virama before a consonant (क्ष): Unicode 15.1 made such a conjunct one character (GB9c), which
// node's ICU knows and the terminal's utf8proc (Unicode 15.0) does not. Both split a letter with its
// vowel sign (कि) as one.
const COMBINED = ["e\u0301", "a\u0308\u0323", "\u0301", "n\u0303", "Zoe\u0301", "\u0915\u093f", "\u1100\u1161\u11a8"];
const CJK = ["日", "本", "語", "한", "국", "中文", "ｶ"];
const EMOJI = ["😀", "👩\u200d👩\u200d👧", "👍🏽", "👍", "🏽", "🇫🇷", "🇫", "🇷", "🇩🇪", "\u200d", "❤\ufe0f", "1\ufe0f\u20e3", "🏳\ufe0f\u200d🌈"];
const DROPPED_SEQUENCES = [
  bytes("\x1bOP"),
  bytes("\x1b[15~"),
  bytes("\x1bx"),
  bytes("\x1b[1;2A"),
  bytes("\x1b"),
  bytes("\x1b\x1b"),
  bytes("\x1b[1;2;3;4;5;6;7~"),
  bytes(0x1b, "é"),
  bytes("\x1b[", 0x01),
];
const MALFORMED = [
  bytes(0x80),
  bytes(0xbf),
  bytes(0xc0, 0xaf),
  bytes(0xc3),
  bytes(0xe6, 0x97),
  bytes(0xe0, 0x80, 0x80),
  bytes(0xed, 0xa0, 0x80),
  bytes(0xf0, 0x80, 0x80, 0x80),
  bytes(0xf4, 0x90, 0x80, 0x80),
  bytes(0xf8),
  bytes(0xff),
  bytes(0xc2, 0x9b),
];
// readline's keys that act on what came before: kills, yanks, undo, transposes, case, history and
// its searches (Ctrl-R, Ctrl-S, Ctrl-G), drawn often enough to meet each other.
const READLINE_KEYS = ["\x0b", "\x15", "\x17", "\x1b\x7f", "\x1bd", "\x19", "\x1by", "\x1f", "\x18\x15", "\x1br", "\x14", "\x1bt", "\x1bu", "\x1bl", "\x1bc", "\x1b<", "\x1b>", "\x12", "\x13", "\x12", "\x07"].map((key) => bytes(key));
// A bracketed paste's markers, drawn apart so that a paste holds any of the keys above.
const PASTE_MARKERS = [bytes("\x1b[200~"), bytes("\x1b[201~")];
const USER_KEYS = ["erase", "kill", "werase", "eof", "lnext"];
// Bytes a user may set a key to: control keys, none of Enter's or Escape's.
const SETTABLE = [0x01, 0x02, 0x04, 0x05, 0x08, 0x0b, 0x0e, 0x0f, 0x10, 0x12, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x7f];

function generator(random, namedKeys) {
  const printable = () => {
    const length = 1 + random.below(random.chance(0.2) ? 12 : 3);
    return bytes(Array.from({ length }, () => String.fromCharCode(0x20 + random.below(95))).join(""));
  };
  const control = () => bytes(random.chance(0.1) ? 0x7f : random.below(0x20));
  // A paste past the cap, mostly text of every width, cut wherever the cap falls.
  const bigPaste = () => {
    const pieces = ["x", "é", "日", "😀", "e\u0301", "👩\u200d👩\u200d👧", "🇫🇷", " "];
    const weighted = random.pick([["x"], pieces, ["é", "x"], ["😀"]]);
    let text = "";
    while (text.length < LONGEST_LINE - 50 + random.below(200)) text += random.pick(weighted).repeat(1 + random.below(64));
    return bytes(text);
  };
  const kinds = [
    [30, printable],
    [6, () => bytes(random.pick(COMBINED))],
    [5, () => bytes(random.pick(CJK))],
    [7, () => bytes(random.pick(EMOJI))],
    [6, control],
    [30, () => random.pick(namedKeys)],
    [12, () => random.pick(READLINE_KEYS)],
    [4, () => random.pick(DROPPED_SEQUENCES)],
    [4, () => random.pick(MALFORMED)],
    [6, () => bytes(random.pick(["\r", "\n", "\x04"]))],
    [3, () => bytes("\x16")],
    [3, () => random.pick(PASTE_MARKERS)],
  ];
  const total = kinds.reduce((sum, [weight]) => sum + weight, 0);
  const key = () => {
    let roll = random.below(total);
    for (const [weight, make] of kinds) {
      if (roll < weight) return make();
      roll -= weight;
    }
    throw new Error("unreachable");
  };
  const settings = () => {
    if (!random.chance(0.15)) return {};
    const chosen = {};
    const free = [...SETTABLE];
    for (const name of USER_KEYS) {
      if (!random.chance(0.5)) continue;
      chosen[name] = random.chance(0.1) ? 0 : free.splice(random.below(free.length), 1)[0];
    }
    return chosen;
  };
  return () => {
    const units = Array.from({ length: 1 + random.below(random.chance(0.1) ? 200 : 40) }, key);
    if (random.chance(0.0005)) units.splice(random.below(units.length + 1), 0, bigPaste());
    return { settings: settings(), units };
  };
}

// --- The two sides ----------------------------------------------------------------------------------

const settingText = (settings) => {
  const names = Object.keys(settings);
  return names.length === 0 ? "-" : names.map((name) => `${name}=${settings[name].toString(16).padStart(2, "0")}`).join(",");
};

const joined = (units) => {
  const all = new Uint8Array(units.reduce((sum, unit) => sum + unit.length, 0));
  let offset = 0;
  for (const unit of units) {
    all.set(unit, offset);
    offset += unit.length;
  }
  return all;
};

// What the page's model makes of the keys, as the replay program writes it. `keyByKey`: each key
// given alone (as the keys cut the whole), rather than all in one piece.
const startsWith = (bytes, start, marker) => marker.every((byte, offset) => bytes[start + offset] === byte);

// The index after the first `marker` from `start` on, or the end of the bytes.
function pieceEnd(bytes, start, marker) {
  for (let index = start; index < bytes.length; index += 1) if (startsWith(bytes, index, marker)) return index + marker.length;
  return bytes.length;
}

function modelOutcome({ settings, units }, { keyByKey = false } = {}) {
  const keys = joined(units);
  const edit = new LineEdit({ keys: settings });
  const reads = [];
  // A terminal sends a paste whole, markers and all, however its keys are typed: key by key, its
  // bytes up to its end marker are one piece, so that no ESC in it is cut off from the marker after
  // it and taken for the key it would be outside a paste.
  let pasteEnd = 0;
  for (let start = 0; start < keys.length; ) {
    let end = keyByKey ? start + keyAt(keys, start).length : keys.length;
    if (keyByKey && start >= pasteEnd && startsWith(keys, start, PASTE_MARKERS[0])) pasteEnd = pieceEnd(keys, end, PASTE_MARKERS[1]);
    if (start < pasteEnd) end = pasteEnd;
    const result = edit.type(keys.subarray(0, end), start);
    const { handedOver } = result;
    if (handedOver) reads.push(handedOver.endsInput ? "E" : `${handedOver.ending ? "L" : "D"}${hex(handedOver.text)}`);
    if (result.end === start) throw new Error(`the model took no key at ${start} of ${hex(keys)}`);
    start = result.end;
  }
  const cursor = encoder.encode(edit.clusters.slice(0, edit.cursor).join("")).length;
  const search = hex(encoder.encode(edit.searchPrompt));
  return `${reads.length > 0 ? reads.join(" ") : "-"}\t${hex(encoder.encode(edit.text))}\t${cursor}\t${search}`;
}

// The replay program's outcomes for a batch of sequences, in order.
function programOutcomes(program, sequences) {
  const input = sequences.map(({ settings, units }) => `${settingText(settings)}\t${hex(joined(units))}\n`).join("");
  const run = spawnSync(program, [], { input, maxBuffer: 1 << 30, encoding: "utf8" });
  if (run.error) throw run.error;
  if (run.status !== 0) throw new Error(`${program} ended with status ${run.status}: ${run.stderr.trim()}`);
  const lines = run.stdout.split("\n");
  if (lines.at(-1) === "") lines.pop();
  if (lines.length !== sequences.length) throw new Error(`${program} wrote ${lines.length} lines for ${sequences.length} sequences`);
  return lines;
}

// For each sequence, the two sides' outcomes where they differ, else null.
function differences(sequences, options) {
  const expected = sequences.map((sequence) => modelOutcome(sequence));
  const actual = options.self ? sequences.map((sequence) => modelOutcome(sequence, { keyByKey: true })) : programOutcomes(options.program, sequences);
  return expected.map((outcome, index) => (outcome === actual[index] ? null : { page: outcome, other: actual[index] }));
}

// --- Shrinking ----------------------------------------------------------------------------------------

// Candidates are tried in batches, each batch one run of the replay program; the first that still
// differs is kept.
function firstDiffering(candidates, options) {
  for (let start = 0; start < candidates.length; start += 256) {
    const batch = candidates.slice(start, start + 256);
    const found = differences(batch, options).findIndex((difference) => difference !== null);
    if (found >= 0) return batch[found];
  }
  return null;
}

// Drops keys, halves of them first, then ever fewer at a time, while the sequence still differs;
// then the user's keys setting, and parts of a long key (a paste).
function shrink(sequence, options) {
  let current = sequence;
  for (let size = Math.ceil(current.units.length / 2); size >= 1; ) {
    const candidates = [];
    for (let start = 0; start < current.units.length; start += size) {
      candidates.push({ ...current, units: current.units.toSpliced(start, size) });
    }
    const found = firstDiffering(candidates, options);
    if (found) {
      current = found;
      size = Math.min(size, Math.ceil(current.units.length / 2));
    } else {
      size = Math.floor(size / 2);
    }
  }
  if (Object.keys(current.settings).length > 0) current = firstDiffering([{ ...current, settings: {} }], options) ?? current;
  for (let index = 0; index < current.units.length; index += 1) {
    // A long key is text: cut whole characters out of it, from halves to a 16th.
    const characters = Array.from(new TextDecoder().decode(current.units[index]));
    if (characters.length < 8 || hex(encoder.encode(characters.join(""))) !== hex(current.units[index])) continue;
    let remaining = characters;
    for (let size = Math.ceil(remaining.length / 2); size >= Math.max(1, remaining.length / 16); ) {
      const candidates = [];
      for (let start = 0; start < remaining.length; start += size) {
        const shorter = remaining.toSpliced(start, size);
        candidates.push({ ...current, units: current.units.toSpliced(index, 1, encoder.encode(shorter.join(""))), characters: shorter });
      }
      const found = firstDiffering(candidates, options);
      if (found) {
        remaining = found.characters;
        current = { settings: found.settings, units: found.units };
      } else {
        size = Math.floor(size / 2);
      }
    }
  }
  return current;
}

// A sequence as its keys, one per line, printable ones as text, and the replay program's input line
// (in a file when it is long).
function describe(sequence, seed) {
  const { settings, units } = sequence;
  const shown = units.map((unit) => {
    const text = new TextDecoder().decode(unit);
    const printable = /^[^\p{C}]*$/u.test(text) && hex(encoder.encode(text)) === hex(unit);
    if (unit.length > 64) return `  ${printable ? JSON.stringify(`${text.slice(0, 24)}...${text.slice(-12)}`) : `${hex(unit.subarray(0, 24))}...`} (${unit.length} bytes)`;
    return `  ${printable ? JSON.stringify(text) : hex(unit)}`;
  });
  let input = `${settingText(settings)}\t${hex(joined(units))}`;
  if (input.length > 400) {
    const file = join(tmpdir(), `line_edit_differential-${seed}.txt`);
    writeFileSync(file, `${input}\n`);
    input = `in ${file}`;
  }
  return [`keys setting ${settingText(settings)}; keys:`, ...shown, `the replay program's input: ${input}`].join("\n");
}

// Two outcomes, where they differ: the fields that differ, and for a long one where it first does.
function contrast(page, other) {
  const pageFields = page.split("\t");
  const otherFields = other.split("\t");
  const lines = [];
  ["reads", "line (hex)", "cursor", "search prompt (hex)"].forEach((name, index) => {
    const [a = "", b = ""] = [pageFields[index], otherFields[index]];
    if (a === b) return;
    let from = 0;
    while (from < a.length && a[from] === b[from]) from += 1;
    const cut = (text) => {
      if (text.length <= 160) return text;
      const start = Math.max(0, from - 40);
      return `${start > 0 ? `(${start} chars) ` : ""}${text.slice(start, from + 80)}... (${text.length} chars)`;
    };
    lines.push(`${name}, the page's model: ${cut(a)}`);
    lines.push(`${name}, the other:        ${cut(b)}`);
  });
  return lines.join("\n");
}

// --- The run ------------------------------------------------------------------------------------------

function main() {
  const options = parseArguments(process.argv.slice(2));
  const namedKeys = [...readCases().keyNames.values()].map((key) => Uint8Array.from(key));
  const random = randomSource(options.seed);
  const next = generator(random, namedKeys);
  const against = options.self ? "the page's model, key by key" : options.program;
  console.log(`seed ${options.seed}: ${options.count} sequences, the page's model against ${against}`);
  const BATCH = 5_000;
  let passed = 0;
  for (let done = 0; done < options.count; done += BATCH) {
    const sequences = Array.from({ length: Math.min(BATCH, options.count - done) }, next);
    const found = differences(sequences, options);
    const first = found.findIndex((difference) => difference !== null);
    if (first < 0) {
      passed += sequences.length;
      continue;
    }
    passed += first;
    const smallest = shrink(sequences[first], options);
    const [difference] = differences([smallest], options);
    console.log(`sequence ${done + first + 1} differs; the smallest sequence found that still does:`);
    console.log(describe(smallest, options.seed));
    console.log(`the other is ${against}; what is read, the line and the cursor:`);
    console.log(contrast(difference.page, difference.other));
    console.log(`${passed} passed, 1 failed`);
    process.exitCode = 1;
    return;
  }
  console.log(`${passed} passed, 0 failed`);
}

main();
