// The page: a terminal that fills the window, and the calculator running in it, again on request.

import { FitAddon } from "./xterm/addon-fit.js";
import { Unicode11Addon } from "./xterm/addon-unicode11.js";
import { Terminal } from "./xterm/xterm.js";
import { RESET_TERMINAL, SGR_RESET } from "./ansi.js";
import { terminalHost } from "./host.js";
import { INTERRUPT, LineMode, QUIT } from "./line_mode.js";
import { emojiSequencesIn, graphemeSegmenter, unicodeProviderOf } from "./line_text.js";
import { takeTextInput } from "./text_input.js";
import { Transcript } from "./transcript.js";

// What a shell reports for a program ended by a signal: 128 + the signal's number (SIGINT, SIGQUIT).
const SIGNALLED_STATUS = { [INTERRUPT]: 130, [QUIT]: 131 };

// The program's colour roles in their own hues, dark enough to read on white (at least 4.5:1):
// blue text, red boxes and green definitions on bright white, and the cursor (at least 3:1).
const THEME = {
  background: "#ffffff",
  foreground: "#2e3436",
  cursor: "#204a87",
  cursorAccent: "#ffffff",
  selectionBackground: "#b5d5ff",
  selectionForeground: "#000000",
  blue: "#204a87",
  brightBlue: "#3465a4",
  red: "#a40000",
  brightRed: "#cc0000",
  green: "#3a7a04",
  brightGreen: "#3f7f05",
  brightWhite: "#ffffff",
};

// The cursor's row is reflowed on a resize as the rows above it are: it holds the question being
// answered, which the line mode follows (a shell would redraw its own prompt instead).
// No overview ruler, though its width is xterm.js's one way to narrow the scroll bar (to give back
// the 4 px that the focus ring takes on the left, page.css): the ruler is a canvas that measures the
// screen after every frame, some 40 ms of the page's opening.
const terminal = new Terminal({
  convertEol: true,
  reflowCursorLine: true,
  allowProposedApi: true,
  theme: THEME,
});
const fit = new FitAddon();
terminal.loadAddon(fit);
// Wide characters and emoji in two columns, as the line mode counts them.
const unicode = emojiSequencesIn(unicodeProviderOf(new Unicode11Addon(), "11"));
terminal.unicode.register(unicode);
terminal.unicode.activeVersion = unicode.version;
const container = document.getElementById("terminal");
terminal.open(container);
fit.fit();
// The running program's keyboard, which takes its typed line off the screen around a resize.
let runningLineMode = null;
// The window, a phone's keyboard or the notice of the end changes the room the terminal has.
new ResizeObserver(() => (runningLineMode ? runningLineMode.resize(() => fit.fit()) : fit.fit())).observe(container);
takeTextInput(terminal);
// A tap raises a phone's keyboard: the focus must come within the tap itself.
container.addEventListener("click", () => terminal.focus());
// What a screen reader reads and announces (the terminal's rows are for the eye only).
const transcript = new Transcript(document.getElementById("transcript"));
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
        terminal.write(`${SGR_RESET}\n`);
        finish(SIGNALLED_STATUS[key]);
      },
    });
    runningLineMode = lineMode;
    const host = terminalHost(terminal, lineMode, transcript);
    const keys = terminal.onData((text) => lineMode.receive(text));
    const fail = (failure) => {
      const words = new TextEncoder().encode(`${SGR_RESET}\nThe calculator failed: ${failure}\n`);
      terminal.write(words);
      transcript.written(words);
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

let runs = 0;

async function run() {
  ended.hidden = true;
  // A fresh screen for another run (RIS), in turn with what is still to be drawn of the last one: a
  // reset at once would leave that to be drawn on the new screen. The first has a fresh terminal.
  if (runs++ > 0) terminal.write(RESET_TERMINAL);
  transcript.clear();
  terminal.focus();
  const status = await runOnce();
  endedStatus.textContent = status === 0 ? "" : ` (exit status ${status})`;
  ended.hidden = false;
  runAgain.focus();
}

runAgain.addEventListener("click", run);
// Ready for the first key once the program's first words are on the screen and the page has nothing
// better to do (Safari before 18: a second on). Made while the page still opens, in an idle moment
// before those words are drawn, it would hold them back by its 30 ms.
const firstWords = terminal.onWriteParsed(() => {
  firstWords.dispose();
  requestAnimationFrame(() => (window.requestIdleCallback ?? ((work) => setTimeout(work, 1000)))(graphemeSegmenter));
});
run();
