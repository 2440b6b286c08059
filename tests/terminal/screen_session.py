"""The built program in a pseudo-terminal whose output is read by a terminal emulator, python3-pyte,
into a screen of cells: what a person sees, as a terminal that keeps its rows on a resize (as xterm
does; pyte does not reflow) shows it. The emulator answers the program's questions to the terminal
(where the cursor is, what the terminal is), as a terminal does, or holds its answers back until
the test lets them go, as a slow link or a busy terminal does.

pyte 0.8 takes the $ of a DECRQM question (ESC [ ? 2027 $ p) for the end of the sequence and prints
the p, as macOS's Terminal.app does; the session leaves pyte as it is. pyte also stops drawing a piece of text at a character of no width that combines with nothing
(a ZWJ, a zero-width space) and drops the rest of that piece: text with such characters cannot be
read back from its screen.
"""

import re
import time

import pyte

from terminal_screen import TerminalScreen
from terminal_session import EMULATOR_CORE_REPORT, TerminalSession

DEVICE_ATTRIBUTES_ANSWER = re.compile(rb"\x1b\[\?[0-9;]*c")


class AnswerProfile:
    """How a terminal answers the program's questions, where pyte's own answers stand for it: what it
    says it is (DA1; pyte's own answer where None), whether it answers at all, how late its answers
    come, and in how many pieces, how far apart, as a slow link brings them."""

    def __init__(self, device_attributes=None, answers=True, late=0.0, pieces=1, apart=0.0):
        self.device_attributes = device_attributes
        self.answers = answers
        self.late = late
        self.pieces = pieces
        self.apart = apart


IMMEDIATE = AnswerProfile()

# pyte's names of the sixteen colours of SGR (its "brown" is yellow), as their palette's numbers.
PYTE_COLOURS = {name: str(index) for index, name in enumerate(
    ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]
    + ["bright" + name for name in ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]])}


class ScreenSession(TerminalSession, TerminalScreen):
    def __init__(self, program, rows=24, columns=80, holding_answers=False, answers=IMMEDIATE, **options):
        """holding_answers: the terminal's answers are kept until answer_now(). answers: an
        AnswerProfile, how the terminal answers."""
        super().__init__(program, rows=rows, columns=columns, **options)
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.screen.write_process_input = self._answer
        self.holding_answers = holding_answers
        self.profile = answers
        self.held_answers = []
        # Bytes on their way to the program, in order, each with when it arrives: what the terminal
        # sends after an answer comes after all of it.
        self._on_the_way = []
        self._fed = 0

    def _answer(self, text):
        answer = text.encode()
        if not self.profile.answers:
            return
        if self.profile.device_attributes is not None:
            answer = DEVICE_ATTRIBUTES_ANSWER.sub(lambda _: self.profile.device_attributes, answer)
        if self.holding_answers:
            self.held_answers.append(answer)
        elif self.master is not None:
            self._send_apart(answer, self.profile.late, self.profile.pieces, self.profile.apart)

    def _send_apart(self, data, late, pieces, apart):
        start = max([time.monotonic() + late] + [due for due, _ in self._on_the_way[-1:]])
        size = -(-len(data) // pieces)
        for index in range(pieces):
            self._on_the_way.append((start + index * apart, data[index * size:(index + 1) * size]))
        self._send_due()

    def _send_due(self):
        while self._on_the_way and self._on_the_way[0][0] <= time.monotonic():
            _, data = self._on_the_way.pop(0)
            if data and self.master is not None:
                super().type(data)

    def type(self, text):
        """Types the keys, after whatever the terminal is still sending."""
        data = text.encode() if isinstance(text, str) else text
        if self._on_the_way:
            self._on_the_way.append((self._on_the_way[-1][0], data))
        else:
            super().type(data)

    def answer_now(self, pieces=1, apart=0.0):
        """Sends the answers held so far, in `pieces` pieces `apart` seconds apart, and answers as the
        profile says from now on."""
        self.holding_answers = False
        answers, self.held_answers = b"".join(self.held_answers), []
        if answers:
            self._send_apart(answers, 0.0, pieces, apart)
        return answers

    def wait_for_answers(self, timeout=5.0):
        """Reads until every answer on its way has been sent."""
        deadline = time.monotonic() + timeout
        while self._on_the_way:
            if time.monotonic() > deadline:
                raise AssertionError("the answers were never sent")
            self._read_available(0.01)

    def _read_available(self, timeout):
        self._send_due()
        if self._on_the_way:
            timeout = min(timeout, max(0.0, self._on_the_way[0][0] - time.monotonic()))
        got = super()._read_available(timeout)
        self._send_due()
        new = bytes(self.output[self._fed:])
        self._fed = len(self.output)
        # An emulator's own word on the program's core dump is not the program's: the screen shows
        # what the program wrote.
        self.stream.feed(EMULATOR_CORE_REPORT.sub(b"", new))
        return got

    def resize(self, rows, columns):
        self.screen.resize(rows, columns)
        super().resize(rows, columns)

    def settle(self, quiet=0.2, timeout=5.0):
        """Reads until the program has read all that was typed, with nothing more on its way to it,
        sleeps, and has written nothing for `quiet` seconds: a program still busy with the keys (on
        a loaded machine) is waited for."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            sending = bool(self._on_the_way)
            if not self._read_available(quiet) and not sending and self.unread() == 0 and self.state() in "STZX":
                return
        raise AssertionError(f"the program kept writing for {timeout} s; output ends with {self.tail()!r}")

    def rows(self):
        """The screen's rows, without the spaces at their ends, with all the program has written."""
        self._read_available(0)
        return [row.rstrip() for row in self.screen.display]

    def cursor(self):
        """The cursor's cell: (row, column), counted from 0."""
        self._read_available(0)
        return self.screen.cursor.y, self.screen.cursor.x

    def backgrounds(self):
        self._read_available(0)
        # pyte keeps a bright background (SGR 100-107) as its plain colour (40-47).
        return [[PYTE_COLOURS.get(cell.bg, "#" + cell.bg if cell.bg != "default" else "default")
                 for cell in (self.screen.buffer[row][column] for column in range(self.screen.columns))]
                for row in range(self.screen.lines)]
