// xterm.js without a browser (@xterm/headless, pinned by web/package-lock.json) as a terminal of the
// tests, set up as VS Code's terminal sets it up: Unicode 11's widths. It is fed the program's output
// and answers the program's questions as xterm.js answers them; tests/terminal/harness_session.py
// drives it over its standard input and output, one command a line:
//   w HEX          the bytes to parse; then every answer of the terminal's as "a HEX", then "w"
//   r ROWS COLUMNS the window's new size; then "r"
//   s              the screen: one line of JSON, {rows, cursor: [row, column], backgrounds, history}
import { createInterface } from "node:readline";

// The page's own packages, where web/build's npm ci put them.
const packages = new URL("../../web/node_modules/", import.meta.url);
const { Unicode11Addon } = await import(new URL("@xterm/addon-unicode11/lib/addon-unicode11.mjs", packages));
const { Terminal } = await import(new URL("@xterm/headless/lib-headless/xterm-headless.mjs", packages));

const [rows, columns] = process.argv.slice(2).map(Number);
const terminal = new Terminal({ rows, cols: columns, allowProposedApi: true, scrollback: 1000 });
terminal.loadAddon(new Unicode11Addon());
terminal.unicode.activeVersion = "11";
terminal.onData((data) => process.stdout.write(`a ${Buffer.from(data, "utf8").toString("hex")}\n`));
terminal.onBinary((data) => process.stdout.write(`a ${Buffer.from(data, "latin1").toString("hex")}\n`));

function background(cell) {
  if (cell.isBgDefault()) return "default";
  if (cell.isBgPalette()) return String(cell.getBgColor());
  return `#${cell.getBgColor().toString(16).padStart(6, "0")}`;
}

function screen() {
  const buffer = terminal.buffer.active;
  const shown = { rows: [], cursor: [buffer.cursorY, buffer.cursorX], backgrounds: [], history: [] };
  for (let row = 0; row < buffer.baseY; row++) shown.history.push(buffer.getLine(row).translateToString(true));
  for (let row = 0; row < terminal.rows; row++) {
    const line = buffer.getLine(buffer.viewportY + row);
    shown.rows.push(line.translateToString(true));
    const cells = [];
    for (let column = 0; column < terminal.cols; column++) cells.push(background(line.getCell(column)));
    shown.backgrounds.push(cells);
  }
  return JSON.stringify(shown);
}

// One command at a time, in order: a write is parsed whole before the next command is read.
const commands = createInterface({ input: process.stdin })[Symbol.asyncIterator]();
for (;;) {
  const { value, done } = await commands.next();
  if (done) break;
  const [command, ...words] = value.split(" ");
  if (command === "w") {
    await new Promise((resolve) => terminal.write(Buffer.from(words[0] ?? "", "hex"), resolve));
    process.stdout.write("w\n");
  } else if (command === "r") {
    terminal.resize(Number(words[1]), Number(words[0]));
    process.stdout.write("r\n");
  } else if (command === "s") {
    process.stdout.write(`${screen()}\n`);
  }
}
