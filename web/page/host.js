// What the program needs of its console (console/terminal_web.cpp), given by the page's terminal:
// the screen of xterm.js and the keyboard in line mode.

export function terminalHost(terminal, lineMode) {
  return {
    inputIsTerminal: true,
    outputIsTerminal: true,
    noColour: false,
    read: (capacity) => lineMode.read(capacity),
    write: (bytes) => {
      terminal.write(bytes);
      return true;
    },
    waitForKey: () => lineMode.readKey(),
    windowSize: () => [terminal.rows, terminal.cols],
  };
}
