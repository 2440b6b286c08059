"""The program on every terminal the tests know: each scenario of terminal_scenarios.txt, typed on
each terminal of TERMINALS, must leave the window showing the question and exactly the line that the
program then reads, the cursor where the next key acts; then the program must read it.

What the window must show is the scenario's text as that same terminal draws it: the runner has the
terminal draw the question, then the line, written plainly by a small command of its own, in a
window of the same size, and holds the program's window to that. So every terminal is held to its
own widths, wraps and reflows, and the program must lay its line out as the terminal does.

Run: CALCULATOR_PROGRAM=<build>/calculator /usr/bin/python3 -m unittest -v terminal_matrix_test
"""

import concurrent.futures
import functools
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from line_editing_test import (  # noqa: E402
    KEY_PAUSE, LONG_DEVICE_ATTRIBUTES, MLTERM_DEVICE_ATTRIBUTES, XTERM_DEVICE_ATTRIBUTES)
from line_editing_test import KEYS as NAMED_KEYS  # noqa: E402
from harness_session import VtermSession, XtermJsSession  # noqa: E402
from screen_session import AnswerProfile, ScreenSession  # noqa: E402
from terminal_session import DEFAULT_TIMEOUT, program_command  # noqa: E402
from terminal_test import (  # noqa: E402
    INTRO_QUESTION, KEY_WAIT, NAME_QUESTION, NUMBER_QUESTION, OPERATION_QUESTION)
from terminal_test import setUpModule  # noqa: E402,F401 (CALCULATOR_PROGRAM must name the program)
from tmux_session import TmuxSession  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIOS = os.path.join(HERE, "terminal_scenarios.txt")
COMMAND = program_command()

# What Terminal.app says it is (DA1): a VT100 with advanced video.
TERMINAL_APP_DEVICE_ATTRIBUTES = b"\x1b[?1;2c"


def pyte_answering(profile):
    return functools.partial(ScreenSession, answers=profile)


# The terminals of the matrix: (name, how to open one as terminal_screen.TerminalScreen says). pyte is
# left as it is: it prints the p of the mode question, as macOS's Terminal.app does, and never
# answers that question (neither does Terminal.app); it answers what it is in a few bytes.
TERMINALS = [
    ("pyte", ScreenSession),
    ("tmux", TmuxSession),
    ("Terminal.app", pyte_answering(AnswerProfile(TERMINAL_APP_DEVICE_ATTRIBUTES))),
    ("mlterm answers", pyte_answering(AnswerProfile(MLTERM_DEVICE_ATTRIBUTES))),
    ("46 bytes split", pyte_answering(AnswerProfile(LONG_DEVICE_ATTRIBUTES, pieces=3, apart=0.02))),
    ("answers 400 ms late", pyte_answering(AnswerProfile(XTERM_DEVICE_ATTRIBUTES, late=0.4))),
    ("no answers", pyte_answering(AnswerProfile(answers=False))),
]
# Where the program stops waiting for an answer before it comes, a known difference shows; a machine
# that holds the program off its processor past the answer's coming can let the answer be in time,
# and then the difference does not show. Neither outcome says the mark is out of date there.
ANSWERS_MAY_COME_IN_TIME = {"answers 400 ms late"}
# Those that this machine may lack: tests/terminal/CMakeLists.txt names them where it finds them.
if os.environ.get("CALCULATOR_NODE"):
    TERMINALS.append(("xterm.js", XtermJsSession))
if os.environ.get("CALCULATOR_VTERM_SCREEN"):
    TERMINALS.append(("libvterm", VtermSession))

# Where the keys of a scenario are typed: the answers that lead there, each with the text that shows
# once its question is out.
SECOND_QUESTION = "Thanks, {}, Please enter a second number, then press enter: "
WALKS = {
    "name": [],
    "menu": [("Ann\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION)],
    "intro": [("Ann\r", INTRO_QUESTION), ("I\r", KEY_WAIT)],
}


def walk_to_second(name):
    return [(name + "\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION), ("1\r", NUMBER_QUESTION),
            # pyte stops drawing a text at its first ZWJ (screen_session.py): the question's start is
            # all that shows of it for sure.
            ("7\r", "Thanks, ")]


ESCAPES = {"t": "\t", "n": "\n", "r": "\r", "\\": "\\", "#": "\ufffe", "<": "\ufffd"}


def unescaped(text):
    """The field with \\xHH and the other escapes in it turned into what they stand for; \\# and \\<
    become stand-ins that the key and cursor marks do not match."""
    text = re.sub(r"<times (\d+) ([^>]*)>", lambda match: match.group(2) * int(match.group(1)), text)
    return re.sub(r"\\x([0-9a-fA-F]{2})|\\(.)",
                  lambda match: chr(int(match.group(1), 16)) if match.group(1) else ESCAPES[match.group(2)], text)


# The table of editing cases writes \r, \n and \< as it writes them in its rows.
KEYS = {name: unescaped(notation.decode("latin-1")).replace("\ufffd", "<").encode("latin-1")
        for name, notation in NAMED_KEYS.items()}


def keys_of(field):
    """The steps of a keys field: ("type", [pieces to type with a pause between]) and ("resize",
    rows, columns)."""
    steps = []
    pieces = [b""]
    for text, name in re.findall(r"([^<]+)|<([^>]+)>", unescaped(field)):
        if name.startswith("resize "):
            steps.append(("type", pieces))
            rows, columns = name.split()[1].split("x")
            steps.append(("resize", int(rows), int(columns)))
            pieces = [b""]
        elif name == "pause":
            pieces.append(b"")
        elif name:
            pieces[-1] += KEYS[name]
        else:
            pieces[-1] += text.replace("\ufffd", "<").encode()
    steps.append(("type", pieces))
    return [step for step in steps if step[0] == "resize" or any(step[1])]


class Scenario:
    def __init__(self, fields):
        self.name, start, self.keys, shows, self.then, self.expect = fields
        words = start.split(" ")
        self.rows, self.columns = (int(number) for number in words.pop(0).split("x"))
        self.term = words.pop(0)[len("TERM="):] if words[0].startswith("TERM=") else None
        where = words.pop(0)
        if where == "second":
            name = unescaped(" ".join(words))
            self.walk, self.question = walk_to_second(name), SECOND_QUESTION.format(name)
        else:
            self.walk = WALKS[where]
            self.question = NAME_QUESTION if where == "name" else OPERATION_QUESTION
        # The question that shows the line comes a while after the keys: after the intro.
        self.comes_later = where == "intro"
        shows = unescaped(shows.replace("{q}", self.question.replace("\\", "\\\\").replace("#", "\\#")))
        self.before, cursor_mark, self.after = shows.partition("#")
        if not cursor_mark:
            raise ValueError(f"{self.name}: no # for the cursor in what the window shows")
        self.before, self.after = (part.replace("\ufffe", "#") for part in (self.before, self.after))
        self.steps = keys_of(self.keys)
        self.final_size = self.rows, self.columns
        for step in self.steps:
            if step[0] == "resize":
                self.final_size = step[1:]
        self.known = {}

    def command(self):
        return ["/usr/bin/env", f"TERM={self.term}"] + COMMAND if self.term else COMMAND


def read_scenarios():
    scenarios = []
    with open(SCENARIOS, encoding="utf-8") as table:
        for line in table:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if fields[0] == "known":
                _, terminals, reason = fields
                for terminal in terminals.split(", "):
                    scenarios[-1].known[terminal] = reason
            else:
                scenarios.append(Scenario(fields))
    return scenarios


def wait_for_text(terminal, text, failure, timeout=DEFAULT_TIMEOUT):
    """Waits until a row of the window shows the text: what a person waits for."""
    deadline = time.monotonic() + timeout
    while True:
        rows = terminal.rows()
        if any(text in row for row in rows):
            return
        if time.monotonic() > deadline:
            raise AssertionError(f"{failure} within {timeout} s; the window shows:\n" + "\n".join(rows))
        time.sleep(0.02)


def question_text(question):
    """What surely shows of a question on every terminal, on one row of a window of 40 columns: its
    start, up to its first ZWJ, which pyte stops drawing at."""
    return question.split("\u200d")[0][:30].rstrip()


# Writes each argument in turn, waiting for a key after each: each reaches the terminal in a write
# of its own, as the program's question and its line do.
WRITER = ("import os, sys, termios\n"
          "mode = termios.tcgetattr(0)\n"
          "mode[3] &= ~(termios.ICANON | termios.ECHO)\n"
          "termios.tcsetattr(0, termios.TCSANOW, mode)\n"
          "for piece in sys.argv[1:]:\n"
          "    os.write(1, piece.encode())\n"
          "    os.read(0, 1)\n")


def drawn(open_terminal, size, pieces):
    """The rows and the cursor of a window of `size` in which the pieces were written, one by one."""
    command = ["/usr/bin/python3", "-c", WRITER] + [piece.replace("\n", "\r\n") for piece in pieces]
    with open_terminal(command, rows=size[0], columns=size[1]) as terminal:
        for index in range(len(pieces)):
            terminal.wait_for_input_wait()
            terminal.settle()
            if index + 1 < len(pieces):
                terminal.type(b"x")
        return terminal.rows(), terminal.cursor()


def the_shown_rows(rows):
    while rows and not rows[-1]:
        rows = rows[:-1]
    return rows


def holds(window, cursor, expected, expected_cursor):
    """Whether the window ends with the expected rows (nothing shown below them) and its cursor stands
    where the expected one does among them."""
    expected = the_shown_rows(expected)
    window = window + [""] * max(0, expected_cursor[0] + 1 - len(window))
    for top in range(len(window) - len(expected), -1, -1):
        if (window[top:top + len(expected)] == expected and not any(window[top + len(expected):])
                and cursor == (top + expected_cursor[0], expected_cursor[1])):
            return True
    return False


def run(open_terminal, scenario):
    """Plays the scenario on one terminal; raises AssertionError with what went wrong."""
    question = scenario.question
    pieces = [scenario.before + scenario.after]
    start = [question] if scenario.before.startswith(question) else []
    if start:
        pieces = start + [pieces[0][len(question):]]
    expected_rows, expected_cursor = drawn(open_terminal, scenario.final_size, pieces)
    if scenario.after:
        _, expected_cursor = drawn(open_terminal, scenario.final_size,
                                   start + [scenario.before[len(question):] if start else scenario.before])
    with open_terminal(scenario.command(), rows=scenario.rows, columns=scenario.columns) as terminal:
        wait_for_text(terminal, question_text(NAME_QUESTION), "no name question")
        terminal.wait_for_input_wait()
        for answer, next_question in scenario.walk:
            terminal.type(answer)
            wait_for_text(terminal, question_text(next_question), f"no {next_question!r} after {answer!r}", 30)
            terminal.wait_for_input_wait()
        terminal.settle()
        for index, step in enumerate(scenario.steps):
            if index > 0:
                terminal.settle()
            if step[0] == "resize":
                terminal.resize(*step[1:])
            else:
                terminal.type_apart(step[1], KEY_PAUSE)
        if scenario.comes_later:
            wait_for_text(terminal, question_text(scenario.question), "no question after the keys", 30)
        terminal.settle()
        # A terminal that reflows may have moved the question's first rows into its history.
        history = terminal.history()
        window, (row, column) = history + terminal.rows(), terminal.cursor()
        cursor = len(history) + row, column
        if not holds(window, cursor, expected_rows, expected_cursor):
            raise AssertionError("the window shows, with the cursor at {}:\n{}\nwhere the terminal draws, with the "
                                 "cursor at {} of these rows:\n{}".format((row, column), "\n".join(window[len(history):]),
                                                                        expected_cursor,
                                                                        "\n".join(the_shown_rows(expected_rows))))
        for step in keys_of(scenario.then):
            terminal.type_apart(step[1], KEY_PAUSE)
        # All the program writes for them is out once it waits again, or pauses, with nothing more to come.
        terminal.settle()
        rows = terminal.rows()
        if not any(scenario.expect in row for row in rows):
            raise AssertionError(f"no {scenario.expect!r} after {scenario.then!r}; the window shows:\n" + "\n".join(rows))


SCENARIO_LIST = read_scenarios()
# Scenarios run side by side, a few at a time: nearly all of a scenario's time is spent waiting.
SIDE_BY_SIDE = 8


class MatrixTest(unittest.TestCase):
    def test_every_scenario_on_every_terminal(self):
        """Each scenario of terminal_scenarios.txt on each terminal: the window shows the question and the line as that terminal draws them, the cursor where the next key acts, and the program reads the line; a known difference is reported while it lasts and fails once gone."""
        known_terminals = {name for name, _ in TERMINALS}
        for scenario in SCENARIO_LIST:
            self.assertLessEqual(set(scenario.known), known_terminals, f"{scenario.name}: a known difference on no terminal")
        with concurrent.futures.ThreadPoolExecutor(SIDE_BY_SIDE) as pool:
            runs = {(terminal, scenario.name): pool.submit(self.outcome, open_terminal, scenario)
                    for terminal, open_terminal in TERMINALS for scenario in SCENARIO_LIST}
            for terminal, _ in TERMINALS:
                for scenario in SCENARIO_LIST:
                    failure = runs[terminal, scenario.name].result()
                    with self.subTest(f"{terminal}/{scenario.name}"):
                        known = scenario.known.get(terminal)
                        if known and failure:
                            self.skipTest(f"known difference: {known}")
                        if known and terminal in ANSWERS_MAY_COME_IN_TIME:
                            self.skipTest(f"known difference not shown: the late answer came in time ({known})")
                        if known:
                            self.fail(f"the known difference ({known}) no longer shows: take its mark out of the table")
                        if failure:
                            self.fail(failure)

    @staticmethod
    def outcome(open_terminal, scenario):
        try:
            run(open_terminal, scenario)
        except AssertionError as error:
            return str(error)
        return None


if __name__ == "__main__":
    unittest.main()
