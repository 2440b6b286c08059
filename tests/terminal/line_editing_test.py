"""The line editor of the program's questions, used as a person uses it: keys typed in a
pseudo-terminal, and then both what the program read (its welcome, the numbers it echoes, a result)
and what the screen showed, in a terminal emulator that keeps its rows on a resize (python3-pyte,
screen_session.py) and in one that reflows them (tmux, tmux_session.py).

The keys are named as in the shared table of editing cases, tests/cases/line_editing.txt, which holds
the edit model itself to every key; here each key meets the real program, its screen and its
terminal. Rows are written "Anx<Left><Left>Z": <Name> is a named key, <pause> a pause long enough
for a lone Escape to count as the Escape key.

Run: CALCULATOR_PROGRAM=<build>/calculator [CALCULATOR_EMULATOR=qemu-aarch64] /usr/bin/python3 -m unittest -v line_editing_test
"""

import itertools
import os
import re
import shlex
import signal
import sys
import termios
import unittest

import pyte
from wcwidth import wcswidth  # pyte's own measure of characters

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_session import AnswerProfile, ScreenSession  # noqa: E402
from terminal_session import (  # noqa: E402
    CTRL_BACKSLASH, CTRL_C, CTRL_D, CTRL_Z, FRAME_END, QUESTIONS_TO_THE_TERMINAL, program_command)
from terminal_test import (  # noqa: E402
    ANOTHER_QUESTION, INTRO_QUESTION, KEY_WAIT, NAME_QUESTION, NUMBER_QUESTION, OPERATION_QUESTION, SGR_RESET,
    TO_THE_CLOSING_KEY_WAIT, answer_each)
from terminal_test import setUpModule  # noqa: E402,F401 (CALCULATOR_PROGRAM must name the program)
from tmux_session import TmuxSession  # noqa: E402

COMMAND = program_command()  # the program, behind an emulator where one is named
CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cases", "line_editing.txt")

SECOND_NUMBER_QUESTION = "Please enter a second number, then press enter: "
WELCOME = "Hello, and welcome to the calculator {}, I hope you enjoy your time with me."
# What the terminal answers the program's question of what it is (DA1): a VT100 with advanced video.
LATE_ANSWER = b"\x1b[?1;2c"
# Long enough for a lone ESC to be the Escape key, not the start of a key whose rest is late.
KEY_PAUSE = 0.3


def key_names():
    """The named keys of the shared table of editing cases ("key NAME BYTES" lines)."""
    names = {}
    with open(CASES, encoding="utf-8") as cases:
        for line in cases:
            if line.startswith("key "):
                _, name, notation = line.split()
                names[name] = re.sub(r"\\x([0-9a-fA-F]{2})", lambda match: chr(int(match.group(1), 16)),
                                     notation).encode("latin-1")
    return names


KEYS = {**key_names(), "Ctrl-G": b"\x07", "Ctrl-T": b"\x14", "Ctrl-C": CTRL_C, "Ctrl-Backslash": CTRL_BACKSLASH,
        "Ctrl-Z": CTRL_Z}


def typed(keys):
    """The bytes of keys written as in the tables, in pieces to be typed with a pause between them."""
    pieces = [b""]
    for text, name in re.findall(r"([^<]+)|<([^>]+)>", keys):
        if name == "pause":
            pieces.append(b"")
        else:
            pieces[-1] += KEYS[name] if name else text.encode()
    return pieces


def type_keys(session, keys):
    session.type_apart(typed(keys), KEY_PAUSE)


def welcome(name):
    return WELCOME.format(name).encode()


def expect_welcome(session, name):
    """Enter hands the name over; the intro skipped, the welcome shows the name the program read."""
    session.type("\r")
    session.expect(INTRO_QUESTION)
    session.type("s\r")
    text = welcome(name)
    session.expect(text if isinstance(session, ScreenSession) else text.decode(), timeout=30)


def cells(text):
    """The columns the text takes on pyte's screen."""
    return wcswidth(text)


def as_pyte_shows(text, columns):
    """The row that pyte shows for the text written alone on it: pyte cannot draw every character
    (screen_session.py), and writes a character and its combining marks as one, NFC."""
    screen = pyte.Screen(columns, 1)
    pyte.Stream(screen).feed(text)
    return screen.display[0].rstrip()


def screen_text(rows, columns):
    """The rows as one text, as the rows that one line wrapped to read."""
    return "".join(row.ljust(columns) for row in rows).rstrip()


def place_of(offset, columns, row=0):
    """The cell of the character `offset` columns into a text that starts a row."""
    return row + offset // columns, offset % columns


def walk_to_closing_key_wait(session):
    answer_each(session, TO_THE_CLOSING_KEY_WAIT)
    session.wait_for_key_mode()


class ScreenTest(unittest.TestCase):
    def session(self, **options):
        session = ScreenSession(COMMAND, **options)
        self.addCleanup(session.close)
        return session

    # The program is waiting for its answer once it sleeps after its question: its line editor then
    # has the keyboard. (Not its questions to the terminal: a program without them is held to the
    # same tests.)
    def at_the_name_question(self, **options):
        session = self.session(**options)
        session.expect(NAME_QUESTION)
        session.wait_for_input_wait()
        return session

    def tmux(self, command, **options):
        session = TmuxSession(command, **options)
        self.addCleanup(session.close)
        return session

    def tmux_at_the_name_question(self, **options):
        session = self.tmux(COMMAND, **options)
        session.expect(NAME_QUESTION.rstrip())
        session.wait_for_input_wait()
        return session

    def assert_line_shown(self, session, question, line, cursor_cells, row=None):
        """The screen's row of the question shows it and the line after it, and the cursor stands
        cursor_cells into the line; pyte's characters are NFC."""
        session.settle()
        rows = session.rows()
        if row is None:
            row = max((index for index, text in enumerate(rows) if question.rstrip() in text), default=None)
            self.assertIsNotNone(row, "no question on the screen:\n" + "\n".join(rows))
        before = rows[row][:rows[row].find(question.rstrip())] + question
        self.assertEqual(rows[row], as_pyte_shows(before + line, len(session.screen.display[0])),
                         "the screen shows:\n" + "\n".join(rows))
        self.assertEqual(session.cursor(), (row, cells(before) + cursor_cells))


# A key at the name question: (keys, the line shown after them, the cursor's column in the line, the
# name the welcome then shows: caret notation as the program writes a name on a terminal).
NAME_KEYS = [
    # Left and Right, Ctrl-B and Ctrl-F: one character as a person sees it.
    ("Anx<Left><Left>Z", "AZnx", 2, "AZnx"),
    ("abc<Right>d", "abcd", 4, "abcd"),
    ("abc<Ctrl-B><Ctrl-B>X<Ctrl-F>Y", "aXbYc", 4, "aXbYc"),
    ("日本語<Left>x", "日本x語", 5, "日本x語"),
    ("Zoe\u0301x<Left><Left>Y", "ZoYe\u0301x", 3, "ZoYe\u0301x"),
    # Ctrl-Left and Ctrl-Right, Alt-B and Alt-F: one word.
    ("one two three<Ctrl-Left><Ctrl-Left>X<Ctrl-Right>Y", "one XtwoY three", 9, "one XtwoY three"),
    ("one two three<Alt-b><Alt-b>X<Alt-f>Y", "one XtwoY three", 9, "one XtwoY three"),
    # Home, End, Ctrl-A and Ctrl-E; none of them, nor Delete at the end or Up with no earlier line,
    # puts anything into the line.
    ("bc<Home>a<End>d", "abcd", 4, "abcd"),
    ("bc<Ctrl-A>a<Ctrl-E>d", "abcd", 4, "abcd"),
    ("Ann<Home><End><Delete><Up><Down>", "Ann", 3, "Ann"),
    # Backspace, Delete, Ctrl-K, Ctrl-U, Ctrl-W.
    ("Anx<Backspace>n", "Ann", 3, "Ann"),
    ("日本Z<Backspace><Backspace>", "日", 2, "日"),
    ("abc<Left><Left><Delete>", "ac", 1, "ac"),
    ("one two<Ctrl-Left><Ctrl-K>", "one ", 4, "one "),
    ("abc<Ctrl-U>xy", "xy", 2, "xy"),
    ("one two<Left><Left><Ctrl-W>", "one wo", 4, "one wo"),
    ("x 3.14<Ctrl-W>", "x ", 2, "x "),
    # readline's kill and yank, transpose, undo and case.
    ("one<Ctrl-U><Ctrl-Y><Ctrl-Y>", "oneone", 6, "oneone"),
    ("abc<Left><Ctrl-T>", "acb", 3, "acb"),
    ("one two<Ctrl-W><Ctrl-_>", "one two", 7, "one two"),
    ("ab cd<Home><Alt-u>", "AB cd", 2, "AB cd"),
    # Ctrl-D on a line with text erases the character under the cursor.
    ("ab<Ctrl-D>c", "abc", 3, "abc"),
    ("ab<Left><Ctrl-D>c", "ac", 2, "ac"),
    # Other escape sequences are dropped whole, a lone Escape too.
    ("a<F1>b<F5>c<Alt-x>d<Shift-Up>e", "abcde", 5, "abcde"),
    ("a<Escape><pause>b", "ab", 2, "ab"),
    # Ctrl-H erases as Backspace does, other control keys do nothing; Ctrl-V enters the next key as
    # it is, in caret notation.
    ("a<Ctrl-G>b", "ab", 2, "ab"),
    ("ab<Ctrl-H>c", "ac", 2, "ac"),
    ("<Ctrl-V><Escape>[2J", "^[[2J", 5, "^[[2J"),
    ("<Ctrl-V><Ctrl-A><Ctrl-V><Backspace>", "^A^?", 4, "^A^?"),
    # A tab: spaces on the screen to the next tab stop (the question ends at column 41), typed at the
    # end of the line (the terminal's own tab) or drawn anew.
    ("a\tb", "a      b", 8, "a\tb"),
    ("ab<Left>\t", "a      b", 7, "a\tb"),
]

# Keys at a number question, after the name Ann, the menu's 1 (addition) and, at the second, a
# first number 12: (question, keys, line shown, cursor's column, first number, second number).
NUMBER_KEYS = [
    (NUMBER_QUESTION, "12<Left>3", "132", 2, "132", "1"),
    # Up and Down, Ctrl-P and Ctrl-N walk the earlier lines of the run: Ann, 1 and 12.
    (SECOND_NUMBER_QUESTION, "<Up>", "12", 2, "12", "12"),
    (SECOND_NUMBER_QUESTION, "<Up><Up>", "1", 1, "12", "1"),
    (SECOND_NUMBER_QUESTION, "<Ctrl-P><Ctrl-P><Ctrl-N>", "12", 2, "12", "12"),
    (SECOND_NUMBER_QUESTION, "3<Up><Down>", "3", 1, "12", "3"),
    (SECOND_NUMBER_QUESTION, "<Up><Home>4", "412", 1, "12", "412"),
]
# Ctrl-R searches them, its prompt on the line's row, the cursor where the text is found; Enter
# takes the line found, Ctrl-G gives the line back. In a window wide enough for the prompt on the
# question's row.
SEARCH_KEYS = [
    (SECOND_NUMBER_QUESTION, "<Ctrl-R>1", "(reverse-i-search)`1': 12", 23, "12", "12"),
    (SECOND_NUMBER_QUESTION, "3<Ctrl-R>1<Ctrl-R>", "(reverse-i-search)`1': 1", 23, "12", "1"),
    (SECOND_NUMBER_QUESTION, "5<Ctrl-R>9", "(failed reverse-i-search)`9': 5", 31, "12", "5"),
    (SECOND_NUMBER_QUESTION, "3<Ctrl-R>1<Ctrl-G>", "3", 1, "12", "3"),
]

# Characters of several code points after Ann, then one Backspace: the whole last character goes.
# (case, what is typed after Ann, what is kept of it, whether pyte can show what is kept: it neither
# draws nor combines the vowel signs of Devanagari, screen_session.py).
CLUSTERS = [
    ("a family of three (ZWJ)", "👩\u200d👩\u200d👧", "", True),
    ("a flag", "🇫🇷", "", True),
    ("Devanagari", "देवनागरी", "देवनाग", False),
    ("a vowel sign that takes a column (Devanagari)", "काका", "का", True),
    ("e and a combining accent", "e\u0301", "", True),
]

# Keys typed ahead during the intro, shown at the operations menu: (keys, line shown, cursor's column).
# They come to the editor in one piece; each key of the table of editing keys is among them, where
# the line would be another without it, but for those that hand the line over (Enter, Ctrl-D), which
# the menu then takes. The earlier lines of the run are Ann and I.
TYPED_DURING_THE_INTRO = [
    ("4", "4", 1),
    ("3<Backspace>4", "4", 1),
    ("x4<Home><Delete>", "4", 0),
    ("4x<Home><End><Backspace>", "4", 1),
    ("4ab<Left><Delete><Ctrl-B><Delete>", "4", 1),
    ("ba4<Home><Right><Backspace><Ctrl-F><Backspace>", "4", 0),
    ("x4<Ctrl-A><Delete><Ctrl-E>", "4", 1),
    ("4 ab<Ctrl-Left><Ctrl-Left><Ctrl-Right><Ctrl-K>", "4", 1),
    ("4 ab<Alt-b><Alt-b><Alt-f><Ctrl-K>", "4", 1),
    ("ab<Ctrl-U>4 cd<Ctrl-W><Backspace>", "4", 1),
    ("<Up>4<Home><Delete><Up><Down>", "4", 1),
    ("<Ctrl-P>4<Home><Delete><Ctrl-P><Ctrl-N>", "4", 1),
    ("4<Ctrl-V><Ctrl-U><Backspace>x<Ctrl-H>", "4", 1),
    ("4<F1>", "4", 1),
    ("4<F5><Alt-x><Shift-Up><Escape>", "4", 1),
    # The same keys as other terminals send them.
    ("a4b<SS3-Left><Delete><SS3-Home><SS3-Right><Backspace><SS3-End>", "4", 1),
    ("<SS3-Up>4<Home><Delete><SS3-Up><SS3-Down>", "4", 1),
    ("x4<Home-1><Delete><End-4>", "4", 1),
    ("x4<Home-7><Delete><End-8>", "4", 1),
]


class KeysTest(ScreenTest):
    def test_each_key_edits_the_name_as_shown(self):
        """Every key at the name question, in an 80x24 window: the line and cursor on the screen, then the name the welcome shows."""
        for keys, shown, cursor, name in NAME_KEYS:
            with self.subTest(keys):
                session = self.at_the_name_question()
                type_keys(session, keys)
                self.assert_line_shown(session, NAME_QUESTION, shown, cursor, row=0)
                expect_welcome(session, name)
                session.type(CTRL_D)
                self.assertEqual(session.wait_for_exit(), 0)

    def test_keys_at_the_number_questions_move_and_bring_back_earlier_lines(self):
        """12, Left, 3 is 132; Up at the second number brings back the first: the line shown, then the numbers echoed."""
        self.check_keys_at_the_number_questions(NUMBER_KEYS)

    def test_ctrl_r_at_a_number_question_searches_the_earlier_lines_and_enter_takes_the_line_found(self):
        """Ctrl-R 1 at the second number shows (reverse-i-search)`1': 12 after the question, and Enter reads 12."""
        self.check_keys_at_the_number_questions(SEARCH_KEYS, columns=120)

    def check_keys_at_the_number_questions(self, rows, **options):
        for question, keys, shown, cursor, first, second in rows:
            with self.subTest(f"{keys} at {question}"):
                session = self.at_the_name_question(**options)
                answers = [("Ann\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION), ("1\r", NUMBER_QUESTION)]
                if question == SECOND_NUMBER_QUESTION:
                    answers.append(("12\r", SECOND_NUMBER_QUESTION))
                answer_each(session, answers)
                position = len(session.output)
                type_keys(session, keys)
                self.assert_line_shown(session, question, shown, cursor)
                session.type("\r")
                if question == NUMBER_QUESTION:
                    session.expect(SECOND_NUMBER_QUESTION, start=position)
                    session.type(second + "\r")
                session.expect(ANOTHER_QUESTION, start=position)
                self.assertIn(f"Your first number: {first}\nYour second number: {second}\n".encode(), session.text())

    def test_a_number_is_edited_where_it_shows_after_a_name_with_a_family_of_emoji(self):
        """A family of emoji in the name, which tmux draws in two columns where its code points' widths add up to six: at the second number, the line starts where the terminal says, and 12, Backspace, 3, Left, Left, 4 shows and reads 413. (pyte loses the rest of a row after such a family.)"""
        session = self.tmux_at_the_name_question()
        for answer, question in (("Dr Zoë 日本語 👩\u200d👩\u200d👧", INTRO_QUESTION), ("s", OPERATION_QUESTION),
                                 ("1", NUMBER_QUESTION), ("7", SECOND_NUMBER_QUESTION)):
            session.type(answer + "\r")
            session.expect(question.rstrip())
        session.wait_for_input_wait()
        session.settle()
        row, start = session.cursor()
        type_keys(session, "12<Backspace>3<Left><Left>4")
        session.settle()
        rows = session.rows()
        self.assertTrue(rows[row].endswith(", " + SECOND_NUMBER_QUESTION + "413"), "\n".join(rows))
        self.assertEqual(session.cursor(), (row, start + 1))
        session.type("\r")
        session.expect("Your second number: 413")

    def test_backspace_erases_a_whole_character(self):
        """Ann, then a family emoji, a flag, देवनागरी, का or e with its accent, then Backspace, with them or once they show: the screen and the name read lose the whole last character."""
        for (case, cluster, kept, pyte_shows_it), apart in itertools.product(CLUSTERS, (False, True)):
            kept = "Ann" + kept
            # With them, the line is drawn once; once they show, Backspace moves back over what the
            # terminal drew.
            keys = ["Ann" + cluster, "\x7f"] if apart else ["Ann" + cluster + "\x7f"]
            case += ", Backspace once they show" if apart else ""
            with self.subTest(f"{case}, pyte"):
                if not pyte_shows_it:
                    self.skipTest("pyte cannot show what is kept")
                session = self.at_the_name_question()
                session.type_apart(keys, KEY_PAUSE)
                self.assert_line_shown(session, NAME_QUESTION, kept, cells(kept), row=0)
                expect_welcome(session, kept)
            with self.subTest(f"{case}, tmux"):
                session = self.tmux_at_the_name_question()
                session.type_apart(keys, KEY_PAUSE)
                session.settle()
                self.assertEqual(session.rows()[0], NAME_QUESTION + kept)
                self.assertEqual(session.cursor(), (0, len(NAME_QUESTION) + cells(kept)))
                expect_welcome(session, kept)

    def test_ctrl_d_on_an_empty_line_ends_the_input(self):
        """Ctrl-D at the empty name question: the program ends with status 0, the question's row as it was, the terminal as found."""
        session = self.at_the_name_question()
        type_keys(session, "<Ctrl-D>")
        self.assertEqual(session.wait_for_exit(), 0)
        self.assertEqual(session.rows()[0], NAME_QUESTION.rstrip())
        self.assertEqual(session.mode(), session.mode_before)
        self.assertTrue(session.text().endswith(SGR_RESET + b"\n"), session.tail())

    def test_keys_typed_during_the_intro_show_at_the_operations_menu_to_be_edited(self):
        """Keys typed while the intro plays: unseen until the menu's question shows them, editable; Enter there takes them."""
        # Each row in a terminal of its own, the intros playing side by side: a row's keys are typed
        # within moments of its intro's first frame, well before its last.
        sessions = []
        for _ in TYPED_DURING_THE_INTRO:
            session = self.at_the_name_question()
            answer_each(session, [("Ann\r", INTRO_QUESTION), ("I\r", KEY_WAIT)])
            sessions.append(session)
        for session in sessions:
            session.type("k")
        for (keys, _, _), session in zip(TYPED_DURING_THE_INTRO, sessions):
            session.expect(FRAME_END)
            type_keys(session, keys)
        for (keys, shown, cursor), session in zip(TYPED_DURING_THE_INTRO, sessions):
            with self.subTest(keys):
                position = session.expect(OPERATION_QUESTION, timeout=30)
                self.assert_line_shown(session, OPERATION_QUESTION, shown, cursor)
                session.type("\r")
                session.expect(NUMBER_QUESTION, start=position)
                session.type("7\r2\r")
                session.expect(ANOTHER_QUESTION, start=position)
                self.assertIn(b"You chose the operation: Division\nYour first number: 7\nYour second number: 2\n",
                              session.text())


# One character as a person sees it, of several code points, each typed at once at a key wait.
KEY_WAIT_CLUSTERS = [("a flag", "🇯🇵"), ("a skin tone", "👍🏽"), ("a letter beyond ASCII and its accent", "е\u0308")]


class KeyWaitTest(ScreenTest):
    def test_a_key_wait_takes_one_character_of_several_code_points_whole(self):
        """🇯🇵, 👍🏽 or е with U+0308 at the intro's key wait: the menu's question then shows an empty line; at the closing key wait: nothing left for the shell."""
        # The intros play side by side, each in a terminal of its own.
        sessions = []
        for _, cluster in KEY_WAIT_CLUSTERS:
            session = self.at_the_name_question()
            answer_each(session, [("Ann\r", INTRO_QUESTION), ("I\r", KEY_WAIT)])
            session.wait_for_key_mode()
            session.type(cluster)
            sessions.append(session)
        for (case, cluster), session in zip(KEY_WAIT_CLUSTERS, sessions):
            with self.subTest(f"{case}, at the intro's key wait"):
                session.expect(OPERATION_QUESTION, timeout=30)
                self.assert_line_shown(session, OPERATION_QUESTION, "", 0)
        for case, cluster in KEY_WAIT_CLUSTERS:
            with self.subTest(f"{case}, at the closing key wait"):
                session = self.at_the_name_question()
                walk_to_closing_key_wait(session)
                session.type(cluster)
                self.assertEqual(session.wait_for_exit(), 0)
                self.assertEqual(session.left_for_the_shell(), b"")


# The rest of a line that a later question reads: (what is typed where, the question that reads the
# rest, what it then shows, the numbers read).
LINE_RESTS = [
    ([("Ann\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION), ("10\r", SECOND_NUMBER_QUESTION)],
     NUMBER_QUESTION, "0", ("0", None)),
    ([("Ann\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION), ("1\r", NUMBER_QUESTION), ("7 2\r", ANOTHER_QUESTION)],
     SECOND_NUMBER_QUESTION, "2", ("7", "2")),
]


class LineRestTest(ScreenTest):
    def test_a_question_that_reads_the_rest_of_an_earlier_line_shows_it(self):
        """10 at the operations menu: the first number's question shows the 0 it reads; 7 2 at the first number: the second's shows 2."""
        for answers, question, shown, (first, second) in LINE_RESTS:
            with self.subTest(answers[-1][0]):
                session = self.at_the_name_question()
                answer_each(session, answers)
                if second is None:
                    session.type("5\r")
                    session.expect(ANOTHER_QUESTION)
                    second = "5"
                session.settle()
                rows = session.rows()
                row = next((row for row in rows if question.rstrip() in row), None)
                self.assertIsNotNone(row, "\n".join(rows))
                self.assertTrue(row.endswith(question + shown), "the screen shows:\n" + "\n".join(rows))
                self.assertIn(f"Your first number: {first}\nYour second number: {second}\n".encode(), session.text())


class LongLinesTest(ScreenTest):
    def test_a_pasted_name_of_5000_characters_is_read_and_shown_whole(self):
        """5,000 characters pasted at the name question: the screen shows the question and all of them once (80x24: the rows they end on), the welcome all of them."""
        name = "".join(chr(ord("a") + index % 26) + ("" if index % 7 else " ") for index in range(4400))[:5000]
        for rows, columns in ((24, 80), (60, 200)):
            with self.subTest(f"{columns}x{rows}"):
                session = self.at_the_name_question(rows=rows, columns=columns)
                session.paste(name)
                session.settle()
                whole = NAME_QUESTION + name
                wrapped = [whole[start:start + columns].rstrip() for start in range(0, len(whole), columns)]
                shown = [row for row in session.rows() if row]
                self.assertEqual(shown, wrapped[-len(shown):], "the screen shows:\n" + "\n".join(session.rows()))
                self.assertEqual(len(shown), min(len(wrapped), rows))
                self.assertEqual(session.cursor()[1], len(whole) % columns)
                expect_welcome(session, name)


# Mode 2004 as pyte keeps it: private modes shifted by five bits.
BRACKETED_PASTE = 2004 << 5


class PasteTest(ScreenTest):
    def test_a_paste_in_tmux_is_text_its_keys_in_caret_notation(self):
        """tmux pastes An ESC [ D x Ctrl-A y Ctrl-U, bracketed as the program asks: no key acts, the line shows An^[[Dx^Ay^U, the welcome the same."""
        session = self.tmux_at_the_name_question()
        session.tmux("set-buffer", "-b", "pasted", "An\x1b[Dx\x01y\x15")
        session.tmux("paste-buffer", "-p", "-b", "pasted", "-t", "test")
        session.settle()
        self.assertIn(NAME_QUESTION + "An^[[Dx^Ay^U", session.rows())
        expect_welcome(session, "An^[[Dx^Ay^U")

    def test_the_terminal_brackets_pastes_only_while_a_line_is_read(self):
        """Mode 2004 on at the name question; off after Enter, at the closing key wait, at the end of the run, and after Ctrl-C or Ctrl-D."""
        session = self.at_the_name_question()
        session.expect(b"\x1b[?2004h")
        self.assertIn(BRACKETED_PASTE, session.screen.mode)
        walk_to_closing_key_wait(session)
        session.settle()
        self.assertNotIn(BRACKETED_PASTE, session.screen.mode)
        session.type("q")
        session.wait_for_exit()
        session.settle()
        self.assertNotIn(BRACKETED_PASTE, session.screen.mode)
        for key in (CTRL_C, b"\x04"):
            with self.subTest(key):
                session = self.at_the_name_question()
                session.expect(b"\x1b[?2004h")
                session.type(key)
                session.wait_for_exit()
                session.settle()
                self.assertNotIn(BRACKETED_PASTE, session.screen.mode)

    def test_ctrl_z_gives_the_shell_unbracketed_pastes_and_fg_brackets_them_again(self):
        """Ctrl-Z at the name question: stopped with mode 2004 off; after fg it is on again."""
        session = self.at_the_name_question(as_job=True)
        session.type(CTRL_Z)
        session.wait_for_stop()
        self.assertNotIn(BRACKETED_PASTE, session.screen.mode)
        stopped_at = len(session.output)
        session.resume()
        session.expect(b"\x1b[?2004h", start=stopped_at)
        session.settle()
        self.assertIn(BRACKETED_PASTE, session.screen.mode)


# A line that wraps, then a resize: (window before, the line's length, window after).
RESIZES = [
    ((24, 80), 100, (24, 50)),
    ((24, 80), 100, (24, 120)),
    ((24, 80), 100, (24, 30)),  # narrower than the question
    ((60, 200), 700, (60, 90)),
]


def type_resize_and_go_on(session, line, size, more):
    session.type(line)
    session.settle()
    session.resize(*size)
    session.settle()
    session.type(more)
    session.settle()


class ResizeTest(ScreenTest):
    def test_a_resize_while_typing_shows_the_question_and_the_line_once(self):
        """A line wrapped over rows, then the window resized, in pyte (rows kept) and in tmux (rows reflowed): the question's last row and the line once, the cursor after it; typing goes on and the whole line is read."""
        for (rows, columns), length, (new_rows, new_columns) in RESIZES:
            line = "Ann" + "".join(chr(ord("a") + index % 26) for index in range(length))
            whole = NAME_QUESTION + line + "End"
            case = f"{length} characters, {columns}x{rows} to {new_columns}x{new_rows}"
            with self.subTest(f"{case}, pyte"):
                session = self.at_the_name_question(rows=rows, columns=columns)
                type_resize_and_go_on(session, line, (new_rows, new_columns), "End")
                self.assertEqual(screen_text(session.rows(), new_columns), whole,
                                 "the screen shows:\n" + "\n".join(session.rows()))
                self.assertEqual(session.cursor(), place_of(len(whole), new_columns))
                expect_welcome(session, line + "End")
            with self.subTest(f"{case}, tmux"):
                session = self.tmux_at_the_name_question(rows=rows, columns=columns)
                type_resize_and_go_on(session, line, (new_rows, new_columns), "End")
                # tmux may move the rows above the cursor into its history as it reflows them; the
                # window is drawn whole again all the same, as a fresh start at its size would be.
                shown = session.rows()
                self.assertEqual(screen_text(shown, new_columns), whole, "the window shows:\n" + "\n".join(shown))
                self.assertEqual(session.cursor(), place_of(len(whole), new_columns))
                expect_welcome(session, line + "End")


class SuspendTest(ScreenTest):
    def test_ctrl_z_then_fg_under_a_shell_shows_the_question_and_the_line_again(self):
        """bash in tmux runs the program; Anx, Left, Ctrl-Z, fg: the question's last row and Anx again, the cursor before x; n, Enter: the welcome shows Annx."""
        session = self.tmux(["bash", "--norc", "--noprofile", "-i"], environment={"PS1": "$ ", "HISTFILE": None})
        session.expect("$")
        session.type(shlex.join(COMMAND) + "\r")
        session.expect(NAME_QUESTION.rstrip())
        session.wait_for_input_wait(in_the_shell=True)
        type_keys(session, "Anx<Left>")
        session.settle()
        session.type(CTRL_Z)
        session.expect("Stopped")
        session.type("fg\r")
        session.settle()
        rows = session.rows()
        last = max(index for index, row in enumerate(rows) if row)
        self.assertEqual(rows[last - 1:last + 1], [shlex.join(COMMAND), NAME_QUESTION + "Anx"],
                         "the window shows:\n" + "\n".join(rows))
        self.assertEqual(session.cursor(), (last, len(NAME_QUESTION) + 2))
        session.type("n")
        expect_welcome(session, "Annx")


    def test_ctrl_z_then_fg_at_a_key_wait_echoes_nothing_and_shows_the_prompt_again(self):
        """bash in tmux runs the program to its closing key wait; Ctrl-Z: the shell says Stopped, and no ^Z shows above it; fg: the key wait's prompt again, which q ends."""
        session = self.tmux(["bash", "--norc", "--noprofile", "-i"], environment={"PS1": "$ ", "HISTFILE": None})
        session.expect("$")
        session.type(shlex.join(COMMAND) + "\r")
        for answer, question in TO_THE_CLOSING_KEY_WAIT:
            session.expect(NAME_QUESTION.rstrip() if answer == "Ann\r" else "")
            session.type(answer)
            session.expect(question.rstrip())
        session.wait_for_input_wait(in_the_shell=True)
        session.type(CTRL_Z)
        session.expect("Stopped")
        rows = session.rows()
        self.assertFalse(any("^Z" in row for row in rows), "the window shows:\n" + "\n".join(rows))
        session.type("fg\r")
        session.settle()
        rows = session.rows()
        last = max(index for index, row in enumerate(rows) if row)
        self.assertEqual(rows[last - 1:last + 1], [shlex.join(COMMAND), KEY_WAIT.rstrip()],
                         "the window shows:\n" + "\n".join(rows))
        self.assertEqual(session.cursor(), (last, len(KEY_WAIT)))
        session.type("q")
        session.expect("$ ")


class SettingsTest(ScreenTest):
    def test_with_the_users_erase_key_ctrl_h_and_del_both_erase(self):
        """`stty erase '^H'` before the program starts: Ctrl-H erases, and DEL too, as in readline."""
        cases = [("ab<Ctrl-H>c", "ac", "ac"), ("ab<Backspace>c", "ac", "ac")]
        for keys, shown, name in cases:
            with self.subTest(keys):
                session = self.at_the_name_question(control_keys={termios.VERASE: b"\x08"})
                type_keys(session, keys)
                self.assert_line_shown(session, NAME_QUESTION, shown, len(shown), row=0)
                expect_welcome(session, name)

    def test_the_users_word_erase_key_erases_a_word(self):
        """`stty werase '^T'` before the program starts: one two, Ctrl-T leaves one."""
        session = self.at_the_name_question(control_keys={termios.VWERASE: b"\x14"})
        type_keys(session, "one two<Ctrl-T>")
        self.assert_line_shown(session, NAME_QUESTION, "one ", 4, row=0)
        expect_welcome(session, "one ")

    def test_a_dumb_terminal_keeps_its_own_line_and_gets_no_escape_byte(self):
        """TERM=dumb: the terminal's own line (canonical, its echo), its erase key at work; not one ESC byte from the program."""
        session = self.session(environment={"TERM": "dumb"})
        session.expect(NAME_QUESTION)
        session.settle()
        local_flags = session.mode()[3]
        self.assertTrue(local_flags & termios.ICANON and local_flags & termios.ECHO, "not the terminal's own line")
        type_keys(session, "Anx<Backspace>n")
        self.assert_line_shown(session, NAME_QUESTION, "Ann", 3, row=0)
        expect_welcome(session, "Ann")
        session.type(CTRL_D)
        self.assertEqual(session.wait_for_exit(), 0)
        self.assertNotIn(b"\x1b", session.output)

    def test_a_dumb_terminal_shows_the_keys_a_name_holds_in_caret_notation(self):
        """TERM=dumb: Zoë 日本, Left, X at the terminal's own line puts ESC [ D into the name, which the welcome shows as ^[[D."""
        session = self.session(environment={"TERM": "dumb"})
        session.expect(NAME_QUESTION)
        session.settle()
        type_keys(session, "Zoë 日本<Left>X")
        expect_welcome(session, "Zoë 日本^[[DX")
        self.assertNotIn(b"\x1b", session.output)


# A signal key with the cursor on the first row of a line that wraps: (key, exit status, its echo).
SIGNAL_KEYS = [(CTRL_C, 128 + signal.SIGINT, "^C"), (CTRL_BACKSLASH, 128 + signal.SIGQUIT, "^\\")]


class SignalKeysTest(ScreenTest):
    def test_ctrl_c_and_ctrl_backslash_mid_line_echo_after_the_whole_line_and_end_the_run(self):
        """Ctrl-C or Ctrl-\\ with the cursor mid-line, on the first row of two: ^C or ^\\ after the line's end, status 130 or 131, the terminal as found."""
        line = "Ann" + "x" * 50
        for key, status, echo in SIGNAL_KEYS:
            with self.subTest(echo):
                session = self.at_the_name_question()
                type_keys(session, line + "<Home><Right>")
                session.settle()
                self.assertEqual(session.cursor(), (0, len(NAME_QUESTION) + 1))
                session.type(key)
                self.assertEqual(session.wait_for_exit(), status)
                self.assertEqual(screen_text(session.rows(), 80), NAME_QUESTION + line + echo)
                self.assertEqual(session.mode(), session.mode_before, "the terminal's mode was not restored")
                self.assertIn(SGR_RESET, session.without_emulator_report()[-40:], "the terminal's own colours were not restored")

    def test_ctrl_c_at_a_key_wait_echoes_nothing(self):
        """Ctrl-C at the closing key wait: status 130, no ^C on the screen, the terminal as found."""
        session = self.at_the_name_question()
        walk_to_closing_key_wait(session)
        session.type(CTRL_C)
        self.assertEqual(session.wait_for_exit(), 128 + signal.SIGINT)
        self.assertNotIn("^C", "\n".join(session.rows()))
        self.assertEqual(session.mode(), session.mode_before)


# What terminals say they are (DA1), longer than any key: xterm's, mlterm's, and one of 46 bytes.
XTERM_DEVICE_ATTRIBUTES = b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"
MLTERM_DEVICE_ATTRIBUTES = b"\x1b[?63;1;2;3;4;6;8;9;17;15;18;22;29c"
LONG_DEVICE_ATTRIBUTES = b"\x1b[?65;1;2;4;6;9;15;16;17;18;21;22;28;29;42;52c"
SHIFT_F3 = b"\x1b[1;2R"  # a cursor report's shape

# How terminals answer, where pyte stands for them.
ANSWER_PROFILES = [
    ("xterm", AnswerProfile(XTERM_DEVICE_ATTRIBUTES)),
    ("xterm, over a slow link: each answer in three pieces 20 ms apart",
     AnswerProfile(XTERM_DEVICE_ATTRIBUTES, pieces=3, apart=0.02)),
    ("mlterm", AnswerProfile(MLTERM_DEVICE_ATTRIBUTES)),
    ("46 bytes in four pieces 120 ms apart", AnswerProfile(LONG_DEVICE_ATTRIBUTES, pieces=4, apart=0.12)),
    ("answers 400 ms late", AnswerProfile(XTERM_DEVICE_ATTRIBUTES, late=0.4)),
    ("no answer at all", AnswerProfile(answers=False)),
]


class TerminalAnswersTest(ScreenTest):
    def test_no_answer_enters_the_name_however_long_split_or_late(self):
        """Zo typed as the name question starts, ë once every answer has come, on terminals that answer as xterm, mlterm, late, in pieces or not at all: the line shows Zoë and the welcome greets Zoë; nothing left for the shell."""
        for case, profile in ANSWER_PROFILES:
            with self.subTest(case):
                session = self.at_the_name_question(answers=profile)
                session.type("Zo")
                session.wait_for_answers()
                session.type("ë")
                self.assert_line_shown(session, NAME_QUESTION, "Zoë", 3, row=0)
                expect_welcome(session, "Zoë")
                session.type(CTRL_D)
                self.assertEqual(session.wait_for_exit(), 0)
                self.assertEqual(session.left_for_the_shell(), b"")

    def test_keys_show_at_a_question_whose_start_the_terminal_is_asked_for_whether_it_answers_or_not(self):
        """A family of emoji in the name: the second number's question holds it, and the program asks where the line starts. On terminals that answer, late, in pieces or not at all, 12 typed there shows before Enter, and 12 is read."""
        # Four pieces cut the cursor report's seven bytes after its ESC [, a key's start too (Alt-[).
        for case, profile in ANSWER_PROFILES:
            with self.subTest(case):
                session = self.at_the_name_question(answers=profile)
                answer_each(session, [("Zoë 👩\u200d👩\u200d👧\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION),
                                      ("1\r", NUMBER_QUESTION), ("7\r", SECOND_NUMBER_QUESTION)])
                position = len(session.output)
                session.type("12")
                session.expect("12", start=position)
                session.type("\r")
                session.expect("Your second number: 12\r", start=position)

    def test_no_question_to_the_terminal_shows_where_its_parser_prints_one(self):
        """pyte prints the p of DECRQM's question, as Terminal.app does: the name question's row shows the question alone, the cursor after it, as the terminal's answers come or do not."""
        for case, profile in ANSWER_PROFILES:
            with self.subTest(case):
                session = self.at_the_name_question(answers=profile)
                session.wait_for_answers()
                self.assert_line_shown(session, NAME_QUESTION, "", 0, row=0)

    def test_answers_held_back_then_split_come_to_a_later_question_and_to_a_key_wait(self):
        """xterm's answers held back until the first number's question, or the closing key wait, then sent in three pieces 20 ms apart: 12 is read; the key wait goes on until q; nothing left for the shell."""
        session = self.session(holding_answers=True, answers=AnswerProfile(XTERM_DEVICE_ATTRIBUTES))
        session.expect(NAME_QUESTION)
        session.expect(QUESTIONS_TO_THE_TERMINAL)
        answer_each(session, [("Ann\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION), ("1\r", NUMBER_QUESTION)])
        self.assertTrue(session.answer_now(pieces=3, apart=0.02))
        session.type("12")
        self.assert_line_shown(session, NUMBER_QUESTION, "12", 2)
        session.type("\r")
        session.expect(SECOND_NUMBER_QUESTION)
        answer_each(session, [("3\r", ANOTHER_QUESTION), ("n\r", KEY_WAIT)])
        self.assertIn(b"Your first number: 12\n", session.text())

        session = self.session(holding_answers=True, answers=AnswerProfile(XTERM_DEVICE_ATTRIBUTES))
        session.expect(NAME_QUESTION)
        session.expect(QUESTIONS_TO_THE_TERMINAL)
        walk_to_closing_key_wait(session)
        self.assertTrue(session.answer_now(pieces=3, apart=0.02))
        session.wait_for_answers()
        session.settle(quiet=0.3)
        self.assertTrue(session.running(), "the answer ended the key wait")
        session.type("q")
        self.assertEqual(session.wait_for_exit(), 0)
        self.assertEqual(session.left_for_the_shell(), b"")

    def test_the_closing_key_wait_takes_one_key_and_leaves_the_rest_for_the_shell(self):
        """Shift-F3 (ESC [ 1 ; 2 R, a cursor report's shape, where none is awaited) ends the closing key wait, and so does q of qls typed at once: the shell gets ls."""
        for keys, left in ((SHIFT_F3, b""), (b"qls", b"ls")):
            with self.subTest(keys):
                session = self.at_the_name_question()
                walk_to_closing_key_wait(session)
                session.type(keys)
                self.assertEqual(session.wait_for_exit(), 0)
                self.assertEqual(session.left_for_the_shell(), left)

    def test_a_late_answer_at_a_key_wait_is_no_key(self):
        """The terminal's answer to what it is (DA1) arriving at the closing key wait: the wait goes on; a key ends it; nothing left for the shell."""
        session = self.at_the_name_question()
        walk_to_closing_key_wait(session)
        session.type(LATE_ANSWER)
        session.settle(quiet=0.5)
        self.assertTrue(session.running(), "the answer ended the key wait")
        self.assertEqual(session.rows()[0], KEY_WAIT.rstrip())
        session.type("q")
        self.assertEqual(session.wait_for_exit(), 0)
        self.assertEqual(session.left_for_the_shell(), b"")

    def test_a_late_answer_at_a_question_enters_nothing(self):
        """DA1's answer arriving between An and n at the name question: the line shows Ann, and Ann is read."""
        session = self.at_the_name_question()
        session.type(b"An" + LATE_ANSWER + b"n")
        self.assert_line_shown(session, NAME_QUESTION, "Ann", 3, row=0)
        expect_welcome(session, "Ann")

    def test_answers_arriving_as_the_program_ends_are_left_for_nobody(self):
        """Ctrl-D at the name question, the terminal's answers sent only once the program has read it and waits: status 0, nothing for the shell, nothing shown."""
        session = self.session(holding_answers=True)
        session.expect(NAME_QUESTION)
        session.expect(QUESTIONS_TO_THE_TERMINAL)
        session.type(CTRL_D)
        session.wait_for_input_read()
        self.assertTrue(session.answer_now())
        self.assertEqual(session.wait_for_exit(), 0)
        self.assertEqual(session.left_for_the_shell(), b"")
        self.assertEqual(session.rows()[0], NAME_QUESTION.rstrip())


if __name__ == "__main__":
    unittest.main()
