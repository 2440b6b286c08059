// The page: a terminal that fills the window, and the calculator running in it, again on request.

import { FitAddon } from "./xterm/addon-fit.js";
import { Unicode11Addon } from "./xterm/addon-unicode11.js";
import { Terminal } from "./xterm/xterm.js";
import { terminalHost } from "./host.js";
import { INTERRUPT, LineMode, QUIT } from "./line_mode.js";
import { emojiSequencesIn, unicodeProviderOf } from "./line_text.js";

// What a shell reports for a program ended by a signal: 128 + the signal's number (SIGINT, SIGQUIT).
const SIGNALLED_STATUS = { [INTERRUPT]: 130, [QUIT]: 131 };

// The cursor's row is reflowed on a resize as the rows above it are: it holds the question being
// answered, which the line mode follows (a shell would redraw its own prompt instead).
const terminal = new Terminal({ convertEol: true, reflowCursorLine: true, allowProposedApi: true });
const fit = new FitAddon();
terminal.loadAddon(fit);
// Wide characters and emoji in two columns, as the line mode counts them.
const unicode = emojiSequencesIn(unicodeProviderOf(new Unicode11Addon(), "11"));
terminal.unicode.register(unicode);
terminal.unicode.activeVersion = unicode.version;
terminal.open(document.getElementById("terminal"));
fit.fit();
// The running program's keyboard, which takes its typed line off the screen around a resize.
let runningLineMode = null;
addEventListener("resize", () => (runningLineMode ? runningLineMode.resize(() => fit.fit()) : fit.fit()));
// For tests and for the curious: the screen, cell by cell (buffer.active).
window.calculatorTerminal = terminal;

const ended = document.getElementById("ended");
const endedStatus = document.getElementById("ended-status");
const runAgain = document.getElementById("run-again");

// One run of the program, from a fresh screen to its exit status.
function runOnce() {
  return new Promise((resolve) => {
    let finished = false;
    const finish = (status) => {
      if (finished) return;
      finished = true;
      keys.dispose();
      host.stop();
      runningLineMode = null;
      resolve(status);
    };
    const lineMode = new LineMode({
      terminal,
      unicode,
      // As after a signal on a terminal, the colours are the terminal's own again. The program
      // itself stays suspended where it waited, and is dropped.
      signal: (key) => {
        terminal.write("\x1b[0m\n");
        finish(SIGNALLED_STATUS[key]);
      },
    });
    runningLineMode = lineMode;
    const host = terminalHost(terminal, lineMode);
    const keys = terminal.onData((text) => lineMode.receive(text));
    const fail = (failure) => {
      terminal.write(`\x1b[0m\nThe calculator failed: ${failure}\n`);
      finish(1);
    };
    globalThis
      .createCalculator({
        calculatorHost: host,
        // The module index.html compiled (Emscripten's loader would fetch and compile it anew).
        instantiateWasm: (imports, receive) => {
          window.calculatorModule
            .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
            .catch(fail);
          return {};
        },
      })
      .then((calculator) => calculator.ccall("main", "number", [], [], { async: true }))
      .then(finish, fail);
  });
}

async function run() {
  ended.hidden = true;
  terminal.reset();
  terminal.focus();
  const status = await runOnce();
  endedStatus.textContent = status === 0 ? "" : ` (exit status ${status})`;
  ended.hidden = false;
  runAgain.focus();
}

runAgain.addEventListener("click", run);
run();
