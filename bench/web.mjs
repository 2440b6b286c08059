// The web page's part of the benchmarks (bench/run calls it after web/build):
//
//   node bench/web.mjs [--quick] [--beside SITE]
//
// 1. The size of the program's own files that the page loads (everything in build-web/site/ but
//    xterm.js), each gzipped as a web server would send it. Targets: at most 50 KB in all, of which
//    the program's WebAssembly at most 35 KB.
// 2. The time from opening the page to the name question on its screen, in headless Chromium,
//    beside the limit: a page that loads the same xterm.js in the same way and writes the question
//    from JavaScript. Each run opens the page in a fresh browser context (nothing cached), the two
//    pages taking turns; the fastest run of each counts. Target: at most 1.05 times the limit, the
//    ratio the page had before the program dropped its C++ streams. With --beside SITE, another
//    build's site (an older commit's build-web/site) takes its turn in the same runs, and the
//    target is instead this page's ratio to the limit at most 1.05 times that site's: no slower
//    than before, within the few per cent by which the fastest opening moves between runs.
//
// The time is the page's own clock (performance.now(), from the start of the navigation) at the
// first animation frame after the question reached the terminal's screen.
// 3. A paste of 64 KiB at the name question, from the paste event to the first animation frame after
//    the whole echo reached the terminal's screen (the line mode takes the paste, lays it out and
//    echoes it in one write; xterm.js parses and draws it), the median of the runs, each on a fresh
//    page once it has settled (a person pastes into a page that has finished opening). Beside it
//    the limit: xterm.js alone writing the same text on the limit's page. Target: at most 100 ms.
//
// Prints the figures, then one line per target ("target ..."), which bench/run reads into its table.

import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { gzipSync } from "node:zlib";
import { REPOSITORY, launchChromium, serveSite } from "../web/test/harness.mjs";

const site = join(REPOSITORY, "build-web/site");
const quick = process.argv.includes("--quick");
const besideIndex = process.argv.indexOf("--beside");
const besideSite = besideIndex < 0 ? undefined : process.argv[besideIndex + 1];
if (besideIndex >= 0 && !besideSite) throw new Error("bench/web.mjs: --beside needs the folder of a site");
const RUNS = quick ? 2 : 9;
const QUESTION = "Before we start, please enter your name:";
const SIZE_TARGET_KB = 50;
const WASM_TARGET_KB = 35;
const TIME_TARGET_RATIO = 1.05;
const PASTE_RUNS = quick ? 2 : 7;
const PASTE_BYTES = 64 * 1024;
const PASTE_TARGET_MS = 100;

// --- 1. Size ------------------------------------------------------------------------------------

function filesUnder(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [path];
  });
}

const programFiles = filesUnder(site)
  .filter((path) => !relative(site, path).startsWith("xterm"))
  .map((path) => ({ name: relative(site, path), size: statSync(path).size, gzipped: gzipSync(readFileSync(path), { level: 9 }).length }))
  .sort((a, b) => b.gzipped - a.gzipped);
const kb = (bytes) => (bytes / 1000).toFixed(1);
console.log("The program's own files as the page loads them (xterm.js not counted), gzipped at level 9:");
for (const { name, size, gzipped } of programFiles) console.log(`  ${name.padEnd(18)} ${kb(size).padStart(7)} KB, gzipped ${kb(gzipped).padStart(6)} KB`);
const totalGzipped = programFiles.reduce((sum, file) => sum + file.gzipped, 0);
console.log(`  ${"in all".padEnd(18)} ${" ".repeat(21)}${kb(totalGzipped).padStart(6)} KB`);
const xtermGzipped = filesUnder(join(site, "xterm")).reduce((sum, path) => sum + gzipSync(readFileSync(path), { level: 9 }).length, 0);
console.log(`  (xterm.js and its add-on, for comparison: ${kb(xtermGzipped)} KB gzipped)`);

// --- 2. Time to the name question -------------------------------------------------------------------

// The limit, beside the page in a copy of the site: the same page without the program's files, the
// same terminal made the same way (with xterm.js's Unicode 11 tables), and the question written from
// JavaScript in the program's colours.
const work = mkdtempSync(join(tmpdir(), "calculator-web-bench-"));
cpSync(site, work, { recursive: true });
if (besideSite) cpSync(besideSite, join(work, "beside"), { recursive: true });
writeFileSync(
  join(work, "limit.html"),
  readFileSync(join(site, "index.html"), "utf8")
    .replace(/<script>[^]*?<\/script>\n/, "")
    .replace(/<script src="calculator\.js"[^\n]*\n/, "")
    .replace('src="main.js"', 'src="limit.js"'),
);
writeFileSync(
  join(work, "limit.js"),
  `import { FitAddon } from "./xterm/addon-fit.js";
import { Unicode11Addon } from "./xterm/addon-unicode11.js";
import { Terminal } from "./xterm/xterm.js";
const terminal = new Terminal({ convertEol: true, reflowCursorLine: true, allowProposedApi: true });
const fit = new FitAddon();
terminal.loadAddon(fit);
terminal.loadAddon(new Unicode11Addon());
terminal.unicode.activeVersion = "11";
terminal.open(document.getElementById("terminal"));
fit.fit();
window.calculatorTerminal = terminal;
terminal.focus();
terminal.write("\\x1b[94;107m\\x1b[2J${QUESTION} ");
`,
);

// Installed before the page's own scripts: notes when the question first shows on the terminal.
function watchForQuestion(question) {
  let terminal;
  Object.defineProperty(window, "calculatorTerminal", {
    configurable: true,
    get: () => terminal,
    set: (value) => {
      terminal = value;
      const parsed = terminal.onWriteParsed(() => {
        const buffer = terminal.buffer.active;
        if (!buffer.getLine(buffer.viewportY)?.translateToString().includes(question)) return;
        parsed.dispose();
        requestAnimationFrame(() => {
          window.questionShownAt = performance.now();
        });
      });
    },
  });
}

// In the page, once it has settled: pastes `text` into the terminal as the browser does (a paste
// event on xterm.js's textarea), or on the limit's page writes it to the terminal, and gives the
// milliseconds until the frame after its last characters are on the screen.
async function timePaste([text, pasted]) {
  await new Promise((resolve) => requestIdleCallback(() => setTimeout(resolve, 100)));
  const terminal = window.calculatorTerminal;
  const buffer = terminal.buffer.active;
  const tail = text.slice(-8);
  return new Promise((resolve) => {
    const start = performance.now();
    const parsed = terminal.onWriteParsed(() => {
      if (!buffer.getLine(buffer.baseY + buffer.cursorY)?.translateToString(true).endsWith(tail)) return;
      parsed.dispose();
      requestAnimationFrame(() => resolve(performance.now() - start));
    });
    if (!pasted) {
      terminal.write(text);
      return;
    }
    const clipboardData = new DataTransfer();
    clipboardData.setData("text/plain", text);
    const paste = new ClipboardEvent("paste", { clipboardData, bubbles: true, cancelable: true });
    document.querySelector(".xterm-helper-textarea").dispatchEvent(paste);
  });
}

const { server, url } = await serveSite(work);
const browser = await launchChromium();

// A fresh page of the site at `path`, once its name question is on the screen.
async function openAtQuestion(path) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 640 } });
  const page = await context.newPage();
  await page.addInitScript(watchForQuestion, QUESTION);
  await page.goto(url + path);
  await page.waitForFunction(() => window.questionShownAt !== undefined, null, { timeout: 30000 });
  return { context, page };
}
// Each page opened: its name in the figures, its path in the site, and its label in the report.
const openedPages = [
  ["calculator", "", "the calculator's page"],
  ["limit", "limit.html", "xterm.js writing the question (the limit)"],
];
if (besideSite) openedPages.push(["beside", "beside/", "the page beside"]);
const times = { calculator: [], limit: [], beside: [] };
const pasteTimes = { calculator: [], limit: [] };
try {
  for (let run = 0; run < RUNS; run += 1) {
    // Rotated every run, so that no page always opens right after another.
    for (let turn = 0; turn < openedPages.length; turn += 1) {
      const [name, path] = openedPages[(run + turn) % openedPages.length];
      const { context, page } = await openAtQuestion(path);
      times[name].push(await page.evaluate(() => window.questionShownAt));
      await context.close();
    }
  }
  const pasted = "0123456789abcdef".repeat(PASTE_BYTES / 16);
  for (let run = 0; run < PASTE_RUNS; run += 1) {
    for (const [name, path] of [["calculator", ""], ["limit", "limit.html"]]) {
      const { context, page } = await openAtQuestion(path);
      pasteTimes[name].push(await page.evaluate(timePaste, [pasted, name === "calculator"]));
      await context.close();
    }
  }
} finally {
  await browser.close();
  server.kill();
  rmSync(work, { recursive: true, force: true });
}

const fastest = (list) => Math.min(...list);
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
console.log(`\nOpening the page to the name question on its screen, headless Chromium, ${RUNS} runs each, taking turns:`);
for (const [name, , label] of openedPages) {
  console.log(`  ${label.padEnd(42)} fastest ${fastest(times[name]).toFixed(1).padStart(6)} ms, median ${median(times[name]).toFixed(1).padStart(6)} ms`);
}
const ratio = fastest(times.calculator) / fastest(times.limit);
console.log(`  ratio of the fastest runs: ${ratio.toFixed(2)}`);
let openingTarget = `${ratio.toFixed(2)} ${TIME_TARGET_RATIO}`;
if (besideSite) {
  const besideRatio = fastest(times.beside) / fastest(times.limit);
  const againstBeside = ratio / besideRatio;
  console.log(`  the page beside: ratio ${besideRatio.toFixed(2)}; this page's ratio over that one: ${againstBeside.toFixed(2)}`);
  openingTarget = `${againstBeside.toFixed(2)} ${TIME_TARGET_RATIO}`;
}
console.log(`\nA paste of 64 KiB at the name question, from the paste to its echo drawn, ${PASTE_RUNS} runs each, each on a fresh page:`);
for (const [name, label] of [["calculator", "pasted on the calculator's page"], ["limit", "xterm.js writing it (the limit)"]]) {
  console.log(`  ${label.padEnd(42)} fastest ${fastest(pasteTimes[name]).toFixed(1).padStart(6)} ms, median ${median(pasteTimes[name]).toFixed(1).padStart(6)} ms`);
}
console.log(`target web-size ${kb(totalGzipped)} ${SIZE_TARGET_KB}`);
console.log(`target web-wasm ${kb(programFiles.find((file) => file.name === "calculator.wasm").gzipped)} ${WASM_TARGET_KB}`);
console.log(`target ${besideSite ? "web-open-beside" : "web-open"} ${openingTarget}`);
console.log(`target web-paste ${median(pasteTimes.calculator).toFixed(1)} ${PASTE_TARGET_MS}`);
