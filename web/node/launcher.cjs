#!/usr/bin/env -S node --no-experimental-fetch
// The calculator compiled to WebAssembly, run under node with the standard input and output it is
// given: a pipe, a file or a terminal. Behind pipes it writes exactly what the native program
// writes. (The loader Emscripten 3.1.6 writes needs node's --no-experimental-fetch: with node's
// fetch in place it takes node for a browser and cannot read the .wasm from a file path.)
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const tty = require("node:tty");

const STDIN = 0;
const STDOUT = 1;

// A short pause for a descriptor that another process left non-blocking, as the native program
// waits with poll(2).
const pause = (milliseconds) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, milliseconds);
const retryLater = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// Bytes read at a key wait beyond its key: the next read takes them first.
let typedAhead = new Uint8Array(0);

function readStandardInput(capacity) {
  if (typedAhead.length > 0) {
    const piece = typedAhead.subarray(0, capacity);
    typedAhead = typedAhead.subarray(piece.length);
    return Promise.resolve(piece);
  }
  return new Promise((resolve) => {
    const buffer = Buffer.alloc(capacity);
    const attempt = () =>
      fs.read(STDIN, buffer, 0, capacity, null, (error, count) => {
        if (error && error.code === "EAGAIN") {
          retryLater(10).then(attempt);
        } else {
          // Any other error ends the input, as it does for the native program.
          resolve(error ? new Uint8Array(0) : buffer.subarray(0, count));
        }
      });
    attempt();
  });
}

function writeStandardOutput(bytes) {
  let written = 0;
  while (written < bytes.length) {
    try {
      written += fs.writeSync(STDOUT, bytes, written, bytes.length - written);
    } catch (error) {
      if (error.code !== "EAGAIN") return false;
      pause(1);
    }
  }
  return true;
}

// In a terminal: one key press, in the terminal's single-key mode, then its line mode again. An
// escape sequence (an arrow key: ESC [ parameters and a final byte, ESC O and one byte, or ESC and
// one byte) arrives in one piece and is taken whole; whatever else the read brought stays typed
// ahead. (The native program also waits briefly for a sequence's tail that comes late; here the
// tail of one that arrives apart is left for the next question.)
function keyLength(bytes) {
  if (bytes.length < 2 || bytes[0] !== 0x1b) return Math.min(1, bytes.length);
  if (bytes[1] === 0x4f) return Math.min(3, bytes.length);
  if (bytes[1] !== 0x5b) return 2;
  let end = 2;
  while (end < bytes.length && bytes[end] < 0x40) end += 1;
  return Math.min(end + 1, bytes.length);
}

// node's single-key mode also turns the terminal's signal keys into plain keys; at the key wait
// they end the program as they would in the terminal's own mode.
const SIGNAL_KEYS = new Map([
  [0x03, "SIGINT"],
  [0x1c, "SIGQUIT"],
]);

let keyboard = null;
async function waitForKey() {
  // Only for its modes: it reads nothing itself.
  keyboard ??= new tty.ReadStream(STDIN);
  keyboard.setRawMode(true);
  try {
    const bytes = await readStandardInput(16);
    if (bytes.length === 1 && SIGNAL_KEYS.has(bytes[0])) endBySignal(SIGNAL_KEYS.get(bytes[0]));
    const rest = bytes.subarray(keyLength(bytes));
    typedAhead = Buffer.concat([rest, typedAhead]);
  } finally {
    keyboard.setRawMode(false);
  }
}

// What the user has set, as the native program honours it: NO_COLOR set and not empty asks for no
// colour (no-color.org); a TERM unset, empty or "dumb" names a terminal that takes no escape
// sequences, which then gets what a pipe gets.
const { NO_COLOR: noColour, TERM: terminalType } = process.env;
const outputIsTerminal = tty.isatty(STDOUT) && Boolean(terminalType) && terminalType !== "dumb";
const host = {
  inputIsTerminal: tty.isatty(STDIN),
  outputIsTerminal,
  noColour: Boolean(noColour),
  read: readStandardInput,
  write: writeStandardOutput,
  waitForKey,
  sleep: (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds)),
  windowSize: () => (outputIsTerminal ? process.stdout.getWindowSize().reverse() : [0, 0]),
};

// Ctrl-C, Ctrl-\ or a termination: the terminal's own mode and colours again, then the end the
// signal gives by default (status 128 + its number), as for the native program. A hang-up keeps
// its default: the terminal is gone, and nothing is left to put back.
function endBySignal(signal) {
  try {
    keyboard?.setRawMode(false);
  } catch {
    // A terminal that cannot take its mode back cannot be helped.
  }
  if (outputIsTerminal && !noColour) writeStandardOutput(Buffer.from("\x1b[0m"));
  process.removeAllListeners(signal);
  process.kill(process.pid, signal);
}
for (const signal of ["SIGINT", "SIGTERM", "SIGQUIT"]) process.on(signal, () => endBySignal(signal));

const createCalculator = require(path.join(__dirname, "calculator.js"));
createCalculator({
  calculatorHost: host,
  // The runtime's own messages (an abort) go to standard error, never into the dialogue.
  print: (text) => process.stderr.write(`${text}\n`),
  printErr: (text) => process.stderr.write(`${text}\n`),
})
  .then((calculator) => calculator.ccall("main", "number", [], [], { async: true }))
  .then(
    (status) => process.exit(status),
    (failure) => {
      process.stderr.write(`calculator: ${failure}\n`);
      process.exit(1);
    },
  );
