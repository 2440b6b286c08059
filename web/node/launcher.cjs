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

function readStandardInput(capacity) {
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
// escape sequence (an arrow key) arrives in one piece and is taken whole.
let keyboard = null;
function waitForKey() {
  keyboard ??= new tty.ReadStream(STDIN);
  return new Promise((resolve) => {
    keyboard.setRawMode(true);
    keyboard.once("data", () => {
      keyboard.pause();
      keyboard.setRawMode(false);
      resolve();
    });
    keyboard.resume();
  });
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
