"""The whole window after a resize, as a person sees it, on a terminal that keeps its rows and fills
the cells a resize adds with its own background (pyte, as kitty, alacritty and VTE do) and on one
that reflows them (tmux): every cell in the dialogue's colours, no row twice. The checks are
resize_checks.py's, over any session that has a window.

Run: CALCULATOR_PROGRAM=<build>/calculator /usr/bin/python3 -m unittest -v resize_screen_test
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import resize_checks  # noqa: E402
from screen_session import ScreenSession  # noqa: E402
from terminal_session import program_command  # noqa: E402
from terminal_test import INTRO_QUESTION, NAME_QUESTION, NUMBER_QUESTION, OPERATION_QUESTION  # noqa: E402
from terminal_test import setUpModule  # noqa: E402,F401 (CALCULATOR_PROGRAM must name the program)
from tmux_session import TmuxSession  # noqa: E402

COMMAND = program_command()
SECOND_NUMBER_QUESTION = "Please enter a second number, then press enter: "

# The answers that lead to each question, each with the question it leads to.
TO_THE_QUESTION = {
    "name": [],
    "menu": [("Ann\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION)],
    "second number": [("Zo\u00eb \u65e5\u672c\u8a9e\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION),
                      ("1\r", NUMBER_QUESTION), ("4\r", SECOND_NUMBER_QUESTION)],
}

# (the question, what is typed there, the window before, the window after)
RESIZES = [
    ("second number", "12", (24, 80), (19, 55)),
    ("second number", "12", (24, 80), (30, 120)),
    ("menu", "", (24, 80), (24, 55)),
    ("menu", "", (24, 80), (40, 100)),
    ("name", "Ann" * 20, (24, 80), (24, 35)),
    ("name", "Ann" * 20, (24, 40), (24, 120)),
]


def pyte_session(test, rows, columns):
    session = ScreenSession(COMMAND, rows=rows, columns=columns, erasing=True)
    test.addCleanup(session.close)
    session.expect(NAME_QUESTION)
    session.wait_for_input_wait()
    return session


def tmux_session(test, rows, columns):
    session = TmuxSession(COMMAND, rows=rows, columns=columns)
    test.addCleanup(session.close)
    session.expect(NAME_QUESTION.rstrip())
    session.wait_for_input_wait()
    return session


class ResizeScreenTest(unittest.TestCase):
    def test_after_a_resize_the_whole_window_is_the_dialogue_s(self):
        """Each question, a line typed, the window made smaller or larger: every cell of the window in the dialogue's background, and no row twice."""
        for terminal, start in (("pyte", pyte_session), ("tmux", tmux_session)):
            for question, line, (rows, columns), (new_rows, new_columns) in RESIZES:
                with self.subTest(f"{terminal}, at the {question} question, {columns}x{rows} to {new_columns}x{new_rows}"):
                    session = start(self, rows, columns)
                    for answer, next_question in TO_THE_QUESTION[question]:
                        session.type(answer)
                        session.expect(next_question.rstrip())
                    session.type(line)
                    session.settle()
                    fault = resize_checks.resize_faults(session, new_rows, new_columns)
                    self.assertIsNone(fault, "the window shows:\n" + "\n".join(session.rows()))

    def test_ctrl_l_leaves_the_question_s_last_row_and_the_line_alone_at_the_top(self):
        """After some dialogue, Ctrl-L at the second number with 12 typed: the question's last row and
        12 on the top row, the cursor after them, every cell in the dialogue's background, nothing
        else on the screen; and 12 is the number read."""
        for terminal, start in (("pyte", pyte_session), ("tmux", tmux_session)):
            with self.subTest(terminal):
                session = start(self, 24, 80)
                for answer, next_question in TO_THE_QUESTION["second number"]:
                    session.type(answer)
                    session.expect(next_question.rstrip())
                session.type("12\x0c")
                session.settle()
                shown = "the window shows:\n" + "\n".join(session.rows())
                top = "Thanks, Zo\u00eb \u65e5\u672c\u8a9e, " + SECOND_NUMBER_QUESTION + "12"
                self.assertEqual([top] + [""] * 23, session.rows(), shown)
                self.assertEqual((0, len(top) + 3), session.cursor(), shown)  # three wide characters
                self.assertIsNone(resize_checks.background_faults(session), shown)
                session.type("\r")
                session.expect("Your second number: 12")


if __name__ == "__main__":
    unittest.main()
