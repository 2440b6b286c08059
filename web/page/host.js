// What the program needs of its console (console/platform/terminal_web.cpp), given by the page's terminal:
// the screen of xterm.js and the keyboard in line mode, which the program's output passes through.
// Once stopped (the program was interrupted, and is dropped where it waited), the program is never
// woken again and its writes go nowhere.
//
// A stopped program is left waiting on a promise of its own that nothing else holds, so that the
// program, suspended in that wait, is freed with it. (One promise that never settles, shared by all
// the runs, would hold every run that ever waited on it for the life of the page; so would a timer
// of its sleep left to run, until it fired: stopping clears it.)

const forEver = () => new Promise(() => {});

// `transcript` hears what the program writes and what it reads (web/page/transcript.js).
export function terminalHost(terminal, lineMode, transcript) {
  let stopped = false;
  let sleeping;
  const unlessStopped = (wait) => (stopped ? forEver() : wait.then((value) => (stopped ? forEver() : value)));
  return {
    inputIsTerminal: true,
    outputIsTerminal: true,
    noColour: false,
    read: (capacity) =>
      unlessStopped(lineMode.read(capacity)).then((bytes) => {
        transcript.read(bytes);
        return bytes;
      }),
    write: (bytes) => {
      if (!stopped) {
        lineMode.output(bytes);
        transcript.written(bytes);
      }
      return true;
    },
    waitForKey: () => unlessStopped(lineMode.readKey()),
    sleep: (milliseconds) =>
      unlessStopped(
        new Promise((resolve) => {
          sleeping = setTimeout(resolve, milliseconds);
        }),
      ),
    windowSize: () => [terminal.rows, terminal.cols],
    stop: () => {
      stopped = true;
      clearTimeout(sleeping);
    },
  };
}
