#!/usr/bin/env -S node --no-experimental-fetch
// The calculator compiled to WebAssembly, run under node with the standard input and output it is
// given: a pipe, a file or a terminal. Behind pipes it writes exactly what the native program
// writes. (The loader Emscripten 3.1.6 writes needs node's --no-experimental-fetch: with node's
// fetch in place it takes node for a browser and cannot read the .wasm from a file path.)
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const tty = require("node:tty");
const { pathToFileURL } = require("node:url");

const STDIN = 0;
const STDOUT = 1;

// A short pause for a pipe that another process left non-blocking, as the native program waits
// with poll(2). (A terminal is waited on through its stream; the launcher's own key wait reads it
// through a description of its own, and leaves standard input as it found it.)
const pause = (milliseconds) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, milliseconds);
const retryLater = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// Bytes read at a key wait beyond its key: the next read takes them first.
let typedAhead = new Uint8Array(0);

function readStandardInput(capacity) {
  if (typedAhead.length > 0 || keyboardIsStandardInput) return readTypedAheadOrKeyboard(capacity);
  return new Promise((resolve) => {
    const buffer = Buffer.alloc(capacity);
    const attempt = () =>
      fs.read(STDIN, buffer, 0, capacity, null, (error, count) => {
        if (error && error.code === "EAGAIN" && tty.isatty(STDIN)) {
          // A terminal left non-blocking is waited on through the keyboard's stream.
          keyboard ??= openKeyboard();
          resolve(readTypedAheadOrKeyboard(capacity));
        } else if (error && error.code === "EAGAIN") {
          retryLater(10).then(attempt);
        } else {
          // Any other error ends the input, as it does for the native program.
          resolve(error ? new Uint8Array(0) : buffer.subarray(0, count));
        }
      });
    attempt();
  });
}

async function readTypedAheadOrKeyboard(capacity) {
  if (typedAhead.length === 0) typedAhead = (await nextKeyboardBytes()) ?? new Uint8Array(0);
  const piece = typedAhead.subarray(0, capacity);
  typedAhead = typedAhead.subarray(piece.length);
  return piece;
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

// The page's modules that the launcher shares, copied beside it by the build with the package.json
// that makes them modules: the table of keys (keys.js) and the escape sequences (ansi.js).
const pageModule = (name) => import(pathToFileURL(path.join(__dirname, "launcher-modules", name)).href);

// In a terminal: one key press, in the terminal's single-key mode, then its line mode again. One
// key is what the page's table of keys says: a UTF-8 character, an escape sequence. Its bytes
// usually arrive in one piece; the rest of a key cut short (an arrow's tail behind its ESC over a
// slow link) is waited for up to KEY_TAIL_MS after each byte, as the native program waits. Whatever
// else the reads brought stays typed ahead for the next read.

// node's single-key mode also turns the terminal's signal keys into plain keys; at the key wait
// they end the program as they would in the terminal's own mode.
const SIGNAL_KEYS = new Map([
  [0x03, "SIGINT"],
  [0x1c, "SIGQUIT"],
]);

// The terminal for the key wait: a tty.ReadStream, whose reads node's event loop waits on. It is
// opened anew rather than made of standard input: libuv makes the descriptor it is given
// non-blocking, and its reads end for good at the first end of input (Ctrl-D), where the
// dialogue's later reads must still block and see the next line. Standard input stays as it was.
// The stream reads only while a key is waited for: with a buffer of its own (onread), pausing it
// stops its reads, where a stream of 'data' events would go on reading, and take the answer to the
// next question. Where the terminal cannot be opened anew (its device belongs to another user,
// after su), the stream is made of standard input, and then takes every read.
let keyboard = null;
let keyboardIsStandardInput = false;
let keyboardGone = false;
let keyboardWaiter = null;

function openKeyboard() {
  let descriptor;
  try {
    descriptor = fs.openSync("/dev/fd/0", fs.constants.O_RDONLY | fs.constants.O_NOCTTY);
  } catch {
    descriptor = STDIN;
    keyboardIsStandardInput = true;
  }
  const onread = {
    // As many bytes as the longest key; more stay in the terminal until they are asked for.
    buffer: Buffer.alloc(16),
    callback: (count, buffer) => keyboardWaiter?.(Buffer.from(buffer.subarray(0, count))),
  };
  const stream = new tty.ReadStream(descriptor, { onread });
  const gone = () => {
    keyboardGone = true;
    keyboardWaiter?.(null);
  };
  return stream.on("end", gone).on("error", gone);
}

// The next bytes the keyboard sends, or null when none come within `milliseconds` (if given) or the
// terminal is gone.
function nextKeyboardBytes(milliseconds) {
  if (keyboardGone) return Promise.resolve(null);
  return new Promise((resolve) => {
    const done = (bytes) => {
      clearTimeout(timer);
      keyboardWaiter = null;
      keyboard.pause();
      resolve(bytes);
    };
    const timer = milliseconds === undefined ? undefined : setTimeout(() => done(null), milliseconds);
    keyboardWaiter = done;
    keyboard.resume();
  });
}

let keyTable = null;
async function waitForKey() {
  keyTable ??= pageModule("keys.js");
  const { keyAt, KEY_TAIL_MS } = await keyTable;
  keyboard ??= openKeyboard();
  keyboard.setRawMode(true);
  try {
    let bytes = typedAhead.length > 0 ? typedAhead : await nextKeyboardBytes();
    typedAhead = new Uint8Array(0);
    while (bytes && !keyAt(bytes).complete) {
      const more = await nextKeyboardBytes(KEY_TAIL_MS);
      if (!more) break;
      bytes = Buffer.concat([bytes, more]);
    }
    // A terminal gone ends the wait with no key: the end of the input.
    if (!bytes) return false;
    const { length } = keyAt(bytes);
    if (length === 1 && SIGNAL_KEYS.has(bytes[0])) endBySignal(SIGNAL_KEYS.get(bytes[0]));
    typedAhead = bytes.subarray(length);
    return true;
  } finally {
    if (!keyboardGone) keyboard.setRawMode(false);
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

// The escape sequences, loaded before the program starts: a signal comes at any moment after, and
// is answered at once. (Before, the program has written nothing, and there is no colour to reset.)
let ansi = null;

// Ctrl-C, Ctrl-\ or a termination: the terminal's own mode and colours again, then the end the
// signal gives by default (status 128 + its number), as for the native program. A hang-up keeps
// its default: the terminal is gone, and nothing is left to put back.
function endBySignal(signal) {
  try {
    keyboard?.setRawMode(false);
  } catch {
    // A terminal that cannot take its mode back cannot be helped.
  }
  if (ansi && outputIsTerminal && !noColour) writeStandardOutput(Buffer.from(ansi.SGR_RESET));
  process.removeAllListeners(signal);
  process.kill(process.pid, signal);
}
for (const signal of ["SIGINT", "SIGTERM", "SIGQUIT"]) process.on(signal, () => endBySignal(signal));

const createCalculator = require(path.join(__dirname, "calculator.js"));
pageModule("ansi.js")
  .then((loaded) => {
    ansi = loaded;
    return createCalculator({
      calculatorHost: host,
      // The loader is the page's, which knows no file system: the program is given it compiled.
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(fs.readFileSync(path.join(__dirname, "calculator.wasm")), imports).then(
          ({ instance, module }) => receive(instance, module),
          (failure) => {
            process.stderr.write(`calculator: ${failure}\n`);
            process.exit(1);
          },
        );
        return {};
      },
      // The runtime's own messages (an abort) go to standard error, never into the dialogue.
      print: (text) => process.stderr.write(`${text}\n`),
      printErr: (text) => process.stderr.write(`${text}\n`),
    });
  })
  .then((calculator) => calculator.ccall("main", "number", [], [], { async: true }))
  .then(
    (status) => process.exit(status),
    (failure) => {
      process.stderr.write(`calculator: ${failure}\n`);
      process.exit(1);
    },
  );
