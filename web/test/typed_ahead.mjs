// Answers typed ahead on the page, in headless Chromium: the dialogue from the name to the second
// number typed at once, or answer by answer with gaps of 0, 150 and 400 ms, at 80x24 and on an
// emulated phone (390x844, its keyboard's words committed as phone.mjs commits them). However fast
// they come, each answer shows on its question's line, after the question, and the transcript for
// screen readers has it once, there; and a line that answers two questions shows its rest after the
// second.
//
//   node web/test/typed_ahead.mjs
//
// Ends with "N passed, N failed" and exits 1 when a check failed.

import {
  check,
  lastLine,
  playOnPage,
  screenLinesIn,
  sizeTerminal,
  terminalSize,
  waitForScreen,
  waitForText,
} from "./page_screen.mjs";

const DIALOGUE = [
  ["Before we start, please enter your name:", "Ann"],
  ["Enter a choice from above:", "s"],
  ["Please enter an option or operation from above:", "4"],
  ["Please enter a number, then press enter:", "7"],
  ["Thanks, Ann, Please enter a second number, then press enter:", "2"],
];
const LAST_QUESTION = "Enter an option from above:";
// Between the answers, in milliseconds; null: all of them in one piece.
const GAPS = [null, 0, 150, 400];

// In the page, before the first answer (with screenLinesIn there): the screen's lines as they
// stand before every clear of the screen, and every line the transcript ever held.
function recordDialogue() {
  const terminal = window.calculatorTerminal;
  const screenLines = () => window.screenLinesIn(terminal);
  const screens = [];
  const transcript = document.getElementById("transcript");
  const paragraphs = [...transcript.children];
  // Run as the terminal parses the erase, before it erases.
  terminal.parser.registerCsiHandler({ final: "J" }, (params) => {
    if (params[0] === 2) screens.push(screenLines());
    return false;
  });
  new MutationObserver((changes) => {
    for (const change of changes) paragraphs.push(...[...change.addedNodes].filter((node) => node.nodeName === "P"));
  }).observe(transcript, { childList: true });
  window.dialogueRecord = () => ({
    screens: [...screens, screenLines()],
    transcript: paragraphs.map((paragraph) => paragraph.textContent.replace(/\s+/g, " ").trim()),
  });
}

// Types the answers as `keyboard` types them, and checks the screens and the transcript once the
// program has read them all.
async function playTypedAhead(page, url, keyboard, setting) {
  for (const gap of GAPS) {
    const typing = gap === null ? "typed at once" : `typed ${gap} ms apart`;
    const what = `${setting}, ${typing}`;
    await page.goto(url);
    await waitForText(page, DIALOGUE[0][0]);
    await page.evaluate(`window.screenLinesIn = ${screenLinesIn}`);
    await page.evaluate(recordDialogue);
    if (gap === null) {
      await keyboard.commit(DIALOGUE.map(([, answer]) => `${answer}\n`).join(""));
    } else {
      for (const [, answer] of DIALOGUE) {
        await keyboard.answer(answer);
        await page.waitForTimeout(gap);
      }
    }
    await waitForScreen(page, (rows) => lastLine(rows) === LAST_QUESTION, `"${LAST_QUESTION}" after the answers ${typing}`);
    const { screens, transcript } = await page.evaluate(() => window.dialogueRecord());
    const shown = screens.flat();
    for (const [question, answer] of DIALOGUE) {
      const expected = `${question} ${answer}`;
      const onScreen = shown.filter((line) => line.startsWith(question));
      check(
        onScreen.length > 0 && onScreen.every((line) => line === expected),
        `${what}: "${answer}" on the line of "${question}"`,
        screens.map((lines) => lines.join("\n")).join("\n-- the screen is cleared --\n"),
      );
      const heard = transcript.filter((line) => line.startsWith(question));
      check(
        heard.length === 1 && heard[0] === expected,
        `${what}: the transcript has "${answer}" once, at "${question}"`,
        transcript.join("\n"),
      );
    }
  }
}

// A line that answers two questions (the menu takes one key of it, a number question one number):
// the question that reads its rest shows that rest after itself, as if typed there.
const LINE_RESTS = [
  {
    what: "10 at the operations menu: addition, and the 0 as its first number",
    typed: "Ann\ns\n10\n5\n",
    shown: ["Please enter a number, then press enter: 0", "Thanks, Ann, Please enter a second number, then press enter: 5"],
    result: "The result is = 5",
  },
  {
    what: "7 2 at the first number: the 2 as the second",
    typed: "Ann\ns\n4\n7 2\n",
    shown: ["Please enter a number, then press enter: 7 2", "Thanks, Ann, Please enter a second number, then press enter: 2"],
    result: "The result is = 3.5",
  },
];

async function playLineRests(page, url) {
  for (const { what, typed, shown, result } of LINE_RESTS) {
    await page.goto(url);
    await waitForText(page, DIALOGUE[0][0]);
    await page.keyboard.type(typed);
    const rows = await waitForText(page, result);
    check(
      shown.every((line) => rows.includes(line)),
      `${what}: each question shows what it read`,
      rows.join("\n"),
    );
  }
}

await playOnPage({ viewport: { width: 1024, height: 640 } }, async (page, url) => {
  await page.goto(url);
  await waitForText(page, DIALOGUE[0][0]);
  await sizeTerminal(page, 80, 24);
  check(String(await terminalSize(page)) === "80,24", "the terminal is 80x24");
  const keyboard = {
    commit: (text) => page.keyboard.insertText(text),
    answer: (answer) => page.keyboard.type(`${answer}\n`),
  };
  await playTypedAhead(page, url, keyboard, "at 80x24");
  await playLineRests(page, url);
});

// A phone's keyboard commits each word it composed, and Enter as a line break (Gboard).
const phone = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
await playOnPage(phone, async (page, url) => {
  const cdp = await page.context().newCDPSession(page);
  const keyboard = {
    commit: (text) => cdp.send("Input.insertText", { text }),
    async answer(answer) {
      await cdp.send("Input.imeSetComposition", { text: answer, selectionStart: answer.length, selectionEnd: answer.length });
      await keyboard.commit(answer);
      await keyboard.commit("\n");
    },
  };
  await playTypedAhead(page, url, keyboard, "on a phone");
});
