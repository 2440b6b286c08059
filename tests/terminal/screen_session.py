"""The built program in a pseudo-terminal whose output is read by a terminal emulator, python3-pyte,
into a screen of cells: what a person sees, as a terminal that keeps its rows on a resize (as xterm
does; pyte does not reflow) shows it. The emulator answers the program's questions to the terminal
(where the cursor is, what the terminal is), as a terminal does, or holds its answers back until
the test lets them go, as a slow link or a busy terminal does.

pyte 0.8 takes the $ of a DECRQM question (ESC [ ? 2027 $ p) for the end of the sequence and prints
the p; a terminal that does not know the mode ignores the question whole, as this session makes pyte
do. pyte also stops drawing a piece of text at a character of no width that combines with nothing
(a ZWJ, a zero-width space) and drops the rest of that piece: text with such characters cannot be
read back from its screen.
"""

import time

import pyte

from terminal_session import EMULATOR_CORE_REPORT, TerminalSession

CLUSTER_MODE_QUESTION = b"\x1b[?2027$p"


class ScreenSession(TerminalSession):
    def __init__(self, program, rows=24, columns=80, holding_answers=False, **options):
        """holding_answers: the terminal's answers are kept until answer_now()."""
        super().__init__(program, rows=rows, columns=columns, **options)
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.screen.write_process_input = self._answer
        self.holding_answers = holding_answers
        self.held_answers = []
        self._fed = 0
        self._held = b""

    def _answer(self, text):
        if self.holding_answers:
            self.held_answers.append(text.encode())
        elif self.master is not None:
            self.type(text.encode())

    def answer_now(self):
        """Sends the answers held so far, and answers at once from now on."""
        self.holding_answers = False
        answers, self.held_answers = b"".join(self.held_answers), []
        if answers:
            self.type(answers)
        return answers

    def _read_available(self, timeout):
        got = super()._read_available(timeout)
        new = self._held + bytes(self.output[self._fed:])
        self._fed = len(self.output)
        new = new.replace(CLUSTER_MODE_QUESTION, b"")
        # An emulator's own word on the program's core dump is not the program's: the screen shows
        # what the program wrote.
        new = EMULATOR_CORE_REPORT.sub(b"", new)
        # A question cut at the end of what has come is held until its rest comes.
        self._held = b""
        for length in range(len(CLUSTER_MODE_QUESTION) - 1, 0, -1):
            if new.endswith(CLUSTER_MODE_QUESTION[:length]):
                new, self._held = new[:-length], new[-length:]
                break
        self.stream.feed(new)
        return got

    def resize(self, rows, columns):
        self.screen.resize(rows, columns)
        super().resize(rows, columns)

    def settle(self, quiet=0.2, timeout=5.0):
        """Reads until the program has read all that was typed, sleeps, and has written nothing for
        `quiet` seconds: a program still busy with the keys (on a loaded machine) is waited for."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self._read_available(quiet) and self.unread() == 0 and self.state() in "STZX":
                return
        raise AssertionError(f"the program kept writing for {timeout} s; output ends with {self.tail()!r}")

    def rows(self):
        """The screen's rows, without the spaces at their ends."""
        return [row.rstrip() for row in self.screen.display]

    def cursor(self):
        """The cursor's cell: (row, column), counted from 0."""
        return self.screen.cursor.y, self.screen.cursor.x
