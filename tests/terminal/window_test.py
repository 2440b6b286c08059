"""The intro in terminal windows of set sizes: a frame that does not fit is cut to the window, drawn
from the top-left, and nothing scrolls; a window that fits a frame gets it byte for byte as a pipe
does; a window enlarged during the film gets whole frames from then on.

Run: CALCULATOR_PROGRAM=<build>/calculator [CALCULATOR_EMULATOR=qemu-aarch64] /usr/bin/python3 -m unittest -v window_test
"""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_model import ScreenModel  # noqa: E402
from terminal_session import (  # noqa: E402
    CURSOR_HOME, ERASE_SCREEN, FRAME_END, FRAME_START, TerminalSession, program_command)

PROGRAM = os.environ.get("CALCULATOR_PROGRAM", "")
COMMAND = program_command()  # the program, behind an emulator where one is named

KEY_WAIT = "Press any key to continue . . . "
OPERATION_QUESTION = "Please enter an option or operation from above: "
FRAME = re.compile(re.escape(FRAME_START) + b"(.*?)" + re.escape(FRAME_END), re.DOTALL)
PICTURE_TOP = " /////,^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^"
PICTURE_LINES = 33
PICTURE_WIDTH = 40
INTRO_FRAMES = 15
MENU_CALCULATOR = re.compile(r"M  Calculator( |$)")


def setUpModule():
    if not os.access(PROGRAM, os.X_OK):
        raise RuntimeError("CALCULATOR_PROGRAM must name the built program")


def piped_film():
    """The fifteen frames as a pipe gets them."""
    output = subprocess.run(COMMAND, input=b"Ann\nI\n", capture_output=True, timeout=60).stdout
    start = output.index(KEY_WAIT.encode() + b"\n") + len(KEY_WAIT) + 1
    return output[start:output.index(b"Hello, and welcome")]


class IntroWindowTest(unittest.TestCase):
    def play_intro(self, rows, columns, resize_after_frame=None, resize_to=None):
        """Runs the intro in a window of this size, optionally resized once that many frames are out.
        Gives the output from the first frame to the welcome, and the offset in it of the resize."""
        session = TerminalSession(COMMAND, rows=rows, columns=columns)
        self.addCleanup(session.close)
        session.wait_for_the_editor(session.expect("Before we start, please enter your name: "))
        session.type("Ann\r")
        session.expect("Enter a choice from above: ")
        session.type("I\r")
        session.expect(KEY_WAIT)
        session.wait_for_key_mode()
        session.type("k")
        start = session.expect(FRAME_START) - len(FRAME_START)
        resized_at = None
        if resize_after_frame:
            position = start
            for _ in range(resize_after_frame):
                position = session.expect(FRAME_END, start=position)
            session.resize(*resize_to)
            resized_at = len(session.output) - start
        session.expect(OPERATION_QUESTION, start=start, timeout=30)
        output = bytes(session.output)
        session.type(b"\x04")
        self.assertEqual(session.wait_for_exit(), 0)
        return output[:start], output[start:output.index(b"Hello, and welcome", start)], resized_at

    def frames_on_screen(self, before, film, rows, columns, resized_at=None, resize_to=None):
        """The screen after each frame, and the lines in the history then."""
        screen = ScreenModel(rows, columns)
        screen.feed(before)
        history_before = screen.history
        shown = []
        if resized_at is not None:
            screen.feed(film[:resized_at], lambda sequence: sequence == FRAME_END and shown.append(
                (screen.lines(), screen.history)))
            screen.resize(*resize_to)
            film = film[resized_at:]
        screen.feed(film, lambda sequence: sequence == FRAME_END and shown.append((screen.lines(), screen.history)))
        self.assertEqual(len(shown), INTRO_FRAMES)
        return shown, history_before

    def test_a_small_window_shows_every_frame_from_the_top_without_scrolling(self):
        """80x24 and a narrow 30x16: picture line 1 on the top row, the menu scrolls, nothing enters the history."""
        for rows, columns in ((24, 80), (16, 30)):
            with self.subTest(f"{columns}x{rows}"):
                before, film, _ = self.play_intro(rows, columns)
                shown, history_before = self.frames_on_screen(before, film, rows, columns)
                calculator_rows = []
                for frame, (lines, history) in enumerate(shown, start=1):
                    self.assertEqual(lines[0], PICTURE_TOP[:columns], f"frame {frame}")
                    self.assertEqual(history, history_before, f"frame {frame} scrolled lines into the history")
                    self.assertEqual(lines[rows - 1], "", f"frame {frame} left the cursor's row written")
                    calculator_rows += [row for row, line in enumerate(lines, start=1) if MENU_CALCULATOR.search(line)]
                # The entry climbs the player's screen from its bottom line to its top one.
                self.assertEqual(calculator_rows, list(range(min(13, rows - 1), 3, -1)))
                opening = [line for line in shown[-1][0] if "Now Opening" in line]
                self.assertEqual(opening, [" u  M  Now Opening Calculator...   H  ,"[:columns].rstrip()])
                for frame in FRAME.findall(film):
                    self.assertEqual(frame.count(b"\n"), rows - 1)
                    self.assertNotIn(ERASE_SCREEN, frame)

    def test_a_window_large_enough_gets_the_frames_byte_for_byte_as_piped(self):
        """80x40, and 40x34 exactly the picture and the cursor's row: each frame is a clear and the whole picture."""
        piped = piped_film()
        for rows, columns in ((40, 80), (34, 40)):
            with self.subTest(f"{columns}x{rows}"):
                before, film, _ = self.play_intro(rows, columns)
                frames = FRAME.findall(film)
                self.assertEqual(len(frames), INTRO_FRAMES)
                self.assertTrue(all(frame.startswith(CURSOR_HOME + ERASE_SCREEN) for frame in frames))
                drawn = b"".join(frame[len(CURSOR_HOME + ERASE_SCREEN):] for frame in frames)
                self.assertEqual(drawn.replace(b"\r\n", b"\n"), piped)
                shown, _ = self.frames_on_screen(before, film, rows, columns)
                self.assertTrue(all(lines[0] == PICTURE_TOP for lines, _ in shown))

    def test_a_window_enlarged_during_the_intro_gets_whole_frames_from_then_on(self):
        """80x24 enlarged to 80x40 after the third frame: cut frames, then whole ones to the end."""
        before, film, resized_at = self.play_intro(24, 80, resize_after_frame=3, resize_to=(40, 80))
        frames = FRAME.findall(film)
        whole = [frame.startswith(CURSOR_HOME + ERASE_SCREEN) for frame in frames]
        self.assertEqual(whole[:3], [False] * 3)
        first_whole = whole.index(True)
        # The frame being drawn while the window changed may still be cut; every later one is whole.
        self.assertLessEqual(first_whole, 4)
        self.assertEqual(whole[first_whole:], [True] * (INTRO_FRAMES - first_whole))
        self.assertTrue(all(frame.count(b"\n") == PICTURE_LINES for frame in frames[first_whole:]))
        shown, _ = self.frames_on_screen(before, film, 24, 80, resized_at, (40, 80))
        self.assertTrue(all(lines[0] == PICTURE_TOP for lines, _ in shown))
        self.assertIn(" u  M  Now Opening Calculator...   H  ,", shown[-1][0])


if __name__ == "__main__":
    unittest.main()
