"""The line editor in two real terminals under Xvfb, as a person at them sees it: a VTE terminal (the
library of GNOME Terminal and five others, vte_session.py) and xterm itself (xterm_session.py). Each
answers the program's questions to the terminal with its own answers (xterm's DA1 is 46 bytes long),
and draws characters by its own widths; after each scenario's keys the screen must show the question
and exactly the line, with the cursor after what was typed, and what the program read, echoed on the
screen, must be that line.

Run one terminal: CALCULATOR_PROGRAM=<build>/calculator /usr/bin/python3 -m unittest -v real_terminal_test.VteTest
(or .XtermTest).
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_test import (  # noqa: E402
    INTRO_QUESTION, NAME_QUESTION, NUMBER_QUESTION, OPERATION_QUESTION, SECOND_NUMBER_QUESTION_END, program_command)
from terminal_test import setUpModule  # noqa: E402,F401 (CALCULATOR_PROGRAM must name the program)
from vte_session import VteSession  # noqa: E402
from x_display import cells  # noqa: E402
from xterm_session import XtermSession  # noqa: E402

COMMAND = program_command()
SECOND_NUMBER_QUESTION = SECOND_NUMBER_QUESTION_END.lstrip(", ")
WELCOME = "Hello, and welcome to the calculator {}, I hope you enjoy your time with me."
LEFT, HOME, END, BACKSPACE = "\x1b[D", "\x1b[H", "\x1b[F", "\x7f"
FAMILY = "👩\u200d👩\u200d👧"
QUESTION_END = 12  # a question's last characters, on the row where the line starts however it wraps

# The answers that lead from the name question to a scenario's question, each with the question after it.
TO_THE_FIRST_NUMBER = [("Ann\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION), ("1\r", NUMBER_QUESTION)]
TO_THE_SECOND_NUMBER = TO_THE_FIRST_NUMBER + [("12\r", SECOND_NUMBER_QUESTION)]
HANGUL = "\u1112\u1161\u11ab\u1100\u1173\u11af"  # 한글 as its jamo, decomposed
LONG_NAME = "Dr Zoë 日本語 " + FAMILY + " Annabel-Louise Smithson"
TO_A_WRAPPED_SECOND_NUMBER = [(LONG_NAME + "\r", INTRO_QUESTION)] + TO_THE_SECOND_NUMBER[1:]

# (scenario, the window's columns, the answers before its question, its question, the keys typed there one
# after another, the window's size after them or None, the keys typed then, the line the screen must
# show, the columns of the line before the cursor, and what the program then echoes on reading the
# line: {} for the line).
SCENARIOS = [
    ("a name of three scripts and a family of emoji, Left, X", 120, [], NAME_QUESTION,
     [f"Zoë 日本語 {FAMILY}", LEFT, "X"], None, [], f"Zoë 日本語 X{FAMILY}", 12, WELCOME),
    ("a family of emoji, Home, End", 120, [], NAME_QUESTION, [f"Ann{FAMILY}x", HOME, END], None, [],
     f"Ann{FAMILY}x", 10, WELCOME),
    ("decomposed Hangul, Left, X", 120, [], NAME_QUESTION, [HANGUL, LEFT, "X"], None, [],
     HANGUL[:3] + "X" + HANGUL[3:], 3, WELCOME),
    ("the first number, Home, 3", 80, TO_THE_FIRST_NUMBER, NUMBER_QUESTION, ["12", HOME, "3"], None, [], "312", 1,
     "Your first number: {}"),
    ("a resize to fewer columns at the second number, then Home", 80, TO_THE_SECOND_NUMBER, SECOND_NUMBER_QUESTION,
     ["45"], (20, 60), ["6", HOME, "9"], "9456", 1, "Your second number: {}"),
    ("12, Left, Left, 3, Home, 9, End, Backspace at a second number that a family of emoji wraps", 80,
     TO_A_WRAPPED_SECOND_NUMBER, SECOND_NUMBER_QUESTION, ["12", LEFT, LEFT, "3", HOME, "9", END, BACKSPACE], None,
     [], "931", 3, "Your second number: {}"),
]


class RealTerminalScenarios:
    """The scenarios, on the terminal of a subclass's `terminal` (a session class)."""

    terminal = None
    known_differences = {}  # scenario: why this terminal shows otherwise than the program reads

    def session(self, columns):
        session = self.terminal(COMMAND, columns=columns)
        self.addCleanup(session.close)
        return session

    def shown(self, text):
        """The text as the terminal's screen reads back."""
        return "".join(character for character in text if character not in self.terminal.LOST_IN_READING)

    def assert_line_shown(self, session, question, line, cursor_columns):
        """The rows from the end of the question's last copy on read as the line, the cursor
        cursor_columns into the line."""
        session.settle()
        rows = session.rows()
        rows_shown = "the screen shows:\n" + "\n".join(rows)
        _, columns = session.size()
        end = question.rstrip()[-QUESTION_END:]
        row = max((index for index, text in enumerate(rows) if end in text), default=None)
        self.assertIsNotNone(row, "no question on the screen:\n" + "\n".join(rows))
        before = rows[row][:rows[row].rfind(end)] + end + question[len(question.rstrip()):]
        text = rows[row]
        for following in rows[row + 1:]:
            if not following:
                break
            text += " " * (-cells(text) % columns) + following
        self.assertEqual(text, (before + self.shown(line)).rstrip(), rows_shown)
        length = cells(before) + cursor_columns
        self.assertEqual(session.cursor(), (row + length // columns, length % columns), rows_shown)

    def run_scenario(self, columns, answers, question, keys, size, more, line, cursor_columns, echo):
        session = self.session(columns)
        session.expect(NAME_QUESTION.rstrip())
        for answer, next_question in answers:
            session.wait_for_input_wait()
            session.type(answer)
            session.expect(next_question.rstrip())
        session.wait_for_input_wait()
        for key in keys:
            session.type(key)
        if size:
            session.settle()
            session.resize(*size)
            session.settle()
        for key in more:
            session.type(key)
        self.assert_line_shown(session, question, line, cursor_columns)
        session.type("\r")
        if question == NAME_QUESTION:
            session.expect(INTRO_QUESTION.rstrip())
            session.type("s\r")
        elif question == NUMBER_QUESTION:
            session.expect(SECOND_NUMBER_QUESTION.rstrip())
            session.type("7\r")
        session.expect(self.shown(echo.format(line)))

    def test_each_scenario_shows_the_line_that_is_read(self):
        """Each scenario's keys show the question and exactly the line, the cursor after what was typed, and the program reads that line; where this terminal is known to differ, it still does (mended, the scenario moves out of the known differences)."""
        for name, *scenario in SCENARIOS:
            with self.subTest(name):
                if name in self.known_differences:
                    with self.assertRaises(AssertionError, msg=f"no longer differs: {self.known_differences[name]}"):
                        self.run_scenario(*scenario)
                else:
                    self.run_scenario(*scenario)


class VteTest(RealTerminalScenarios, unittest.TestCase):
    terminal = VteSession
    known_differences = {
        "decomposed Hangul, Left, X": "VTE draws each syllable of jamo in two columns as the program counts it, yet "
                                      "after Left and X the row shows 한글X글 while 한X글 is read",
    }


class XtermTest(RealTerminalScenarios, unittest.TestCase):
    terminal = XtermSession
    known_differences = {
        "decomposed Hangul, Left, X": "xterm draws each syllable of jamo in two columns as the program counts it, yet "
                                      "after Left and X the row shows 한ᄀX글 while 한X글 is read",
    }
