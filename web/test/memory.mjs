// The page in headless Chromium, run after run: a run interrupted with Ctrl-C at any moment, the
// intro included, is freed with everything it held. Twenty interrupted runs, each at another moment,
// must leave the page with the WebAssembly memories and the JavaScript heap that one leaves it with.
// Each run's WebAssembly memory is watched through a weak reference, and counted among those alive
// after a full garbage collection (Chrome DevTools Protocol: HeapProfiler.collectGarbage).
//
//   node web/test/memory.mjs
//
// Ends with "N passed, N failed" and exits 1 when a check failed.

import { check, playOnPage, programEnded, waitForScreen, waitForText } from "./page_screen.mjs";

const NAME_QUESTION = "Before we start, please enter your name: ";
const RUNS = 20;

// Where a run is interrupted: the keys typed before, and what the screen shows when Ctrl-C comes.
const MOMENTS = [
  { what: "during the intro", keys: ["Ann\ni\n", "\n"], shows: (rows) => rows[0].startsWith(" /////") },
  { what: "at the name question", keys: [], shows: (rows) => rows[0].startsWith(NAME_QUESTION.trimEnd()) },
  { what: "at the intro choice", keys: ["Ann\n"], shows: (rows) => rows.some((row) => row.startsWith("Enter a choice from above:")) },
  { what: "at the key wait before the intro", keys: ["Ann\ni\n"], shows: (rows) => rows.some((row) => row.startsWith("Press any key")) },
  { what: "during the welcome's pause", keys: ["Ann\ns\n"], shows: (rows) => rows[0].startsWith("Hello, and welcome") },
  { what: "at the menu", keys: ["Ann\ns\n"], shows: (rows) => rows.some((row) => row.startsWith("Please enter an option")) },
];

async function interruptedRun(page, moment) {
  await waitForText(page, NAME_QUESTION);
  for (const keys of moment.keys) {
    // Each piece once the program is there to take it: the key wait takes the next key that comes.
    await page.waitForTimeout(100);
    await page.keyboard.type(keys);
  }
  await waitForScreen(page, moment.shows, moment.what);
  await page.keyboard.press("Control+c");
  await programEnded(page);
  // The offer to run it again has the focus.
  await page.keyboard.press("Enter");
  await waitForText(page, NAME_QUESTION);
}

// Before the page's own scripts: each WebAssembly instance's memory, as the page instantiates it,
// is kept in a weak reference that does not keep it alive.
function watchMemories() {
  const memories = [];
  window.calculatorMemories = memories;
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = async function (...parameters) {
    const result = await instantiate.apply(this, parameters);
    const { exports } = result.instance ?? result;
    for (const value of Object.values(exports)) if (value instanceof WebAssembly.Memory) memories.push(new WeakRef(value));
    return result;
  };
}

// The memories of the runs still alive, and the JavaScript heap in use, after a full collection.
async function memoryInUse(page, cdp) {
  await cdp.send("HeapProfiler.collectGarbage");
  // Weak references are cleared between tasks: a new task, another collection.
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  await cdp.send("HeapProfiler.collectGarbage");
  const sizes = await page.evaluate(() =>
    window.calculatorMemories.map((memory) => memory.deref()?.buffer.byteLength).filter((size) => size !== undefined),
  );
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  return { memories: sizes.length, memoryBytes: sizes.reduce((sum, size) => sum + size, 0), heapBytes: usedSize };
}

const mebibytes = (bytes) => `${(bytes / 2 ** 20).toFixed(1)} MiB`;
const describe = ({ memories, memoryBytes, heapBytes }) =>
  `${memories} WebAssembly memories (${mebibytes(memoryBytes)}), JavaScript heap ${mebibytes(heapBytes)}`;

await playOnPage({ viewport: { width: 1024, height: 640 } }, async (page, url) => {
  const cdp = await page.context().newCDPSession(page);
  await page.addInitScript(watchMemories);
  await page.goto(url);

  await interruptedRun(page, MOMENTS[0]);
  const afterOne = await memoryInUse(page, cdp);
  console.log(`after 1 interrupted run: ${describe(afterOne)}`);
  check(afterOne.memories === 1, "after a run interrupted during the intro, only the new run's memory is alive", describe(afterOne));

  for (let run = 1; run <= RUNS; run += 1) await interruptedRun(page, MOMENTS[run % MOMENTS.length]);
  const afterMany = await memoryInUse(page, cdp);
  console.log(`after ${RUNS + 1} interrupted runs: ${describe(afterMany)}`);
  check(
    afterMany.memories === afterOne.memories && afterMany.memoryBytes === afterOne.memoryBytes,
    `${RUNS} more runs interrupted at ${MOMENTS.length} moments leave the WebAssembly memory where one left it`,
    describe(afterMany),
  );
  // The heap moves by what xterm.js keeps of the screens (its scrollback) and what the engine
  // caches; a run kept alive would hold its memory's buffer, and its JavaScript a few MiB more.
  check(
    afterMany.heapBytes < afterOne.heapBytes + 2 ** 20,
    `the JavaScript heap after ${RUNS} more runs is within 1 MiB of its size after one`,
    `${mebibytes(afterOne.heapBytes)} then ${mebibytes(afterMany.heapBytes)}`,
  );
});
