"""The terminal conventions users set in the environment: NO_COLOR asks for no colour, and TERM=dumb
(or no TERM at all) names a terminal that understands no escape sequence.

Run: CALCULATOR_PROGRAM=<build>/calculator [CALCULATOR_EMULATOR=qemu-aarch64] /usr/bin/python3 -m unittest -v environment_test
"""

import os
import re
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_session import (  # noqa: E402
    CTRL_C, CTRL_Z, CURSOR_HOME, ERASE_SCREEN, ESCAPE, FRAME_START, TerminalSession, program_command,
    program_environment)
from terminal_test import (  # noqa: E402
    ANOTHER_QUESTION, INTRO_QUESTION, KEY_WAIT, NAME_QUESTION, NUMBER_QUESTION, OPERATION_QUESTION, SGR,
    walk_to_closing_key_wait)

PROGRAM = os.environ.get("CALCULATOR_PROGRAM", "")
COMMAND = program_command()  # the program, behind an emulator where one is named

ERASE_TO_END_OF_ROW = b"\x1b[K"
INTRO_FRAMES = 15

# A whole dialogue, the intro included: what is typed at each point, and the text the program
# writes next. Lines end in "\r" as the Enter key sends them; a key wait takes one key alone.
DIALOGUE = [
    (None, NAME_QUESTION),
    ("Ann\r", INTRO_QUESTION),
    ("I\r", KEY_WAIT),
    ("k", OPERATION_QUESTION),  # after the intro's frames
    ("x\r", OPERATION_QUESTION),  # after the error line
    ("h\r", "would like to know about from above: "),
    ("4\r", "Please enter option from above: "),
    ("g\r", OPERATION_QUESTION),
    ("4\r", NUMBER_QUESTION),
    ("7\r", "Please enter a second number, then press enter: "),
    ("2\r", ANOTHER_QUESTION),
    ("n\r", KEY_WAIT),
    ("q", None),
]

NO_COLOUR = {"NO_COLOR": "1"}
# Terminals that understand no escape sequence. An empty TERM names no terminal, as an unset one.
NO_ESCAPES = {"TERM=dumb": {"TERM": "dumb"}, "TERM unset": {"TERM": None}, "TERM empty": {"TERM": ""}}


def setUpModule():
    if not os.access(PROGRAM, os.X_OK):
        raise RuntimeError("CALCULATOR_PROGRAM must name the built program")


def typed_lines():
    """The dialogue's answers as a script piped in: its lines, not the single keys of the key waits."""
    return "".join(typed.replace("\r", "\n") for typed, _ in DIALOGUE if typed and typed.endswith("\r")).encode()


def piped_output():
    result = subprocess.run(COMMAND, input=typed_lines(), capture_output=True, timeout=60,
                            env=program_environment({"TERM": "dumb"}))
    return result.stdout


def as_a_terminal_shows(piped):
    """The piped output with each answer's line echoed after its question, as a terminal echoes it."""
    shown, position = b"", 0
    for (_, question), (typed, _) in zip(DIALOGUE, DIALOGUE[1:]):
        if typed.endswith("\r"):
            end = piped.index(question.encode(), position) + len(question)
            shown += piped[position:end] + typed[:-1].encode() + b"\n"
            position = end
    return shown + piped[position:]


class EnvironmentTest(unittest.TestCase):
    def session(self, environment, **options):
        session = TerminalSession(COMMAND, environment=environment, **options)
        self.addCleanup(session.close)
        return session

    def whole_dialogue(self, environment):
        """DIALOGUE in an 80x24 window, where the intro's frames are cut to the window; gives the
        program's output with the terminal's line ends turned back into "\n"."""
        session = self.session(environment, rows=24, columns=80)
        position = session.expect(DIALOGUE[0][1])
        session.wait_for_the_editor(position)
        for (_, question), (typed, next_text) in zip(DIALOGUE, DIALOGUE[1:]):
            if question == KEY_WAIT:
                session.wait_for_key_mode()
            session.type(typed)
            if next_text:
                position = session.expect(next_text, start=position, timeout=30)
        self.assertEqual(session.wait_for_exit(), 0)
        self.assertEqual(session.mode(), session.mode_before, "the terminal's mode was not restored")
        return session.text()

    def test_no_colour_leaves_out_every_colour_and_nothing_else(self):
        """NO_COLOR=1: not one SGR sequence, the clears and cut frames kept, all else byte for byte; empty NO_COLOR: no change."""
        in_colour = self.whole_dialogue({})
        self.assertTrue(SGR.search(in_colour))
        with self.subTest("NO_COLOR=1"):
            without_colour = self.whole_dialogue(NO_COLOUR)
            self.assertIsNone(SGR.search(without_colour), without_colour[:200])
            self.assertEqual(without_colour, SGR.sub(b"", in_colour))
            self.assertTrue(without_colour.startswith(ERASE_SCREEN + NAME_QUESTION.encode()), without_colour[:80])
            self.assertIn(CURSOR_HOME + ERASE_SCREEN + b"Hello, and welcome", without_colour)
            self.assertEqual(without_colour.count(FRAME_START), INTRO_FRAMES)
            self.assertIn(ERASE_TO_END_OF_ROW, without_colour)
        with self.subTest("NO_COLOR empty"):
            self.assertEqual(self.whole_dialogue({"NO_COLOR": ""}), in_colour)

    def test_a_terminal_without_escape_sequences_gets_what_a_pipe_gets(self):
        """TERM=dumb, unset or empty: no ESC byte; the piped output with the answers echoed; whole frames; one-key waits."""
        expected = as_a_terminal_shows(piped_output())
        self.assertNotIn(ESCAPE, expected)
        for name, environment in NO_ESCAPES.items():
            with self.subTest(name):
                self.assertEqual(self.whole_dialogue(environment), expected)

    def test_interrupt_and_suspend_keep_to_the_users_settings(self):
        """Ctrl-C and Ctrl-Z at the key wait: the terminal's mode as found, and no colour (or no escape) from the handlers."""
        settings = [("NO_COLOR=1", NO_COLOUR, SGR)] + [(name, environment, re.compile(re.escape(ESCAPE)))
                                                        for name, environment in NO_ESCAPES.items()]
        for name, environment, forbidden in settings:
            with self.subTest(f"{name}, Ctrl-C"):
                session = self.session(environment)
                walk_to_closing_key_wait(session)
                session.type(CTRL_C)
                self.assertEqual(session.wait_for_exit(), 128 + signal.SIGINT)
                self.assertEqual(session.mode(), session.mode_before)
                self.assertIsNone(forbidden.search(session.text()), session.tail())
            with self.subTest(f"{name}, Ctrl-Z and fg"):
                session = self.session(environment, as_job=True)
                walk_to_closing_key_wait(session)
                session.type(CTRL_Z)
                session.wait_for_stop()
                self.assertEqual(session.mode(), session.mode_before, "stopped with the terminal's mode changed")
                session.resume()
                session.wait_for_key_mode()
                session.type("q")  # one key, no Enter
                self.assertEqual(session.wait_for_exit(), 0)
                self.assertEqual(session.mode(), session.mode_before)
                self.assertIsNone(forbidden.search(session.text()), session.tail())


if __name__ == "__main__":
    unittest.main()
