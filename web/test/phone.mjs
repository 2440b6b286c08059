// The page on a phone, in headless Chromium's phone emulation (390x844, touch): a tap raises the
// keyboard, and what Android keyboards send gives the program exactly the line typed, twenty times
// out of twenty: words composed and committed, Backspace in the middle of a composition (as Gboard
// sends it, and as a key), a suggestion that replaces a word, a Japanese input method converting
// its composition, and Enter as those keyboards send it (key code 229 and a line break after a
// committed word, or the Enter key while a word is being composed). Then a whole dialogue, with a
// screenshot of each stage. The keyboards are modelled with Chrome DevTools Protocol: composition
// updates (Input.imeSetComposition), commits (Input.insertText) and key events
// (Input.dispatchKeyEvent).
//
//   node web/test/phone.mjs [SCREENSHOT_FOLDER]     (default build-web/screenshots)
//
// Ends with "N passed, N failed" and exits 1 when a check failed.

import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { REPOSITORY } from "./harness.mjs";
import { WAIT_MS, check, focusIsInTerminal, lookIsFinished, playOnPage, programEnded, screenLinesIn, waitForScreen } from "./page_screen.mjs";

const screenshots = resolve(process.argv[2] ?? join(REPOSITORY, "build-web/screenshots"));
mkdirSync(screenshots, { recursive: true });

const TRIALS = 20;
const NAME = "Ann Zoë the 日本語";
const NAME_QUESTION = "Before we start, please enter your name:";

// The screen's lines as a person reads them on a phone's narrow screen.
const screenLines = (page) => page.evaluate(screenLinesIn);

async function waitForLine(page, test, what) {
  const deadline = Date.now() + WAIT_MS;
  let lines = [];
  while (Date.now() < deadline) {
    lines = await screenLines(page);
    const found = lines.find(test);
    if (found !== undefined) return found;
    await page.waitForTimeout(25);
  }
  throw new Error(`the screen shows no line with ${what}:\n${lines.join("\n")}`);
}
const waitForLineWith = (page, text) => waitForLine(page, (line) => line.includes(text), `"${text}"`);

// An Android keyboard, as Chromium takes it from the system's input method.
function androidKeyboard(cdp) {
  const key = (type, windowsVirtualKeyCode, key, extra = {}) =>
    cdp.send("Input.dispatchKeyEvent", { type, windowsVirtualKeyCode, key, code: key, ...extra });
  const keyboard = {
    compose: (text, replacing) =>
      cdp.send("Input.imeSetComposition", {
        text,
        selectionStart: text.length,
        selectionEnd: text.length,
        ...(replacing && { replacementStart: replacing[0], replacementEnd: replacing[1] }),
      }),
    commit: (text) => cdp.send("Input.insertText", { text }),
    // Most keys come as key code 229 ("Unidentified"), with their text through the input method.
    async key229(then) {
      await key("keyDown", 229, "Unidentified");
      await then();
      await key("keyUp", 229, "Unidentified");
    },
    async backspaceKey() {
      await key("rawKeyDown", 8, "Backspace");
      await key("keyUp", 8, "Backspace");
    },
    async enterKey() {
      await key("keyDown", 13, "Enter", { text: "\r" });
      await key("keyUp", 13, "Enter");
    },
    // A word typed letter by letter into a composition, then committed.
    async word(text) {
      for (let length = 1; length <= text.length; length += 1) await keyboard.key229(() => keyboard.compose(text.slice(0, length)));
      await keyboard.commit(text);
    },
    // Enter after a committed word, as Gboard sends it: key code 229 and a line break.
    enter: () => keyboard.key229(() => keyboard.commit("\n")),
  };
  return keyboard;
}

// "Ann Zoë the 日本語", typed as a phone's keyboard types it; `trial` picks the variants.
async function typeName(page, keyboard, trial) {
  await keyboard.word("Ann");
  await keyboard.commit(" ");
  // Zx, then Backspace while x is still being composed.
  await keyboard.key229(() => keyboard.compose("Z"));
  await keyboard.key229(() => keyboard.compose("Zx"));
  if (trial % 2 === 0) await keyboard.key229(() => keyboard.compose("Z"));
  else await keyboard.backspaceKey();
  await keyboard.key229(() => keyboard.compose("Zo"));
  await keyboard.key229(() => keyboard.compose("Zoë"));
  await keyboard.commit("Zoë ");
  // "teh ", and the suggestion "the " put in its place.
  await keyboard.word("teh ");
  const typo = await page.evaluate(() => window.calculatorTerminal.textarea.value.lastIndexOf("teh "));
  await keyboard.compose("the ", [typo, typo + "teh ".length]);
  await keyboard.commit("the ");
  // A Japanese input method: the reading, then its conversion, then Enter.
  await keyboard.key229(() => keyboard.compose("にほんご"));
  await keyboard.key229(() => keyboard.compose("日本語"));
  if (trial % 4 < 2) {
    await keyboard.commit("日本語");
    await keyboard.enter();
  } else {
    await keyboard.enterKey();
  }
}

async function tapTerminal(page) {
  const box = await page.locator("#terminal").boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
}

async function endRun(page) {
  await page.keyboard.press("Control+c");
  await programEnded(page);
}

async function trials(page, keyboard) {
  const attributes = await page.evaluate(() =>
    ["autocapitalize", "autocorrect", "autocomplete", "spellcheck", "enterkeyhint"]
      .map((name) => `${name}=${window.calculatorTerminal.textarea.getAttribute(name)}`)
      .join(" "),
  );
  check(
    attributes === "autocapitalize=off autocorrect=off autocomplete=off spellcheck=false enterkeyhint=send",
    "the keyboard's textarea asks for no capitals, corrections or completions, and names its Enter key",
    attributes,
  );
  const results = [];
  for (let trial = 0; trial < TRIALS; trial += 1) {
    await waitForLineWith(page, NAME_QUESTION);
    // The focus comes from a tap, and not from the page: the keyboard would not show otherwise.
    await page.evaluate(() => document.activeElement.blur());
    await tapTerminal(page);
    const tapped = await focusIsInTerminal(page);
    await typeName(page, keyboard, trial);
    // Enter ended the line: the next question comes, and the intro skipped, the welcome with the
    // name the program read.
    await waitForLineWith(page, "Enter a choice from above:");
    const echoed = await waitForLineWith(page, NAME_QUESTION);
    await keyboard.word("s");
    await keyboard.enter();
    const welcome = await waitForLineWith(page, "Hello, and welcome to the calculator");
    const emptied = await page.evaluate(() => window.calculatorTerminal.textarea.value === "");
    results.push({ trial, tapped, echoed, welcome, emptied });
    await endRun(page);
    await page.tap("#run-again");
  }
  const count = (test) => results.filter(test).length;
  check(
    count(({ tapped, welcome, emptied }) => tapped && welcome.includes(`calculator ${NAME}, I hope`) && emptied) === TRIALS,
    `a tap, composed words, Backspace and Enter give the program the exact line, ${TRIALS} times out of ${TRIALS}`,
    JSON.stringify(results, null, 1),
  );
  // The line mode shows the line as it is edited: a conversion erases the reading's wide characters
  // by the columns they took.
  check(
    count(({ echoed }) => echoed === `${NAME_QUESTION} ${NAME}`) === TRIALS,
    `the screen shows the line as it was typed, ${TRIALS} times out of ${TRIALS}`,
    [...new Set(results.map(({ echoed }) => echoed))].join("\n"),
  );
}

// A whole dialogue on the phone, with a screenshot and the look checked at each stage.
async function dialogue(page, keyboard) {
  const stage = async (name) => {
    await lookIsFinished(page, `on a phone at ${name.replace(/^\d-/, "").replace("-", " ")}`);
    await page.screenshot({ path: join(screenshots, `phone-${name}.png`) });
  };
  await waitForLineWith(page, NAME_QUESTION);
  await tapTerminal(page);
  const font = await page.evaluate(() => parseFloat(getComputedStyle(document.querySelector(".xterm-rows")).fontSize));
  check(font >= 14, `the terminal's text is readable on a phone: ${font}px`);
  await keyboard.key229(() => keyboard.compose("An"));
  await stage("1-composing");
  await keyboard.key229(() => keyboard.compose("Ann"));
  await keyboard.enterKey();
  await waitForLineWith(page, "Enter a choice from above:");
  await stage("2-intro-choice");
  await keyboard.word("i");
  await keyboard.enter();
  await waitForLineWith(page, "Press any key to continue");
  await keyboard.enter();
  await waitForScreen(page, (rows) => rows[0].startsWith(" /////"), "an intro frame");
  const [columns] = await page.evaluate(() => [window.calculatorTerminal.cols]);
  check(columns >= 38, `the intro's picture (38 columns) fits a phone's width: ${columns} columns`);
  await stage("3-intro");
  await waitForLineWith(page, "Please enter an option or operation from above:");
  await stage("4-menu");
  for (const [answer, next] of [
    ["4", "Please enter a number, then press enter:"],
    ["7", "Please enter a second number, then press enter:"],
    ["2", "Enter an option from above:"],
  ]) {
    await keyboard.word(answer);
    await keyboard.enter();
    await waitForLineWith(page, next);
  }
  check((await screenLines(page)).includes("The result is = 3.5"), "7 / 2 = 3.5 on a phone");
  await stage("5-result");
  await keyboard.word("n");
  await keyboard.enter();
  await waitForLineWith(page, "Press any key to continue");
  await keyboard.key229(() => keyboard.commit("z"));
  await programEnded(page);
  await stage("6-end");
}

console.log(`screenshots in ${screenshots}`);
const phone = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
await playOnPage(phone, async (page, url) => {
  const keyboard = androidKeyboard(await page.context().newCDPSession(page));
  await page.goto(url);
  await trials(page, keyboard);
  await dialogue(page, keyboard);
});
