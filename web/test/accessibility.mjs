// The page for everyone, in headless Chromium: what a screen reader is given (the accessibility tree
// and the live region's announcements, as Chrome DevTools Protocol and the DOM show them), axe-core's
// checks, the contrast of every text on the page, the keyboard alone, and that nothing covers the
// dialogue. The whole dialogue is played at 80x24 and in a large window, with a screenshot of each
// stage. Needs the site that web/build makes, Debian's chromium, and playwright-core and axe-core
// from web/package-lock.json.
//
//   node web/test/accessibility.mjs [SCREENSHOT_FOLDER]     (default build-web/screenshots)
//
// Ends with "N passed, N failed" and exits 1 when a check failed.

import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { INTRO_SENTENCE } from "../page/transcript.js";
import { REPOSITORY } from "./harness.mjs";
import {
  check,
  focusIsInTerminal,
  lastLine,
  lookIsFinished,
  playOnPage,
  programEnded,
  screenText,
  sizeTerminal,
  waitForScreen,
  waitForText,
  windowSettled,
} from "./page_screen.mjs";

const screenshots = resolve(process.argv[2] ?? join(REPOSITORY, "build-web/screenshots"));
mkdirSync(screenshots, { recursive: true });
const AXE = readFileSync(join(REPOSITORY, "web/node_modules/axe-core/axe.min.js"), "utf8");

const NAME = "Zoë 日本語 😀";
const NAME_QUESTION = "Before we start, please enter your name:";
// Words of the intro's picture, none of which may be announced.
const PICTURE_WORDS = ["/////", "^^^", "iPod", "Music", "Extras", "Backlight", "Now Opening", "Please wait"];

// --- What assistive technology is given ---------------------------------------------------------

// Every text the page adds to its live regions, from now on, in order: what a screen reader announces.
// (Texts are added in elements of their own; an element that holds others is counted in them.)
function recordAnnouncements() {
  if (window.announced) return;
  window.announced = [];
  new MutationObserver((changes) => {
    for (const change of changes) {
      for (const node of change.addedNodes) if (!node.firstElementChild) window.announced.push(node.textContent);
    }
  }).observe(document.querySelector("[aria-live]"), { childList: true, subtree: true });
}
const announcements = (page) => page.evaluate(() => window.announced.splice(0));

// The texts of the accessibility tree, as a screen reader reads them.
async function accessibleTexts(cdp) {
  const { nodes } = await cdp.send("Accessibility.getFullAXTree");
  return nodes.filter((node) => !node.ignored && node.role?.value === "StaticText").map((node) => node.name?.value ?? "");
}

async function axeFindsNothing(page, stage) {
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ content: AXE });
  const { violations } = await page.evaluate(() => window.axe.run());
  check(
    violations.length === 0,
    `axe-core finds no violation ${stage}`,
    violations.map((violation) => `${violation.id} (${violation.impact}): ${violation.nodes.map((node) => node.target).join(", ")}`).join("\n"),
  );
}

// --- Contrast ------------------------------------------------------------------------------------

// Every element with text of its own, as it shows, and its contrast with what lies behind it; the
// terminal's cursor; the focus ring of whatever has the focus. WCAG: text 4.5:1, the rest 3:1.
function measureContrast() {
  const { parse, over, background, ratio } = window.pageColours;
  const shows = (element) => {
    const box = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    return box.width > 0 && box.height > 0 && box.right > 0 && box.bottom > 0 && box.left < innerWidth && box.top < innerHeight &&
      style.visibility === "visible" && !element.closest(".unseen") && element.checkVisibility({ opacityProperty: true });
  };

  const texts = [];
  for (const element of document.body.querySelectorAll("*")) {
    const ownText = [...element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.data).join("").trim();
    if (ownText === "" || !shows(element)) continue;
    const behind = background(element);
    const colour = over(parse(getComputedStyle(element).color), behind);
    texts.push({ text: ownText.slice(0, 40), ratio: ratio(colour, behind) });
  }

  const cursor = document.querySelector(".xterm-rows .xterm-cursor");
  let cursorRatio = null;
  if (cursor) {
    // A block while the terminal has the focus, an outline when it has not.
    const style = getComputedStyle(cursor);
    const drawn = parse(cursor.classList.contains("xterm-cursor-outline") ? style.outlineColor : style.backgroundColor);
    cursorRatio = ratio(over(drawn, background(cursor.parentElement)), background(cursor.parentElement));
  }

  let focusRatio = null;
  const focused = document.activeElement;
  if (focused?.classList.contains("xterm-helper-textarea")) {
    const container = document.getElementById("terminal");
    const ring = getComputedStyle(container, "::after");
    if (ring.borderTopStyle !== "none" && parseFloat(ring.borderTopWidth) >= 2) focusRatio = ratio(parse(ring.borderTopColor), background(container));
  } else if (focused && focused !== document.body) {
    const style = getComputedStyle(focused);
    if (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 2) {
      focusRatio = ratio(parse(style.outlineColor), background(focused.parentElement));
    }
  }
  return { texts, cursorRatio, focusRatio, focus: focused?.id || focused?.className || "none" };
}

async function contrastHolds(page, stage) {
  const { texts, cursorRatio, focusRatio, focus } = await page.evaluate(measureContrast);
  const poor = texts.filter(({ ratio }) => ratio < 4.5);
  check(
    texts.length > 0 && poor.length === 0,
    `every text on the page ${stage} has a contrast of 4.5:1 or more (${texts.length} texts, the least ${Math.min(...texts.map(({ ratio }) => ratio)).toFixed(2)}:1)`,
    poor.map(({ text, ratio }) => `${ratio.toFixed(2)}:1 "${text}"`).join("\n"),
  );
  if (cursorRatio !== null) check(cursorRatio >= 3, `the cursor ${stage} has a contrast of 3:1 or more: ${cursorRatio.toFixed(2)}:1`);
  if (focus !== "none") check(focusRatio >= 3, `the focus (${focus}) shows ${stage}, at 3:1 or more: ${focusRatio?.toFixed(2)}:1`);
}

// --- The dialogue ----------------------------------------------------------------------------------

async function playDialogue(page, cdp, size) {
  const shoot = (stage) => page.screenshot({ path: join(screenshots, `everyone-${stage}-${size}.png`) });
  const at = (stage) => `at ${stage} (${size})`;
  await waitForText(page, NAME_QUESTION);
  await page.evaluate(recordAnnouncements);

  let texts = await accessibleTexts(cdp);
  check(texts.filter((text) => text.includes(NAME_QUESTION)).length === 1, `the accessibility tree holds the name question once (${size})`, texts.join("\n"));
  await axeFindsNothing(page, at("the name question"));
  await contrastHolds(page, at("the name question"));
  await lookIsFinished(page, at("the name question"));
  await shoot("1-name");

  await page.keyboard.type(`${NAME}\n`);
  await waitForText(page, "Enter a choice from above:");
  let heard = (await announcements(page)).join("\n");
  check(
    heard.includes(NAME) && ["OPTIONS", "I: See Intro", "S: Skip Intro", "Enter a choice from above:"].every((words) => heard.includes(words)),
    `after the name, the live region announces it and the intro choice, its box's words without the box (${size})`,
    heard,
  );
  check(!/[_|[\]]/.test(heard.replace(NAME, "")), `no underscore, bar or bracket of the box is announced (${size})`, heard);

  await page.keyboard.type("i\n");
  await waitForText(page, "Please make DOS Full Screen, then press enter");
  await page.keyboard.press("Enter");
  await waitForScreen(page, (rows) => rows[0].startsWith(" /////"), "an intro frame");
  await axeFindsNothing(page, at("an intro frame"));
  await contrastHolds(page, at("an intro frame"));
  await lookIsFinished(page, at("an intro frame"));
  await shoot("2-intro");
  texts = await accessibleTexts(cdp);
  check(
    texts.includes(INTRO_SENTENCE) && !texts.some((text) => PICTURE_WORDS.some((word) => text.includes(word))),
    `during the intro, the accessibility tree holds its sentence and no row of its picture (${size})`,
    texts.join("\n"),
  );
  await waitForText(page, "Hello, and welcome to the calculator");
  heard = await announcements(page);
  const intro = heard.slice(0, heard.findIndex((text) => text.includes("Hello, and welcome")));
  check(
    intro.filter((text) => text === INTRO_SENTENCE).length === 1 &&
      intro.every((text) => !PICTURE_WORDS.some((word) => text.includes(word))),
    `the intro is announced once, by one sentence, and no row of its picture is (${size})`,
    intro.join("\n"),
  );

  await waitForText(page, "Please enter an option or operation from above:");
  await axeFindsNothing(page, at("the menu"));
  await contrastHolds(page, at("the menu"));
  await lookIsFinished(page, at("the menu"));
  texts = await accessibleTexts(cdp);
  check(
    texts.includes("4: for division") && !texts.some((text) => /[_|[\]]/.test(text.replace(NAME, ""))),
    `the menu's box is read as its words: "4: for division", no underscore, bar or bracket (${size})`,
    texts.join("\n"),
  );
  await shoot("3-menu");

  // The keyboard alone: Tab and Shift-Tab are left to the browser, which moves the focus (out of
  // the page, when nothing else on it takes the focus), and neither is typed into the answer.
  await page.evaluate(() => {
    if (!window.tabs) addEventListener("keydown", (event) => event.key === "Tab" && setTimeout(() => window.tabs.push(event.defaultPrevented)), true);
    window.tabs = [];
  });
  await page.keyboard.press("Tab");
  check(!(await focusIsInTerminal(page)), `Tab at a question moves the focus out of the terminal (${size})`);
  await page.keyboard.press("Shift+Tab");
  check(await focusIsInTerminal(page), `Shift-Tab brings the focus back into the terminal (${size})`);
  await page.keyboard.press("Shift+Tab");
  // Whether the default was prevented is known once the event has gone its way.
  await page.waitForFunction(() => window.tabs.length === 3);
  check(
    JSON.stringify(await page.evaluate(() => window.tabs)) === "[false,false,false]",
    `the terminal leaves Tab and Shift-Tab to the browser (${size})`,
  );
  if (!(await focusIsInTerminal(page))) await page.keyboard.press("Tab");
  await page.keyboard.type("h\n");
  await waitForText(page, "Please enter a number corresponding to the operation");
  check((await announcements(page)).includes(" h"), `the answer after Tab and Shift-Tab is just what was typed (${size})`);
  await page.keyboard.type("4\n");
  await waitForText(page, "Please enter option from above:");
  await axeFindsNothing(page, at("the definitions"));
  await contrastHolds(page, at("the definitions"));
  await lookIsFinished(page, at("the definitions"));
  await shoot("4-definitions");

  await page.keyboard.type("g\n");
  await waitForScreen(page, (rows) => lastLine(rows).startsWith("Please enter an option"), "the menu again");
  // Each answer once its question is there: what is typed ahead shows where the line mode puts it.
  await page.keyboard.type("4\n");
  await waitForText(page, "Please enter a number, then press enter:");
  await page.keyboard.type("7\n");
  await waitForText(page, "Please enter a second number");
  await announcements(page);
  await page.keyboard.type("2\n");
  await waitForText(page, "Enter an option from above:");
  heard = (await announcements(page)).join("\n");
  check(
    ["You chose the operation: Division", "The result is = 3.5", "Enter an option from above:"].every((words) => heard.includes(words)),
    `after the numbers, the live region announces the result and the next question (${size})`,
    heard,
  );
  texts = await accessibleTexts(cdp);
  check(texts.filter((text) => text === "The result is = 3.5").length === 1, `the accessibility tree holds "The result is = 3.5", once (${size})`, texts.join("\n"));
  await axeFindsNothing(page, at("a result"));
  await contrastHolds(page, at("a result"));
  await lookIsFinished(page, at("a result"));
  await shoot("5-result");

  await page.keyboard.type("n\n");
  await waitForText(page, "Press any key to continue");
  await page.keyboard.press("z");
  await programEnded(page);
  await axeFindsNothing(page, at("the end"));
  await contrastHolds(page, at("the end"));
  await lookIsFinished(page, at("the end"));
  await shoot("6-end");
  const description = await page.evaluate(() => {
    const button = document.activeElement;
    return `${button.textContent}: ${document.getElementById(button.getAttribute("aria-describedby"))?.textContent}`;
  });
  check(description === "Run it again: The calculator has ended.", `the focused offer to run again is described by the notice (${size})`, description);
  await page.keyboard.press("Shift+Tab");
  check(await focusIsInTerminal(page), `Shift-Tab goes from "Run it again" to the terminal (${size})`);
  await page.keyboard.press("Tab");
  check(await page.evaluate(() => document.activeElement.id === "run-again"), `Tab goes from the terminal to "Run it again" (${size})`);
  await page.keyboard.press("Enter");
  await waitForText(page, NAME_QUESTION);
}

// The end in a small window, after lines that fill it: the notice takes room below the dialogue.
async function endInSmallWindow(page) {
  await page.setViewportSize({ width: 800, height: 480 });
  await windowSettled(page, 800, 480);
  await page.keyboard.type("Ann\ns\n");
  await waitForText(page, "Please enter an option or operation from above:");
  await page.keyboard.type("xx\n");
  // Each x is an error, and the question asked again below a box: the screen scrolls.
  await waitForScreen(page, (rows) => rows.some((row) => row.includes("ERROR")) && lastLine(rows).startsWith("Please enter"), "the errors");
  await page.waitForTimeout(300);
  await page.keyboard.press("Control+c");
  await programEnded(page);
  check(lastLine(await screenText(page)).endsWith("^C"), "at 800x480, the interrupted question's line is still on the screen");
  await lookIsFinished(page, "at the end in an 800x480 window");
  await page.screenshot({ path: join(screenshots, "everyone-end-800x480.png") });
}

console.log(`screenshots in ${screenshots}`);
await playOnPage({ viewport: { width: 1024, height: 640 } }, async (page, url) => {
  const cdp = await page.context().newCDPSession(page);
  await page.goto(url);
  await waitForText(page, NAME_QUESTION);
  await sizeTerminal(page, 80, 24);
  await playDialogue(page, cdp, "80x24");
  await page.setViewportSize({ width: 1600, height: 1000 });
  await windowSettled(page, 1600, 1000);
  await playDialogue(page, cdp, "large");
  await endInSmallWindow(page);
});
