"""The Windows program in a console, under wine in a pseudo-terminal: what a person sees there, the
start-up fill, the colours of each kind of text, the clears, the key waits, the intro's frames, and
the console's colours after Ctrl-C, as terminal_test.py checks them on Linux.

Where the Windows console and a POSIX terminal differ by nature, and what wine adds:
- The console, not the terminal, keeps the colours: the program sends no escape sequence, and the
  bytes on the terminal are wine's drawing of the console. So the tests read the screen, not bytes.
- Wine draws its console from the terminal's top row, whatever stood there before; the console's
  buffer is the window (see wine_console_session.py), so the whole window is the start-up fill.
- The key wait reads the console's key events; the terminal is in raw mode for wine's whole run
  (where Linux switches to single keys only for the wait), so no terminal mode marks the wait.
- Ctrl-C ends the program through the console's Ctrl-C event with Windows' status 0xC000013A
  (58 in the shell under wine), where Linux has SIGINT and 130.
- The keyboard's end of input is Ctrl-Z and Enter on Windows (Ctrl-D on Linux). Under wine in a
  terminal, Ctrl-Z is the terminal's suspend key and never reaches the program (see
  wine_console_session.py), so that ending cannot be typed here: the console layer's tests on a real
  console (WindowsConsoleOnScreen in calculator_tests, run here by
  test_the_console_layer_on_a_real_console) put it into the console's input, and .ci/windows checks
  the end of piped input. Ctrl-D is an ordinary character there.
- Wine draws a character beyond U+FFFF as two replacement marks, so a name with an emoji is checked
  in the console's cells by those same tests, not on the screen.
- Wine does not pass a later change of the terminal's size on to the console, so a window enlarged
  during the intro is not tested here.

Run: CALCULATOR_PROGRAM=<build-windows>/calculator.exe
     CALCULATOR_COMMAND_PROMPT=<build-windows>/tests/terminal/command_prompt.exe
     CALCULATOR_TESTS=<build-windows>/tests/calculator_tests.exe
     WINEPREFIX=... /usr/bin/python3 -m unittest -v wine_console_test
"""

import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_session import CTRL_C  # noqa: E402
from terminal_test import (  # noqa: E402
    ANOTHER_QUESTION, INTRO_QUESTION, KEY_WAIT, NAME_QUESTION, NUMBER_QUESTION, OPERATION_QUESTION)
from wine_console_session import (  # noqa: E402
    BOX_COLOURS, DEFINITION_COLOURS, FIRST_START_TIMEOUT, TERMINAL_OWN_COLOURS, TEXT_COLOURS, WINE64, WineConsoleSession,
    WineDesktop)

PROGRAM = os.environ.get("CALCULATOR_PROGRAM", "")
COMMAND_PROMPT = os.environ.get("CALCULATOR_COMMAND_PROMPT", "")
UNIT_TESTS = os.environ.get("CALCULATOR_TESTS", "")

INVALID_CHOICE = "ERROR: You have entered an invalid operator, please enter a valid one!"
FULL_SCREEN_REQUEST = "Please make DOS Full Screen, then press enter"
WELCOME = "Hello, and welcome to the calculator Ann, I hope you enjoy your time with me."
NAME_IN_SCRIPTS = "Zoë 日本語 Ωμέγα"


def welcome(name):
    return WELCOME.replace("Ann", name)

STATUS_CONTROL_C_EXIT = 0xC000013A
CTRL_C_SHELL_STATUS = STATUS_CONTROL_C_EXIT & 0xFF  # what wine's exit status keeps of it: 58

PICTURE_LINES = 33
FRAME_COUNT = 15

desktop = None
intro_frames = []


def setUpModule():
    global desktop
    for variable, path in (("CALCULATOR_PROGRAM", PROGRAM), ("CALCULATOR_COMMAND_PROMPT", COMMAND_PROMPT),
                           ("CALCULATOR_TESTS", UNIT_TESTS)):
        if not os.path.isfile(path):
            raise RuntimeError(f"{variable} must name the built Windows program")
    os.environ["WINEDEBUG"] = "-all"
    desktop = WineDesktop()
    wait_until_keys_arrive()
    intro_frames.extend(piped_intro_frames())


def tearDownModule():
    if desktop is not None:
        desktop.close()


def wait_until_keys_arrive():
    """A first run that sees a typed key: the prefix is set up and the desktop is running. A few
    tries, each bounded: the first key after the desktop's start takes seconds to arrive."""
    failures = []
    for attempt in range(3):
        session = WineConsoleSession([PROGRAM])
        try:
            session.wait_for_question(NAME_QUESTION, timeout=FIRST_START_TIMEOUT if attempt == 0 else 30)
            session.type("w")
            session.wait_for_question(NAME_QUESTION + "w", timeout=30)
            return
        except AssertionError as failure:
            failures.append(str(failure).split("\n")[0])
        finally:
            session.close()
    raise RuntimeError("wine's console never passed a typed key on to the program: " + "; ".join(failures))


def piped_intro_frames():
    """The intro's fifteen frames as the program writes them to a pipe: the same bytes as on Linux
    (.ci/windows compares them), 33 lines each, right after the key wait's line."""
    result = subprocess.run([WINE64, PROGRAM], input=b"Flo\nI\n", capture_output=True, timeout=60)
    lines = result.stdout.decode().split("\n")
    first = lines.index(KEY_WAIT) + 1
    frames = [tuple(lines[first + index * PICTURE_LINES:first + (index + 1) * PICTURE_LINES])
              for index in range(FRAME_COUNT)]
    assert frames[-1][4].strip().startswith("u  M  Now Opening Calculator..."), frames[-1]
    return frames


def frame_shown(lines, columns, rows):
    """The number (from 1) of the intro frame whose top rows the screen shows, each line cut to the
    columns given; None for any other screen. Frames 1 and 2 are the same picture: 1 stands for both."""
    for number, frame in enumerate(intro_frames, start=1):
        if all(lines[row].rstrip() == frame[row][:columns].rstrip() for row in range(rows)):
            return number
    return None


# Frame 2 repeats frame 1, after a clear of its own.
EVERY_FRAME = [1, 1] + list(range(3, FRAME_COUNT + 1))


def frames_in_order(updates, columns, rows):
    """The frames the screen showed, one entry for each time a frame came into view."""
    shown = [frame_shown(update.lines, columns, rows) for update in updates]
    changes = [number for index, number in enumerate(shown) if index == 0 or number != shown[index - 1]]
    return [number for number in changes if number is not None]


def answer_in_turn(session, answers):
    """Types each answer once the question before it waits at the cursor."""
    session.wait_for_question(NAME_QUESTION)
    for answer, next_question in answers:
        session.type(answer)
        session.wait_for_question(next_question)


def walk_to_number_question(session):
    answer_in_turn(session, [("Ann\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION), ("1\r", NUMBER_QUESTION)])


def walk_to_closing_key_wait(session):
    answer_in_turn(session, [("Ann\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION), ("6\r", NUMBER_QUESTION),
                             ("-4\r", ANOTHER_QUESTION), ("n\r", KEY_WAIT)])


class WineConsoleTest(unittest.TestCase):
    def session(self, command=None, rows=40, columns=100, environment=None, piped_input=False):
        session = WineConsoleSession(command or [PROGRAM], rows, columns, environment, piped_input)
        self.addCleanup(session.close)
        return session

    def assert_colours(self, screen, text, colours):
        self.assertEqual(screen.colours_of_text(text), {colours}, text)

    def assert_whole_window_in(self, screen, colours):
        cells = {screen.colours(row, column) for row in range(screen.lines) for column in range(screen.columns)}
        self.assertEqual(cells, {colours})

    def test_a_whole_course_shows_each_text_in_its_colour(self):
        """Start-up fill, red boxes, blue questions and error line, green definition, clears, one-key end."""
        session = self.session()
        session.wait_for_question(NAME_QUESTION)
        screen = session.screen
        # The start-up fill covers the whole window: the console's buffer is the window here.
        self.assert_whole_window_in(screen, TEXT_COLOURS)
        self.assertEqual((screen.cursor.y, screen.display[0].rstrip()), (0, NAME_QUESTION.rstrip()))

        session.type("Ann\r")
        session.wait_for_question(INTRO_QUESTION)
        self.assertEqual(screen.display[3:10], [line.ljust(100) for line in (
            "!!!!!Make you screen full screen!!!!!", "___________________", "|     OPTIONS     |",
            "|[I] See Intro    |", "|[S] Skip Intro   |", "|_________________|", INTRO_QUESTION)])
        self.assert_colours(screen, "!!!!!Make you screen full screen!!!!!", TEXT_COLOURS)
        for box_line in ("___________________", "|     OPTIONS     |", "|[S] Skip Intro   |", "|_________________|"):
            self.assert_colours(screen, box_line, BOX_COLOURS)
        self.assert_colours(screen, INTRO_QUESTION, TEXT_COLOURS)

        session.type("s\r")
        session.wait_for_question(OPERATION_QUESTION)
        # The clear: the welcome on the top row, nothing left of the questions before, the emptied
        # cells in the current colours.
        self.assertEqual(screen.display[0].rstrip(), WELCOME)
        self.assertFalse([line for line in screen.display if NAME_QUESTION.strip() in line or "Intro" in line])
        self.assertEqual({screen.colours(row, 99) for row in range(40)}, {TEXT_COLOURS})
        self.assert_colours(screen, "|[4] for division      |", BOX_COLOURS)

        session.type("x\r")
        session.wait_until(lambda screen: screen.text_before_cursor().endswith(OPERATION_QUESTION)
                           and screen.shows(INVALID_CHOICE), "the error line and the menu again")
        self.assert_colours(screen, INVALID_CHOICE, TEXT_COLOURS)

        session.type("h\r")
        session.wait_for_question("would like to know about from above: ")
        session.type("4\r")
        session.wait_for_question("Please enter option from above: ")
        self.assert_colours(screen, "Division: ", DEFINITION_COLOURS)
        self.assert_colours(screen, "The operation inverse to multiplication", DEFINITION_COLOURS)
        self.assert_colours(screen, "|[C] Continue using help", BOX_COLOURS)

        session.type("g\r")
        session.wait_for_question(OPERATION_QUESTION)
        for answer, next_question in (("4\r", NUMBER_QUESTION), ("7\r", "Please enter a second number, then press enter: "),
                                      ("2\r", ANOTHER_QUESTION)):
            session.type(answer)
            session.wait_for_question(next_question)
        for line in ("You chose the operation: Division", "Your first number: 7", "The result is = 3.5"):
            self.assert_colours(screen, line, TEXT_COLOURS)

        session.type("n\r")
        session.wait_for_question(KEY_WAIT)
        self.assertEqual([line.rstrip() for line in screen.display], [KEY_WAIT.rstrip()] + [""] * 39)
        session.type("q")  # one key, no Enter
        self.assertEqual(session.wait_for_exit(), 0)
        self.assertEqual(session.mode(), session.mode_before, "the terminal's mode was not restored")

    def test_intro_shows_its_frames_in_order_after_one_key(self):
        """'I' and 'x' on one line: one key starts the frames, all fifteen in order, then x meets the menu."""
        session = self.session()
        answer_in_turn(session, [("Ann\r", INTRO_QUESTION), ("Ix\r", KEY_WAIT)])
        self.assertIn(FULL_SCREEN_REQUEST, session.screen.display[session.screen.cursor.y - 1])
        session.type("k")  # one key, no Enter
        first_update = len(session.updates)
        session.wait_until(lambda screen: screen.shows(INVALID_CHOICE), "the error line for the x after the intro",
                           timeout=30)
        self.assertEqual(frames_in_order(session.updates[first_update:], 100, PICTURE_LINES), EVERY_FRAME)
        self.assertEqual(session.screen.scrolled_lines, 0)  # tall enough for whole frames
        self.assert_colours(session.screen, INVALID_CHOICE, TEXT_COLOURS)

    def test_intro_in_a_small_window_shows_every_frame_from_its_top_line_without_scrolling(self):
        """Windows too short or narrow: each frame's first rows on the top row, cut to the width, nothing scrolls."""
        # The console moves to the next row as soon as a character fills its last column, so the
        # program leaves that column empty; the cursor's row stays empty too.
        for rows, columns in ((24, 80), (16, 30)):
            with self.subTest(f"{columns}x{rows}"):
                session = self.session(rows=rows, columns=columns)
                answer_in_turn(session, [("Ann\r", INTRO_QUESTION), ("I\r", KEY_WAIT)])
                first_update = len(session.updates)
                session.type("k")
                session.wait_for_question(OPERATION_QUESTION, timeout=30)
                intro = session.updates[first_update:]
                self.assertEqual(frames_in_order(intro, columns - 1, rows - 1), EVERY_FRAME)
                frames = [update for update in intro if frame_shown(update.lines, columns - 1, rows - 1)]
                self.assertEqual({update.lines[rows - 1].strip() for update in frames}, {""})
                # From the first frame on: the key wait's line end before it may scroll a tiny window.
                self.assertEqual(frames[-1].scrolled_lines, frames[0].scrolled_lines)

    def test_the_console_keeps_its_own_colours_after_the_program(self):
        """Ctrl-C at a question and at the key wait, and a key at the key wait: the prompt goes on in its colours."""
        cases = [
            ("Ctrl-C at a number question", walk_to_number_question, CTRL_C, STATUS_CONTROL_C_EXIT, CTRL_C_SHELL_STATUS),
            ("Ctrl-C at the key wait", walk_to_closing_key_wait, CTRL_C, STATUS_CONTROL_C_EXIT, CTRL_C_SHELL_STATUS),
            ("a key at the key wait", walk_to_closing_key_wait, "q", 0, 0),
        ]
        for name, walk, key, status, shell_status in cases:
            with self.subTest(name):
                session = self.session([COMMAND_PROMPT, PROGRAM])
                walk(session)
                session.type(key)
                self.assertEqual(session.wait_for_exit(), shell_status)
                after = f"after the program, status {status}"
                session.wait_for_text(after)
                self.assert_colours(session.screen, after, TERMINAL_OWN_COLOURS)
                self.assertEqual(session.mode(), session.mode_before, "the terminal's mode was not restored")

    def test_a_name_in_any_script_comes_back_in_the_welcome(self):
        """Zoë 日本語 Ωμέγα typed as the name: the same in the welcome, under the console's own code page and UTF-8's."""
        for name, command in (("the console's own code page", [PROGRAM]),
                              ("the UTF-8 code page, as after chcp 65001",
                               [COMMAND_PROMPT, "--code-page", "65001", PROGRAM])):
            with self.subTest(name):
                session = self.session(command)
                answer_in_turn(session, [(NAME_IN_SCRIPTS + "\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION)])
                self.assertEqual(session.screen.display[0].rstrip(), welcome(NAME_IN_SCRIPTS))

    def test_a_piped_name_shows_as_utf8_with_a_mark_for_a_byte_that_is_not(self):
        """Piped in, to the console: the name's UTF-8 is shown as its characters, a stray byte as U+FFFD."""
        session = self.session(piped_input=True)
        session.feed("Zoë".encode() + b" \xff " + "日本語\ns\n".encode())
        self.assertEqual(session.wait_for_exit(), 0)
        self.assertEqual(session.screen.display[0].rstrip(), welcome("Zoë \ufffd 日本語"))

    def test_the_console_layer_on_a_real_console(self):
        """The console layer's tests that need a console (WindowsConsoleOnScreen), on wine's: every one runs and passes."""
        # They read what reaches the console's cells, where an emoji's surrogate pair can be seen
        # whole; wine's drawing of the same cells shows two replacement marks.
        with tempfile.TemporaryDirectory() as folder:
            results = os.path.join(folder, "results.xml")
            session = self.session([UNIT_TESTS, "--gtest_filter=WindowsConsoleOnScreen.*", "--gtest_color=no",
                                    "--gtest_output=xml:Z:" + results], environment={"CALCULATOR_IN_CONSOLE": "1"})
            status = session.wait_for_exit(timeout=120)
            self.assertTrue(os.path.isfile(results), f"no results (status {status}); the screen:\n" + session.picture())
            cases = xml.etree.ElementTree.parse(results).getroot().iter("testcase")
        outcomes = {case.get("name"): [failure.get("message") for failure in case.iter("failure")]
                    + ([] if case.get("result") == "completed" else [case.get("result")]) for case in cases}
        self.assertGreaterEqual(len(outcomes), 6, outcomes)
        self.assertEqual({name: problems for name, problems in outcomes.items() if problems}, {})
        self.assertEqual(status, 0)

    def test_no_colour_leaves_every_cell_in_the_consoles_own_colours(self):
        """NO_COLOR=1: fill, boxes, text, clears, frames and definitions in the console's colours; Ctrl-C's status kept."""
        session = self.session([COMMAND_PROMPT, PROGRAM], environment={"NO_COLOR": "1"})
        screen = session.screen
        stages = [(None, NAME_QUESTION), ("Ann\r", INTRO_QUESTION), ("I\r", KEY_WAIT), ("k", OPERATION_QUESTION),
                  ("h\r", "would like to know about from above: "), ("4\r", "Please enter option from above: "),
                  ("g\r", OPERATION_QUESTION), ("4\r", NUMBER_QUESTION)]
        for typed, question in stages:
            if typed:
                session.type(typed)
            session.wait_for_question(question, timeout=30)
            self.assert_whole_window_in(screen, TERMINAL_OWN_COLOURS)
            if typed == "k":  # after the intro's frames and the clear before the welcome
                self.assertEqual(screen.display[0].rstrip(), WELCOME)
                self.assertTrue(screen.shows("|[4] for division      |"))
        session.type(CTRL_C)
        self.assertEqual(session.wait_for_exit(), CTRL_C_SHELL_STATUS)
        session.wait_for_text(f"after the program, status {STATUS_CONTROL_C_EXIT}")
        self.assert_whole_window_in(screen, TERMINAL_OWN_COLOURS)

    def test_an_empty_no_colour_changes_nothing(self):
        """NO_COLOR set but empty: the start-up fill in the program's colours, as without it."""
        session = self.session(environment={"NO_COLOR": ""})
        session.wait_for_question(NAME_QUESTION)
        self.assert_whole_window_in(session.screen, TEXT_COLOURS)


if __name__ == "__main__":
    unittest.main()
