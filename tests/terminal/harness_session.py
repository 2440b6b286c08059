"""The built program in a pseudo-terminal whose output is read by a terminal emulator in a process of
its own, a harness that parses the bytes as that terminal does and answers the program's questions
as it does: xterm.js without a browser (xterm_headless.mjs, under node) and libvterm (vterm_screen.c,
built where libvterm is found). Both speak the same lines (see either file); the session passes the
program's output on as it comes and the terminal's answers back to the program.
"""

import json
import os
import subprocess
import time

from terminal_screen import TerminalScreen
from terminal_session import TerminalSession

HERE = os.path.dirname(os.path.abspath(__file__))


class HarnessSession(TerminalSession, TerminalScreen):
    # The harness's command, given the window's rows and columns.
    harness = None

    def __init__(self, program, rows=24, columns=80, **options):
        super().__init__(program, rows=rows, columns=columns, **options)
        self.process = subprocess.Popen(self.harness + [str(rows), str(columns)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, bufsize=0)
        self._fed = 0

    def _ask(self, command, until):
        """Sends the harness one command; gives its answers to the program, then its last line."""
        self.process.stdin.write(command.encode() + b"\n")
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise AssertionError(f"the terminal ended on {command[:40]!r}")
            if line.startswith(b"a "):
                if self.master is not None:
                    super().type(bytes.fromhex(line[2:].decode()))
            elif line.startswith(until):
                return line

    def _read_available(self, timeout):
        got = super()._read_available(timeout)
        new = bytes(self.output[self._fed:])
        self._fed = len(self.output)
        if new:
            self._ask("w " + new.hex(), b"w")
        return got

    def resize(self, rows, columns):
        self._ask(f"r {rows} {columns}", b"r")
        super().resize(rows, columns)

    def settle(self, quiet=0.2, timeout=5.0):
        """Reads until the program has read all that was typed, sleeps, and has written nothing for
        `quiet` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self._read_available(quiet) and self.unread() == 0 and self.state() in "STZX":
                return
        raise AssertionError(f"the program kept writing for {timeout} s; output ends with {self.tail()!r}")

    def _screen(self):
        self._read_available(0)
        return json.loads(self._ask("s", b"{"))

    def rows(self):
        return [row.rstrip() for row in self._screen()["rows"]]

    def cursor(self):
        return tuple(self._screen()["cursor"])

    def history(self):
        return [row.rstrip() for row in self._screen().get("history", [])]

    def backgrounds(self):
        return self._screen()["backgrounds"]

    def close(self):
        try:
            super().close()
        finally:
            self.process.stdin.close()
            self.process.wait()
            self.process.stdout.close()


class XtermJsSession(HarnessSession):
    """xterm.js 6 without a browser, with Unicode 11's widths, as VS Code's terminal has it."""
    harness = [os.environ.get("CALCULATOR_NODE", "node"), os.path.join(HERE, "xterm_headless.mjs")]


class VtermSession(HarnessSession):
    """libvterm, through the harness that CALCULATOR_VTERM_SCREEN names."""
    harness = [os.environ.get("CALCULATOR_VTERM_SCREEN", "")]
