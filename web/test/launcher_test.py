"""The node launcher (build-web/calculator) in a pseudo-terminal: its key waits take one key, a
character or an escape sequence, also one whose tail comes late, and leave nothing of it for the next
question or the shell; it waits for answers without waking up, after a key wait and in a terminal
left non-blocking.

Run: CALCULATOR_PROGRAM=build-web/calculator /usr/bin/python3 -m unittest -v web/test/launcher_test.py
(from the repository; .ci/web runs it)
"""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "terminal"))
from terminal_session import CTRL_BACKSLASH, CTRL_C, CTRL_D, ESCAPE, SGR_RESET, TerminalSession  # noqa: E402
from terminal_test import (  # noqa: E402
    INVALID_CHOICE, KEY_WAIT, NAME_QUESTION, NUMBER_QUESTION, OPERATION_QUESTION, walk_to_closing_key_wait,
    walk_to_intro_key_wait, written_by_the_program)

PROGRAM = os.environ.get("CALCULATOR_PROGRAM", "")

# (case, the key's pieces as the terminal sends them, the pause between them)
KEYS = [
    ("é", (b"\xc3\xa9",), 0),
    ("日", ("日".encode(),), 0),
    ("F1 (ESC O P)", (ESCAPE + b"OP",), 0),
    ("Alt-x", (ESCAPE + b"x",), 0),
    ("an arrow whose tail comes 20 ms after its ESC", (ESCAPE, b"[A"), 0.02),
]


def setUpModule():
    if not os.access(PROGRAM, os.X_OK):
        raise RuntimeError("CALCULATOR_PROGRAM must name the launcher, build-web/calculator")


def voluntary_wake_ups(pid):
    """How often the program's main thread has gone to sleep and woken since it started."""
    with open(f"/proc/{pid}/task/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("voluntary_ctxt_switches:"))


class LauncherTest(unittest.TestCase):
    def session(self, **options):
        session = TerminalSession(PROGRAM, **options)
        # Lines are read in the terminal's own line mode: there is no editor to wait for.
        session.edits_lines = False
        self.addCleanup(session.close)
        return session

    def test_the_closing_key_wait_takes_one_key_and_leaves_nothing_of_it_for_the_shell(self):
        """A character of several bytes, F1, Alt-x, an arrow split in two: the wait ends, the shell gets nothing."""
        for case, pieces, pause in KEYS + [("a key 0.5 s after a lone Escape", (ESCAPE, b"k"), 0.5)]:
            with self.subTest(case):
                session = self.session()
                walk_to_closing_key_wait(session)
                session.type_apart(pieces, pause)
                self.assertEqual(session.wait_for_exit(), 0)
                left = b"k" if pieces[-1] == b"k" else b""
                self.assertEqual(session.left_for_the_shell(), left)
                self.assertTrue(session.text().endswith(KEY_WAIT.encode() + b"\n" + SGR_RESET + left), session.tail())
                self.assertEqual(session.mode(), session.mode_before, "the terminal's mode was not restored")

    def test_the_intro_key_wait_leaves_nothing_of_its_key_for_the_operations_menu(self):
        """After the intro, the menu's first answer is the one typed for it: no error line for a key's leftovers."""
        for case, pieces, pause in KEYS:
            with self.subTest(case):
                session = self.session()
                walk_to_intro_key_wait(session)
                session.type_apart(pieces, pause)
                start = session.expect(OPERATION_QUESTION, timeout=30)
                session.type("6\r")
                end = session.expect(NUMBER_QUESTION, start=start)
                self.assertNotIn(INVALID_CHOICE.replace(b"\n", b"\r\n"), bytes(session.output[start:end]))

    def test_a_signal_key_ends_it_by_the_signal_with_the_terminal_as_found(self):
        """Ctrl-C and Ctrl-\\ at a question (the terminal signals) and at a key wait (the launcher reads it)."""
        moments = [("at the name question", lambda session: session.expect(NAME_QUESTION)),
                   ("at the intro's key wait", walk_to_intro_key_wait)]
        for key, number in [(CTRL_C, signal.SIGINT), (CTRL_BACKSLASH, signal.SIGQUIT)]:
            for moment, walk in moments:
                with self.subTest(f"{key!r} {moment}"):
                    session = self.session()
                    walk(session)
                    session.type(key)
                    self.assertEqual(session.wait_for_exit(), 128 + number)
                    self.assertEqual(session.mode(), session.mode_before, "the terminal's mode was not restored")
                    self.assertTrue(written_by_the_program(session).replace(b"^\\", b"").endswith(SGR_RESET),
                                    session.tail())

    def test_a_question_waits_without_waking_up(self):
        """After the key wait, and in a terminal left non-blocking: no polling while the user thinks."""
        def after_the_key_wait(session):
            walk_to_intro_key_wait(session)
            session.type("k")
            session.expect(OPERATION_QUESTION, timeout=30)

        cases = [
            ("at the menu after the intro's key wait", {}, after_the_key_wait),
            ("at the name question, the terminal left non-blocking", {"non_blocking": True},
             lambda session: session.expect(NAME_QUESTION)),
        ]
        for case, options, walk in cases:
            with self.subTest(case):
                session = self.session(**options)
                walk(session)
                before = voluntary_wake_ups(session.pid)
                time.sleep(1)
                self.assertLess(voluntary_wake_ups(session.pid) - before, 10, "the launcher polls its input")
                session.type(CTRL_D)
                self.assertEqual(session.wait_for_exit(), 0)


if __name__ == "__main__":
    unittest.main()
