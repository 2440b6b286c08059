// What the page's browser tests share: the checks and their count, and the page's screen read
// through window.calculatorTerminal (the xterm.js Terminal), cell by cell, colours included.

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

// Waits until the window has the size given and the page has handled its resize: the resize event
// comes before the next animation frame, so two frames later the page has taken it, however loaded
// the machine; the line mode then fits the terminal once the writes before it are on the screen.
export async function windowSettled(page, width, height) {
  await page.waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [width, height]);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.evaluate(() => new Promise((resolve) => window.calculatorTerminal.write("", resolve)));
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
