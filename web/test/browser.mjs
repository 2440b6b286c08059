// The page in headless Chromium, as a person uses it: a whole dialogue typed on the page's keyboard,
// read back from the terminal's screen, cell by cell, colours included. Needs the site that
// web/build makes, Debian's chromium, and playwright-core from web/package-lock.json.
//
//   node web/test/browser.mjs [SCREENSHOT_FOLDER]     (default build-web/screenshots)
//
// Serves the site with web/serve on a free port of 127.0.0.1 for the length of the test, or opens
// the one served at CALCULATOR_SITE_URL (.ci/web's test of the release's zip). Ends with
// "N passed, N failed" and exits 1 when a check failed.

import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { REPOSITORY } from "./harness.mjs";
import {
  BRIGHT_BLUE,
  BRIGHT_RED,
  BRIGHT_WHITE,
  GREEN,
  cellAt,
  cellOfText,
  check,
  endedNotice,
  focusIsInTerminal,
  lastLine,
  playOnPage,
  programEnded,
  screenText,
  sizeTerminal,
  terminalSize,
  waitForScreen,
  waitForText,
} from "./page_screen.mjs";

const screenshots = resolve(process.argv[2] ?? join(REPOSITORY, "build-web/screenshots"));
mkdirSync(screenshots, { recursive: true });

const PICTURE_FIRST_LINE = " /////,^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^";
const PICTURE_LAST_LINE = "  ^,,/////////////////////////////,,^^";
const NAME_QUESTION = "Before we start, please enter your name: ";

async function screenshot(page, name) {
  await page.screenshot({ path: join(screenshots, name) });
}

// --- The dialogue ------------------------------------------------------------------------------------

async function firstRun(page) {
  let rows = await waitForText(page, NAME_QUESTION);
  const [columns, lines] = await terminalSize(page);
  check(columns >= 80 && lines >= 24, `the terminal fills a 1024x640 window with 80x24 or more: ${columns}x${lines}`);
  const filled = await cellAt(page, lines - 1, columns - 1);
  check(filled.background === BRIGHT_WHITE, "the start-up fill paints the whole screen bright white", JSON.stringify(filled));
  await sizeTerminal(page, 80, 24);
  check(rows[0] === NAME_QUESTION.trimEnd(), "the name question on the top row");
  check(await focusIsInTerminal(page), "the keyboard's focus is in the terminal when the page opens");
  const question = await cellAt(page, 0, 0);
  check(
    question.foreground === BRIGHT_BLUE && question.background === BRIGHT_WHITE,
    "the question is bright blue on bright white",
    JSON.stringify(question),
  );

  await page.keyboard.type("Anx");
  await page.keyboard.press("Backspace");
  await page.keyboard.type("n");
  rows = await waitForText(page, `${NAME_QUESTION}Ann`);
  check(rows[0] === `${NAME_QUESTION}Ann`, "the typo is mended by Backspace on the screen", rows[0]);
  await page.keyboard.press("Enter");

  await waitForText(page, "|[I] See Intro    |");
  const box = await cellOfText(page, "|[I] See Intro");
  check(box.foreground === BRIGHT_RED && box.background === BRIGHT_WHITE, "the option box is bright red", JSON.stringify(box));
  await page.keyboard.type("i\n");
  await waitForText(page, "Please make DOS Full Screen, then press enter");
  await page.keyboard.press("Enter");

  // The intro at 80x24: every frame shows the picture's top lines, from the first on the top row,
  // and nothing below the last row but one.
  const seen = { frames: 0, topRowAlways: true, lastRowEmpty: true, calculatorInMenu: false };
  rows = await waitForScreen(
    page,
    (screen) => {
      if (!screen[0].startsWith(" /////")) return false;
      seen.frames += 1;
      seen.topRowAlways &&= screen[0] === PICTURE_FIRST_LINE;
      seen.lastRowEmpty &&= screen[23] === "";
      seen.calculatorInMenu ||= screen.some((row) => /M {2}Calculator +> {2}H/.test(row));
      return screen.some((row) => row.includes("Now Opening Calculator..."));
    },
    "the intro up to \"Now Opening Calculator...\"",
  );
  await screenshot(page, "intro-80x24.png");
  check(seen.topRowAlways, "the intro's first picture line stays on the top row at 80x24");
  check(seen.lastRowEmpty, "the intro fits 80x24: nothing on the last row, nothing scrolled");
  check(seen.calculatorInMenu, "the player's menu scrolls to \"Calculator\"");
  check(rows.some((row) => row.includes("Now Opening Calculator...")), "\"Now Opening Calculator...\" is shown");

  await waitForText(page, "Hello, and welcome to the calculator Ann, I hope you enjoy your time with me.");
  await waitForText(page, "Please enter an option or operation from above: ");
  await page.keyboard.type("x\n");
  await waitForText(page, "ERROR: You have entered an invalid operator, please enter a valid one!");
  check(true, "a wrong menu key is rejected with the error line");

  await waitForScreen(page, (screen) => lastLine(screen).startsWith("Please enter an option"), "the menu asked again");
  await page.keyboard.type("h\n");
  await waitForText(page, "Please enter a number corresponding to the operation");
  await page.keyboard.type("4\n");
  await waitForText(page, "The operation inverse to multiplication");
  const definition = await cellOfText(page, "The operation inverse to multiplication");
  check(definition.foreground === GREEN, "a definition is green", JSON.stringify(definition));
  await waitForText(page, "Please enter option from above: ");
  await page.keyboard.type("g\n");

  await waitForScreen(page, (screen) => lastLine(screen).startsWith("Please enter an option"), "the menu again");
  await page.keyboard.type("4\n7\n2\n");
  rows = await waitForText(page, "The result is = 3.5");
  check(rows.includes("You chose the operation: Division"), "7 / 2: the operation named");
  check(rows.includes("The result is = 3.5"), "7 / 2 = 3.5");
  await waitForText(page, "Enter an option from above: ");
  await screenshot(page, "division-80x24.png");

  await page.keyboard.type("y\n1\nabc\n");
  await waitForText(page, "ERROR: You have entered an invalid number, please enter a valid one!");
  check(true, "a text that is not a number is answered with the error line");
  await page.keyboard.type("1\n2\n");
  await waitForText(page, "The result is = 3");
  await page.keyboard.type("n\n");
  rows = await waitForText(page, "Press any key to continue . . . ");
  check(rows[0] === "Press any key to continue . . .", "the key wait on a cleared screen", rows[0]);

  await page.keyboard.press("z");
  await programEnded(page);
  const notice = await endedNotice(page);
  check(notice.shown && /has ended/.test(notice.text), "one key ends the key wait, and the page says the program ended", notice.text);
  check(notice.focused === "run-again", "the offer to run it again has the keyboard's focus");
  rows = await screenText(page);
  check(!rows.join("\n").includes("z"), "the key that ended the wait is not shown");
  await screenshot(page, "ended-80x24.png");
}

async function secondRun(page) {
  // Enter on the focused button: the program starts again, without a reload.
  await page.keyboard.press("Enter");
  let rows = await waitForText(page, NAME_QUESTION);
  check(rows[0] === NAME_QUESTION.trimEnd() && !(await endedNotice(page)).shown, "run again: a fresh screen and a new run");
  check(await focusIsInTerminal(page), "the keyboard's focus is back in the terminal");
  await page.keyboard.type("Bo\ni\n");
  await waitForText(page, "Please make DOS Full Screen, then press enter");
  await page.keyboard.press("Enter");
  await waitForScreen(page, (screen) => screen[0] === PICTURE_FIRST_LINE, "the intro's first frame");

  // A larger window during the intro: the frames after the resize are whole (33 lines).
  await sizeTerminal(page, 100, 40);
  rows = await waitForScreen(
    page,
    (screen) => screen[32] === PICTURE_LAST_LINE && screen.some((row) => row.includes("Now Opening Calculator...")),
    "a whole frame after the window grew",
  );
  check(rows[0] === PICTURE_FIRST_LINE && rows[33] === "", "after a resize between frames, the frames fill the new size");
  await screenshot(page, "intro-100x40.png");

  // Typed ahead while the intro plays: kept for the questions that follow, as a terminal keeps it.
  await page.keyboard.type("4\n9\n2\n");
  rows = await waitForText(page, "The result is = 4.5");
  check(rows.includes("Your first number: 9"), "answers typed ahead during the intro are kept for the questions");
  await waitForText(page, "Enter an option from above: ");
  await screenshot(page, "division-100x40.png");

  // Ctrl-D at a question: the end of the input ends the program there, with status 0.
  await page.keyboard.press("Control+d");
  await programEnded(page);
  const notice = await endedNotice(page);
  check(notice.shown && !/status/.test(notice.text), "Ctrl-D at a question ends the program (status 0)", notice.text);

  await page.click("#run-again");
  await waitForText(page, NAME_QUESTION);
  check(true, "run again by a click");
}

async function interruptedRun(page) {
  // Ctrl-C while the intro plays ends the program there, as a terminal's interrupt does; the
  // program stays silent from then on, also once it runs again.
  await page.keyboard.type("Cy\ni\n");
  await waitForText(page, "Please make DOS Full Screen, then press enter");
  await page.keyboard.press("Enter");
  await waitForScreen(page, (screen) => screen[0] === PICTURE_FIRST_LINE, "the intro's first frame");
  await page.keyboard.press("Control+c");
  await programEnded(page);
  const notice = await endedNotice(page);
  check(/exit status 130/.test(notice.text), "Ctrl-C ends the program with the status of an interrupt", notice.text);
  const atInterrupt = await screenText(page);
  check(atInterrupt.some((row) => row.endsWith("^C")), "the interrupt shows as ^C");
  await page.waitForTimeout(1000);
  check((await screenText(page)).join("\n") === atInterrupt.join("\n"), "no frame follows the interrupt");
  // Output the terminal has yet to draw when the program is run again (as on a loaded machine):
  // drawn before the new run's fresh screen, never on it.
  await page.evaluate(() => {
    for (let piece = 0; piece < 400; piece += 1) window.calculatorTerminal.write(`${"left over ".repeat(1000)}\n`);
  });
  await page.keyboard.press("Enter");
  await waitForText(page, NAME_QUESTION);
  await page.waitForTimeout(2500);
  const rows = await screenText(page);
  check(
    rows[0] === NAME_QUESTION.trimEnd() && rows.slice(1).every((row) => row === ""),
    "the next run starts on a fresh screen, and the interrupted program stays silent in it",
    rows.join("\n"),
  );
}

console.log(`screenshots in ${screenshots}`);
await playOnPage({ viewport: { width: 1024, height: 640 } }, async (page, url) => {
  await page.goto(url);
  await firstRun(page);
  await secondRun(page);
  await interruptedRun(page);
});
