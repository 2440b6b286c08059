// Editing a line on the page in headless Chromium, as a person types it: each case on a fresh page,
// read back from the terminal's screen and from what the program then writes with the line. Needs
// the site that web/build makes, Debian's chromium, and playwright-core from web/package-lock.json.
//
//   node web/test/line_editing.mjs
//
// Ends with "N passed, N failed" and exits 1 when a check failed.

import { launchChromium, serveSite } from "./harness.mjs";
import { check, lastLine, reportChecks, screenText, sizeTerminal, waitForScreen, waitForText } from "./page_screen.mjs";

const NAME_QUESTION = "Before we start, please enter your name: ";
const INTRO_QUESTION = "Enter a choice from above: ";
const WELCOME = "Hello, and welcome to the calculator ";
const WELCOME_END = ", I hope you enjoy your time with me.";
const INVALID_CHOICE = "ERROR: You have entered an invalid operator, please enter a valid one!";
const OPERATION_QUESTION = "Please enter an option or operation from above: ";
const LONGEST_NAME = 64 * 1024;

// The whole buffer, scrollback included, as lines: rows that continue the one above joined to it.
const bufferLines = (page) =>
  page.evaluate(() => {
    const buffer = window.calculatorTerminal.buffer.active;
    const lines = [];
    for (let row = 0; row < buffer.length; row += 1) {
      const line = buffer.getLine(row);
      const text = line.translateToString(true);
      if (line.isWrapped && lines.length > 0) lines[lines.length - 1] += text;
      else lines.push(text);
    }
    return lines;
  });

// The rows from the name question's down to the last that is not empty.
async function questionRows(page) {
  const rows = await screenText(page);
  const first = rows.findIndex((row) => row.startsWith(NAME_QUESTION.trim()));
  const last = rows.findLastIndex((row) => row !== "");
  return rows.slice(first, last + 1);
}

// Types the name as keys (or runs `typeName`), hands it over, skips the intro, and gives the name the
// welcome then greets.
async function welcomedName(page, typeName) {
  await typeName();
  await page.keyboard.press("Enter");
  await waitForText(page, INTRO_QUESTION);
  await page.keyboard.type("s\n");
  await waitForText(page, OPERATION_QUESTION);
  const welcome = (await bufferLines(page)).find((line) => line.startsWith(WELCOME));
  return welcome?.slice(WELCOME.length, welcome.indexOf(WELCOME_END));
}

const CASES = {
  async "60 characters and 30 Backspaces at 800x480: the screen and the program have the 30 left"(page) {
    const typed = "0123456789".repeat(6);
    await page.keyboard.type(typed);
    for (let i = 0; i < 30; i += 1) await page.keyboard.press("Backspace");
    const rows = await questionRows(page);
    check(rows.join("") === NAME_QUESTION + typed.slice(0, 30) && rows.length === 1, "the screen shows the question and the 30", rows.join("\n"));
    const name = await welcomedName(page, async () => {});
    check(name === typed.slice(0, 30), "the program greets the 30", name);
  },

  async "wide characters take two columns and one Backspace each"(page) {
    await page.keyboard.type("日本Z");
    await page.keyboard.press("Backspace");
    await page.keyboard.type("語");
    const rows = await questionRows(page);
    check(rows.length === 1 && rows[0] === `${NAME_QUESTION}日本語`, "the screen shows 日本語 after the question, no gap", rows.join("\n"));
    const cursor = await page.evaluate(() => window.calculatorTerminal.buffer.active.cursorX);
    check(cursor === NAME_QUESTION.length + 6, "the cursor stands after six columns", String(cursor));
    const name = await welcomedName(page, async () => {});
    check(name === "日本語", "the program greets 日本語", name);
  },

  async "combining marks, flags and families: one Backspace erases one character as it shows"(page) {
    const name = await welcomedName(page, async () => {
      await page.keyboard.insertText("Zoe\u0301🇫🇷👨‍👩‍👧x");
      for (const left of ["Zoe\u0301🇫🇷👨‍👩‍👧", "Zoe\u0301🇫🇷", "Zoe\u0301", "Zo"]) {
        await page.keyboard.press("Backspace");
        const rows = await questionRows(page);
        check(rows.length === 1 && rows[0] === NAME_QUESTION + left, `one Backspace leaves ${left}`, rows.join("\n"));
      }
      await page.keyboard.insertText("e\u0301");
    });
    check(name === "Zoe\u0301", "the program greets Zoé (e and its accent)", JSON.stringify(name));
  },

  async "a resize while typing redraws the line in its new shape and never erases the question"(page) {
    const typed = "Zoë 日本語 😀 ".repeat(5).trim();
    await page.keyboard.insertText(typed);
    for (const [columns, rows] of [
      [40, 20],
      [100, 30],
      [25, 20],
    ]) {
      await sizeTerminal(page, columns, rows);
      const shown = await waitForScreen(page, (screen) => screen.join("").includes(typed.slice(-6)), "the line after the resize");
      const text = (await bufferLines(page)).find((line) => line.startsWith(NAME_QUESTION.slice(0, 10)));
      check(text === NAME_QUESTION + typed, `at ${columns}x${rows} the question and the line, whole`, shown.join("\n"));
    }
    for (let i = 0; i < [...typed].length + 5; i += 1) await page.keyboard.press("Backspace");
    const text = (await bufferLines(page)).find((line) => line.startsWith(NAME_QUESTION.slice(0, 10)));
    check(text === NAME_QUESTION, "Backspace erases the line and stops at the question", JSON.stringify(text));
  },

  async "Left, Right, Home, End and Delete edit inside the line; no arrow enters it"(page) {
    const name = await welcomedName(page, async () => {
      await page.keyboard.type("Anx");
      for (const key of ["ArrowLeft", "ArrowLeft", "ArrowUp", "Home", "Delete"]) await page.keyboard.press(key);
      await page.keyboard.type("J");
      await page.keyboard.press("End");
      await page.keyboard.press("ArrowLeft");
      await page.keyboard.type("e");
      await page.keyboard.press("ArrowRight");
      await page.keyboard.type("!");
      await page.keyboard.press("F1");
      const rows = await questionRows(page);
      check(rows.length === 1 && rows[0] === `${NAME_QUESTION}Jnex!`, "the screen shows the edited line", rows.join("\n"));
    });
    check(name === "Jnex!", "the program greets the edited line, no escape sequence in it", JSON.stringify(name));
  },

  async "Up and Down bring back the lines typed before"(page) {
    await page.keyboard.type("Ann\n");
    await waitForText(page, INTRO_QUESTION);
    await page.keyboard.type("x\n");
    await waitForScreen(page, (rows) => rows.some((row) => row.startsWith("ERROR")) && lastLine(rows) === INTRO_QUESTION.trim(), "the question again");
    await page.keyboard.press("ArrowUp");
    await waitForScreen(page, (rows) => lastLine(rows) === `${INTRO_QUESTION}x`, "the last line brought back");
    await page.keyboard.press("ArrowUp");
    await waitForScreen(page, (rows) => lastLine(rows) === `${INTRO_QUESTION}Ann`, "the line before it");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await waitForScreen(page, (rows) => lastLine(rows) === INTRO_QUESTION.trim(), "the empty line being typed");
    check(true, "Up and Down go through the run's lines and back to the one being typed");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Control+u");
    await page.keyboard.type("s\n");
    await waitForText(page, OPERATION_QUESTION);
    check(true, "a line brought back and erased with Ctrl-U leaves the answer typed after it");
  },

  async "a line typed during the intro stays off its frames and comes back after the next question"(page) {
    await page.keyboard.type("Ann\ni\n");
    await waitForText(page, "Please make DOS Full Screen, then press enter");
    await page.keyboard.press("Enter");
    await waitForScreen(page, (rows) => rows[0].startsWith(" /////"), "the intro's first frame");
    await page.keyboard.type("4");
    // The 4 shows at once, as typed keys do, until the next frame: from then on no frame has it.
    const typedOn = (await screenText(page)).join("\n");
    let nextFrameCame = false;
    let framesWithTheLine = 0;
    const rows = await waitForScreen(
      page,
      (screen) => {
        const frame = screen[0].startsWith(" /////");
        if (frame && nextFrameCame && screen.some((row) => row.endsWith("4"))) framesWithTheLine += 1;
        nextFrameCame ||= frame && screen.join("\n").replace(/4$/m, "") !== typedOn.replace(/4$/m, "");
        return lastLine(screen) === `${OPERATION_QUESTION}4`;
      },
      "the typed 4 after the operations question",
    );
    check(framesWithTheLine === 0, "the intro's frames are drawn without the typed line below them", `${framesWithTheLine} times`);
    check(lastLine(rows) === `${OPERATION_QUESTION}4`, "the typed line comes back after the question that reads it");
  },

  async "é at a one-key question is one wrong answer: one error line"(page) {
    await page.keyboard.type("Ann\n");
    await waitForText(page, INTRO_QUESTION);
    await page.keyboard.type("é\n");
    // The question asked again, and nothing more for a while: every error line is out.
    let before = [];
    await waitForScreen(
      page,
      (screen) => {
        const settled = lastLine(screen) === INTRO_QUESTION.trim() && screen.join("\n") === before.join("\n");
        before = screen;
        return settled && screen.includes(INVALID_CHOICE);
      },
      "the question after the error",
    );
    // An error line after the question asked again stands on the question's row, and may wrap.
    const errors = (await bufferLines(page)).join("\n").split(INVALID_CHOICE).length - 1;
    check(errors === 1, "one error line for é", `${errors} error lines`);
  },

  async "a paste of 64 KiB reaches the program whole"(page) {
    const pasted = "0123456789abcdef".repeat(LONGEST_NAME / 16);
    const name = await welcomedName(page, () =>
      page.evaluate((text) => {
        const clipboardData = new DataTransfer();
        clipboardData.setData("text/plain", text);
        const paste = new ClipboardEvent("paste", { clipboardData, bubbles: true, cancelable: true });
        document.querySelector(".xterm-helper-textarea").dispatchEvent(paste);
      }, pasted),
    );
    check(name === pasted, "the program greets all 65536 characters", `${name?.length} characters`);
  },
};

const { server, url } = await serveSite();
const browser = await launchChromium();
try {
  for (const [name, run] of Object.entries(CASES)) {
    const page = await browser.newPage({ viewport: { width: 800, height: 480 } });
    const problems = [];
    page.on("pageerror", (error) => problems.push(error.message));
    page.on("console", (message) => {
      if (message.type() === "error" || message.type() === "warning") problems.push(message.text());
    });
    try {
      await page.goto(url);
      await waitForText(page, NAME_QUESTION);
      console.log(`# ${name}`);
      await run(page);
      check(problems.length === 0, `${name}: no errors or warnings in the page's console`, problems.join("\n"));
    } catch (error) {
      check(false, `${name}: ran to its end`, error.stack);
    } finally {
      await page.close();
    }
  }
} finally {
  await browser.close();
  server.kill();
}
reportChecks();
