// What the page's browser tests share: a page to play on, the checks and their count, the page's
// screen read through window.calculatorTerminal (the xterm.js Terminal), cell by cell, colours
// included, and the checks of the page's look.

import { launchChromium, serveSite } from "./harness.mjs";

// The console's attributes as xterm.js keeps them: indexes into its 16-colour palette.
export const BRIGHT_BLUE = 12;
export const BRIGHT_RED = 9;
export const GREEN = 2;
export const BRIGHT_WHITE = 15;

// How long a test waits for the screen to show what it expects.
export const WAIT_MS = 15000;

let passed = 0;
let failed = 0;
export function check(condition, what, detail = "") {
  if (condition) {
    passed += 1;
    console.log(`ok - ${what}`);
  } else {
    failed += 1;
    console.log(`not ok - ${what}${detail ? `\n  ${detail.replace(/\n/g, "\n  ")}` : ""}`);
  }
  return condition;
}

// The verdict: "N passed, N failed", and a failing exit status when a check failed.
export function reportChecks() {
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

// Plays `play(page, url)` on the page in a new headless Chromium (the browser context made with
// `contextOptions`), with the site served for it, then gives the verdict. A failure thrown is a
// failed check, and so is any error or warning in the page's console.
export async function playOnPage(contextOptions, play) {
  const { server, url } = await serveSite();
  const browser = await launchChromium();
  try {
    const page = await (await browser.newContext(contextOptions)).newPage();
    await page.addInitScript(colourHelpers);
    const problems = [];
    page.on("pageerror", (error) => problems.push(error.message));
    page.on("console", (message) => {
      if (message.type() === "error" || message.type() === "warning") problems.push(message.text());
    });
    await play(page, url);
    check(problems.length === 0, "no errors or warnings in the page's console", problems.join("\n"));
  } catch (error) {
    check(false, "the test ran to its end", error.stack);
  } finally {
    await browser.close();
    server.kill();
  }
  reportChecks();
}

export const screenText = (page) =>
  page.evaluate(() => {
    const terminal = window.calculatorTerminal;
    const buffer = terminal.buffer.active;
    const rows = [];
    for (let row = 0; row < terminal.rows; row += 1) {
      // Spaces the program wrote count as text for xterm.js; here, as for the eye, they do not.
      rows.push(buffer.getLine(buffer.viewportY + row).translateToString(true).trimEnd());
    }
    return rows;
  });

// The lines of the terminal's buffer, its scrollback too, as a person reads them on a narrow screen:
// a row that runs to the last column goes on in the next. Run in the page, with nothing from here
// (page.evaluate(screenLinesIn)).
export function screenLinesIn(terminal = window.calculatorTerminal) {
  const { buffer, cols } = terminal;
  const lines = [];
  let full = false;
  for (let row = 0; row < buffer.active.length; row += 1) {
    const line = buffer.active.getLine(row);
    const text = line.translateToString(true);
    if ((line.isWrapped || full) && lines.length > 0) lines[lines.length - 1] += text;
    else lines.push(text);
    full = line.getCell(cols - 1).getChars() !== "";
  }
  return lines.map((line) => line.trimEnd());
}

// The row the cursor is on: the question being asked.
export const lastLine = (rows) => rows.findLast((row) => row !== "") ?? "";

export const cellAt = (page, row, column) =>
  page.evaluate(
    ([row, column]) => {
      const buffer = window.calculatorTerminal.buffer.active;
      const cell = buffer.getLine(buffer.viewportY + row).getCell(column);
      return {
        text: cell.getChars(),
        foreground: cell.isFgPalette() ? cell.getFgColor() : `not a palette colour (${cell.getFgColorMode()})`,
        background: cell.isBgPalette() ? cell.getBgColor() : `not a palette colour (${cell.getBgColorMode()})`,
      };
    },
    [row, column],
  );

// The first cell of the first row that holds `text`, and that cell's colours.
export async function cellOfText(page, text) {
  const rows = await screenText(page);
  const row = rows.findIndex((line) => line.includes(text));
  if (row < 0) return null;
  return { row, ...(await cellAt(page, row, rows[row].indexOf(text))) };
}

export async function waitForScreen(page, predicate, what) {
  const deadline = Date.now() + WAIT_MS;
  let rows = [];
  while (Date.now() < deadline) {
    rows = await screenText(page);
    if (predicate(rows)) return rows;
    await page.waitForTimeout(25);
  }
  check(false, `the screen shows ${what}`, `screen:\n${rows.join("\n")}`);
  throw new Error(`gave up waiting for ${what}`);
}

export const waitForText = (page, text) =>
  waitForScreen(page, (rows) => rows.some((row) => row.includes(text.trimEnd())), `"${text}"`);

// Waits until the page has laid itself out anew and the terminal has taken its new room, as the eye
// first sees it. The page takes the room in the next animation frame, before it is painted (a
// ResizeObserver), so two frames later it has taken it, however loaded the machine; the line mode
// then fits the terminal once the writes before it are on the screen. Until then the page may be
// read in a state that is never painted: the notice of the end shown over a terminal that still
// has the rows it had without it.
export async function layoutSettled(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.evaluate(() => new Promise((resolve) => window.calculatorTerminal.write("", resolve)));
}

// Waits until the window has the size given and the page has handled its resize.
export async function windowSettled(page, width, height) {
  await page.waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [width, height]);
  await layoutSettled(page);
}

// Waits until the program has ended and the page shows it: the notice of the end, and the terminal
// in the room left to it.
export async function programEnded(page) {
  await page.waitForFunction(() => !document.getElementById("ended").hidden, null, { timeout: WAIT_MS });
  await layoutSettled(page);
}

export const terminalSize = (page) => page.evaluate(() => [window.calculatorTerminal.cols, window.calculatorTerminal.rows]);

// Sizes the browser window so that the terminal the page fits into it has exactly these columns
// and rows, as a person would drag the window's corner: the smallest window that gives them, plus
// half a character cell.
export async function sizeTerminal(page, columns, rows) {
  const cell = await page.evaluate(() => {
    const terminal = window.calculatorTerminal;
    const screen = terminal.element.querySelector(".xterm-screen").getBoundingClientRect();
    return { width: screen.width / terminal.cols, height: screen.height / terminal.rows };
  });
  const sizeFor = async (width, height) => {
    await page.setViewportSize({ width, height });
    await windowSettled(page, width, height);
    return terminalSize(page);
  };
  // Binary searches for the smallest width and height that hold the columns and the rows.
  let [low, high] = [[200, 150], [4000, 3000]];
  while (low[0] < high[0] || low[1] < high[1]) {
    const middle = [Math.floor((low[0] + high[0]) / 2), Math.floor((low[1] + high[1]) / 2)];
    const [nowColumns, nowRows] = await sizeFor(middle[0], middle[1]);
    if (nowColumns >= columns) high[0] = middle[0];
    else low[0] = middle[0] + 1;
    if (nowRows >= rows) high[1] = middle[1];
    else low[1] = middle[1] + 1;
  }
  const size = await sizeFor(Math.round(low[0] + cell.width / 2), Math.round(low[1] + cell.height / 2));
  if (size[0] !== columns || size[1] !== rows) throw new Error(`the terminal does not come to ${columns}x${rows}: ${size}`);
}

export const endedNotice = (page) =>
  page.evaluate(() => {
    const notice = document.getElementById("ended");
    return { shown: !notice.hidden, text: notice.innerText, focused: document.activeElement.id };
  });

export const focusIsInTerminal = (page) =>
  page.evaluate(() => document.activeElement?.classList.contains("xterm-helper-textarea") ?? false);

// --- The page's look ---------------------------------------------------------------------------------

// Colours as the page paints them, for the checks: installed in the page before its scripts
// (page.addInitScript), as window.pageColours.
export function colourHelpers() {
  const parse = (colour) => {
    const [r, g, b, a = 1] = colour.match(/[\d.]+/g).map(Number);
    return { r, g, b, a };
  };
  const over = (top, below) => ({
    r: top.r * top.a + below.r * (1 - top.a),
    g: top.g * top.a + below.g * (1 - top.a),
    b: top.b * top.a + below.b * (1 - top.a),
    a: 1,
  });
  // What shows behind an element: its background over its ancestors', down to the first opaque one.
  const background = (element) => {
    const layers = [];
    for (let at = element; at; at = at.parentElement) {
      const colour = parse(getComputedStyle(at).backgroundColor);
      if (colour.a > 0) layers.push(colour);
      if (colour.a === 1) break;
    }
    return layers.reduceRight((below, top) => over(top, below), { r: 255, g: 255, b: 255, a: 1 });
  };
  const luminance = ({ r, g, b }) => {
    const linear = (channel) => {
      const c = channel / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  const ratio = (one, other) => {
    const [light, dark] = [luminance(one), luminance(other)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  };
  window.pageColours = { parse, over, background, ratio };
}

// The page as it should look at any stage, in any window: nothing wider than the window, the terminal
// filling it with no band of another colour, and nothing over the dialogue's last line. Needs
// colourHelpers in the page (page.addInitScript).
export async function lookIsFinished(page, stage) {
  const look = await page.evaluate(() => {
    const { background } = window.pageColours;
    const root = document.documentElement;
    const terminal = document.getElementById("terminal").getBoundingClientRect();
    const cells = document.querySelector(".xterm-screen").getBoundingClientRect();
    const notice = document.getElementById("ended");
    const rows = [...document.querySelectorAll(".xterm-rows > div")].filter((row) => row.textContent.trim() !== "");
    // The colours around the cells, between them and the window's right edge and bottom: a band of
    // another colour would show there. The scroll bar's slider, which shows only over a scrollback, is
    // not a band.
    const points = [];
    for (let y = terminal.top + 1; y < terminal.bottom - 1; y += 11) points.push([(cells.right + terminal.right) / 2, y]);
    for (let x = terminal.left + 1; x < terminal.right - 1; x += 13) points.push([x, (cells.bottom + terminal.bottom) / 2]);
    const around = new Set();
    for (const [x, y] of points) {
      const element = document.elementFromPoint(x, y);
      if (element && !element.classList.contains("slider")) around.add(JSON.stringify(background(element)));
    }
    return {
      tooWide: root.scrollWidth > root.clientWidth,
      around: [...around],
      fills: terminal.right >= innerWidth - 1 && terminal.left <= 1 && terminal.top <= 1,
      lastRowBottom: rows.at(-1)?.getBoundingClientRect().bottom ?? 0,
      noticeTop: notice.hidden ? innerHeight : notice.getBoundingClientRect().top,
      terminalBottom: terminal.bottom,
    };
  });
  check(!look.tooWide, `nothing is wider than the window ${stage}`);
  check(
    look.fills && look.around.length === 1 && look.around[0] === JSON.stringify({ r: 255, g: 255, b: 255, a: 1 }),
    `the terminal fills the window ${stage}, with no band of another colour beside its cells`,
    look.around.join(", "),
  );
  check(
    look.lastRowBottom <= look.noticeTop && look.terminalBottom <= look.noticeTop + 1,
    `nothing covers the dialogue's last line ${stage}`,
    JSON.stringify(look),
  );
}
