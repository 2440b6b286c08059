// Text typed into the page's terminal from any keyboard: a computer's, a phone's with its word
// suggestions, an input method for Chinese or Japanese, dictation.
//
// Phone keyboards compose each word in xterm.js's hidden textarea, send most keys with key code 229,
// and commit, replace or delete a word whole; xterm.js, which reads key events and empties the
// textarea as it goes, then loses or doubles a composition cut short by Backspace or Enter (xterm.js
// issue 3600). So the textarea holds what was typed since the line began, and after each change the
// difference from what was sent before is sent as a terminal's keys (through terminal.input(), so
// that onData hands it on): a DEL for each character taken away, then the characters added. A line
// break in it is Enter, and it starts afresh.
//
// Keys that are not text (Backspace, arrows, Ctrl or Alt with a key) are left to xterm.js, and the
// textarea starts afresh. Tab is left to the browser, which moves the focus out of
// the terminal, as in any web form.

import { graphemeSegmenter } from "./line_text.js";

const DEL = "\x7f";
const ENTER = "\r";
const MODIFIER_KEYS = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock", "Fn"]);
const charactersOf = (text) => Array.from(graphemeSegmenter().segment(text), ({ segment }) => segment);

// What turns `before` into `after` typed at the end of a line: DELs, then the characters added.
export function typedDifference(before, after) {
  const old = charactersOf(before);
  const now = charactersOf(after);
  let same = 0;
  while (same < old.length && same < now.length && old[same] === now[same]) same += 1;
  return DEL.repeat(old.length - same) + now.slice(same).join("").replace(/\r?\n|\r/g, ENTER);
}

// A key that types text into the textarea rather than giving xterm.js a key to send.
function typesText(event) {
  if (event.isComposing || event.keyCode === 229 || event.key === "Dead") return true;
  const printable = charactersOf(event.key).length === 1 && event.key >= " ";
  return printable && (!(event.ctrlKey || event.altKey || event.metaKey) || event.getModifierState("AltGraph"));
}

export function takeTextInput(terminal) {
  const textarea = terminal.textarea;
  // Phone keyboards leave the words alone, and name their Enter key.
  for (const [name, value] of [
    ["autocapitalize", "off"],
    ["autocorrect", "off"],
    ["autocomplete", "off"],
    ["spellcheck", "false"],
    ["enterkeyhint", "send"],
  ]) {
    textarea.setAttribute(name, value);
  }

  // xterm.js empties the textarea itself at times (on Enter and Ctrl-C, on leaving it, after a
  // paste), or puts a selection in it for copying: then nothing of what it holds was sent.
  const { get, set } = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value");
  let sent = "";
  let untyped = false;
  Object.defineProperty(textarea, "value", {
    configurable: true,
    get() {
      return get.call(this);
    },
    set(value) {
      set.call(this, value);
      sent = "";
      untyped = value !== "";
    },
  });
  const startAfresh = (value = "") => {
    set.call(textarea, value);
    sent = value;
    untyped = false;
  };

  const sendChanges = () => {
    const value = get.call(textarea);
    const difference = typedDifference(sent, value);
    sent = value;
    if (difference !== "") terminal.input(difference, true);
    const lineBreak = value.search(/[\r\n][^\r\n]*$/);
    if (lineBreak >= 0) startAfresh(value.slice(lineBreak + 1));
  };

  // Listened to on the way down to the textarea, before xterm.js's own listeners there, which the
  // events handled here never reach.
  const root = terminal.element;
  const own = (type, handle) =>
    root.addEventListener(
      type,
      (event) => {
        if (event.target !== textarea) return;
        if (handle(event) !== false) event.stopPropagation();
      },
      true,
    );
  own("keydown", (event) => {
    const modified = event.ctrlKey || event.altKey || event.metaKey;
    if (event.key === "Tab" && !modified) return true;
    if (untyped) startAfresh();
    if (typesText(event) || (event.key === "Enter" && !modified)) return true;
    // Backspace too: the line mode erases a character as a person sees it, where a textarea may take
    // an accent off its letter.
    if (!MODIFIER_KEYS.has(event.key)) startAfresh();
    return false;
  });
  // xterm.js would take a key's text from its keypress too: here it comes through the textarea.
  own("keypress", () => true);
  own("input", (event) => {
    // A paste xterm.js has sent already, from its own paste listener.
    if (event.inputType === "insertFromPaste") startAfresh();
    else sendChanges();
  });
  for (const type of ["compositionstart", "compositionupdate"]) own(type, () => true);
  own("compositionend", sendChanges);
}
