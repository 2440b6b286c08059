"""The built program in a real (pseudo-)terminal: colours, clears, the key wait, and the terminal
left as it was found however the run ends.

Run: CALCULATOR_PROGRAM=<build>/calculator [CALCULATOR_EMULATOR=qemu-aarch64] /usr/bin/python3 -m unittest -v terminal_test
"""

import errno
import os
import re
import resource
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_session import (  # noqa: E402
    CTRL_BACKSLASH, CTRL_C, CTRL_D, CTRL_Z, CURSOR_HOME, ERASE_SCREEN, ESCAPE, FRAME_END, FRAME_START, SGR_BOX,
    SGR_DEFINITION, SGR_RESET, SGR_TEXT, TerminalSession, program_command,
    runs_emulated)

PROGRAM = os.environ.get("CALCULATOR_PROGRAM", "")
COMMAND = program_command()  # the program, behind an emulator where one is named

NAME_QUESTION = "Before we start, please enter your name: "
INTRO_QUESTION = "Enter a choice from above: "
OPERATION_QUESTION = "Please enter an option or operation from above: "
NUMBER_QUESTION = "Please enter a number, then press enter: "
ANOTHER_QUESTION = "Enter an option from above: "
SECOND_NUMBER_QUESTION_END = ", Please enter a second number, then press enter: "
KEY_WAIT = "Press any key to continue . . . "
FULL_SCREEN_REQUEST = "Please make DOS Full Screen, then press enter\r\n"
INTRO_FRAMES = 15
NAME_KEPT = 65536  # the bytes of a name line that are kept
INVALID_CHOICE = b"ERROR: You have entered an invalid operator, please enter a valid one!\n"

SGR = re.compile(rb"\x1b\[[0-9;]*m")

# Keys that send several bytes: (key, the pieces the terminal gets, the pause between them). A slow
# link may deliver one key's bytes apart; the key waits wait for the rest.
KEYS_OF_SEVERAL_BYTES = [
    ("é", ("é".encode(),), 0),
    ("é split in two", (b"\xc3", b"\xa9"), 0.02),
    ("日", ("日".encode(),), 0),
    ("日 split in three", (b"\xe6", b"\x97", b"\xa5"), 0.02),
    ("F1 (ESC O P)", (b"\x1bOP",), 0),
    ("Alt-x", (b"\x1bx",), 0),
    ("Alt-é", (ESCAPE + "é".encode(),), 0),
    ("an arrow split in two", (ESCAPE, b"[A"), 0.02),
    ("Ctrl-Right split in two", (ESCAPE, b"[1;5C"), 0.02),
]


# The signals whose default action ends a program, as the program takes them over: all but SIGKILL,
# which no program can catch, and the few that nothing sends unasked (the real-time ones, Linux's
# SIGSTKFLT and SIGPWR). Each typed where the terminal makes it from a key.
ENDING_SIGNALS = [
    ("Ctrl-C", signal.SIGINT), ("Ctrl-\\", signal.SIGQUIT), ("SIGTERM", signal.SIGTERM), ("SIGHUP", signal.SIGHUP),
    # what the program's own failures raise
    ("SIGABRT", signal.SIGABRT), ("SIGSEGV", signal.SIGSEGV), ("SIGBUS", signal.SIGBUS), ("SIGFPE", signal.SIGFPE),
    ("SIGILL", signal.SIGILL), ("SIGTRAP", signal.SIGTRAP), ("SIGSYS", signal.SIGSYS),
    # limits met
    ("SIGPIPE", signal.SIGPIPE), ("SIGXFSZ", signal.SIGXFSZ), ("SIGXCPU", signal.SIGXCPU),
    # sent by others only
    ("SIGUSR1", signal.SIGUSR1), ("SIGUSR2", signal.SIGUSR2), ("SIGALRM", signal.SIGALRM),
    ("SIGVTALRM", signal.SIGVTALRM), ("SIGPROF", signal.SIGPROF), ("SIGPOLL", signal.SIGPOLL),
]
KEYS_FOR_SIGNALS = {signal.SIGINT: CTRL_C, signal.SIGQUIT: CTRL_BACKSLASH}

# A sanitizer build's runtime takes the crash signals for its own reports before main, and the
# program leaves a runtime's handlers alone; the crash tests look at the program's own handling, as
# the release build has it.
CRASHES_LEFT_TO_THE_PROGRAM = {"ASAN_OPTIONS": ":".join(filter(None, [
    os.environ.get("ASAN_OPTIONS"), "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"]))}


def colour_before(text, index):
    """The last colour set before the byte at index."""
    colours = [match.group() for match in SGR.finditer(text, 0, index)]
    return colours[-1] if colours else None


def answer_each(session, answers, position=0):
    """Types each answer, and waits for the question after it."""
    for answer, next_question in answers:
        session.type(answer)
        position = session.expect(next_question, start=position)


def answer_in_turn(session, answers):
    """Types each answer once the question before it is on the screen, and waits for the next one."""
    position = session.expect(NAME_QUESTION)
    session.wait_for_the_editor(position)
    answer_each(session, answers, position)


# From the name question to the key wait after the last calculation.
TO_THE_CLOSING_KEY_WAIT = [("Ann\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION), ("6\r", NUMBER_QUESTION),
                           ("-4\r", ANOTHER_QUESTION), ("n\r", KEY_WAIT)]


def walk_to_closing_key_wait(session):
    answer_in_turn(session, TO_THE_CLOSING_KEY_WAIT)
    session.wait_for_key_mode()


def walk_to_number_question(session):
    answer_in_turn(session, [("Ann\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION), ("1\r", NUMBER_QUESTION)])


def walk_to_intro_question(session):
    answer_in_turn(session, [("Ann\r", INTRO_QUESTION)])


def walk_to_intro_key_wait(session):
    answer_in_turn(session, [("Ann\r", INTRO_QUESTION), ("I\r", FULL_SCREEN_REQUEST + KEY_WAIT)])
    session.wait_for_key_mode()


# A question, and a key wait with the terminal in single-key mode, both in the program's colours;
# reached in a few milliseconds, before the welcome's pause.
QUICK_MOMENTS = [("the intro's question", walk_to_intro_question), ("the intro's key wait", walk_to_intro_key_wait)]


def walk_into_the_intro(session):
    """On to the intro, until its first frame is out and held."""
    walk_to_intro_key_wait(session)
    session.type("k")
    session.expect(FRAME_END)


def written_by_the_program(session):
    """The output without the terminal's own echo of Ctrl-C and Ctrl-Z, which may come before or
    after what the program writes as it meets the signal."""
    return session.text().replace(b"^C", b"").replace(b"^Z", b"")


def address_space_bytes(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))


def setUpModule():
    if not os.access(PROGRAM, os.X_OK):
        raise RuntimeError("CALCULATOR_PROGRAM must name the built program")


class TerminalTest(unittest.TestCase):
    def session(self, **options):
        session = TerminalSession(COMMAND, **options)
        self.addCleanup(session.close)
        return session

    def assert_terminal_as_found(self, session):
        self.assertEqual(session.mode(), session.mode_before, "the terminal's mode was not restored")
        self.assertIn(SGR_RESET, session.without_emulator_report()[-40:], "the terminal's own colours were not restored")

    def test_a_whole_course_shows_each_text_in_its_colour(self):
        """Start-up fill, red boxes, blue questions and error line, green definition, clears, one-key end."""
        session = self.session()
        session.wait_for_the_editor(session.expect(NAME_QUESTION))
        self.assertTrue(session.text().startswith(SGR_TEXT + ERASE_SCREEN + SGR_TEXT + NAME_QUESTION.encode()),
                        session.text()[:80])
        session.type("Ann\r")
        session.expect(INTRO_QUESTION)
        self.assertIn(SGR_BOX + b"___________________\n|     OPTIONS     |\n", session.text())
        self.assertIn(b"|_________________|\n" + SGR_TEXT + INTRO_QUESTION.encode(), session.text())

        session.type("s\r")
        start = session.expect(OPERATION_QUESTION)
        text = session.text()
        self.assertIn(SGR_TEXT + CURSOR_HOME + ERASE_SCREEN + b"Hello, and welcome to the calculator Ann,", text)

        session.type("x\r")
        session.expect(OPERATION_QUESTION, start=start)
        text = session.text()
        error = text.index(INVALID_CHOICE)
        self.assertEqual(colour_before(text, error), SGR_TEXT)
        self.assertTrue(text[error + len(INVALID_CHOICE):].startswith(SGR_BOX + b"________________________\n"))

        session.type("h\r")
        session.expect("would like to know about from above: ")
        session.type("4\r")
        session.expect("Please enter option from above: ")
        text = session.text()
        self.assertIn(SGR_DEFINITION + b"Division: \nThe operation inverse to multiplication\n", text)
        self.assertEqual(colour_before(text, text.index(b"|[C] Continue using help")), SGR_BOX)

        session.type("g\r")
        session.expect(OPERATION_QUESTION, start=len(session.output))
        for answer in ("4\r", "7\r", "2\r"):
            session.type(answer)
        session.expect(ANOTHER_QUESTION)
        self.assertIn(b"You chose the operation: Division\nYour first number: 7\nYour second number: 2\n"
                      b"The result is = 3.5\n", session.text())

        session.type("n\r")
        session.wait_for_key_mode()
        session.expect(KEY_WAIT)
        self.assertTrue(session.text().endswith(CURSOR_HOME + ERASE_SCREEN + KEY_WAIT.encode()), session.tail())
        session.type("q")  # one key, no Enter
        self.assertEqual(session.wait_for_exit(), 0)
        self.assertTrue(session.text().endswith(KEY_WAIT.encode() + b"\n" + SGR_RESET), session.tail())
        self.assert_terminal_as_found(session)

    def test_key_wait_takes_one_key_and_leaves_typed_ahead_text_for_the_next_question(self):
        """'I' and 'x' on one line: the key wait ends on one key, the x answers the operations menu."""
        session = self.session()
        session.wait_for_the_editor(session.expect(NAME_QUESTION))
        session.type("Dee\r")
        session.expect(INTRO_QUESTION)
        session.type("Ix\r")
        session.expect(FULL_SCREEN_REQUEST + KEY_WAIT)
        session.wait_for_key_mode()
        session.type("k")
        start = session.expect(OPERATION_QUESTION, timeout=30)  # after the intro's frames
        session.expect(INVALID_CHOICE.replace(b"\n", b"\r\n"), start=start)
        session.expect(OPERATION_QUESTION, start=start)
        # The keyboard stays in the program's mode from the first question on.
        self.assertTrue(session.in_key_mode())
        session.type(CTRL_D)
        self.assertEqual(session.wait_for_exit(), 0)
        self.assert_terminal_as_found(session)

    def test_the_closing_key_wait_takes_one_key_whole_and_a_lone_escape_alone(self):
        """é, 日, F1, Alt-x, an arrow, whole or split 20 ms apart: nothing left for the shell; a lone Escape ends the wait by itself."""
        cases = [(key, pieces, pause, b"") for key, pieces, pause in KEYS_OF_SEVERAL_BYTES] + [
            # (case, keys, pause between them, left unread for the shell's command line)
            ("a lone Escape", (ESCAPE,), 0, b""),
            ("a key 0.5 s after a lone Escape", (ESCAPE, b"k"), 0.5, b"k"),
            ("a key 0.5 s after half of é", (b"\xc3", b"k"), 0.5, b"k"),
        ]
        for case, keys, pause, left in cases:
            with self.subTest(case):
                session = self.session()
                walk_to_closing_key_wait(session)
                session.type_apart(keys, pause)
                self.assertEqual(session.wait_for_exit(), 0)
                written = session.text()
                self.assertEqual(session.left_for_the_shell(), left)
                # What is left is echoed by the terminal after the program's last bytes.
                self.assertTrue(written.endswith(KEY_WAIT.encode() + b"\n" + SGR_RESET + left), written[-80:])
                self.assert_terminal_as_found(session)

    def test_the_intro_key_wait_takes_one_key_whole(self):
        """é, 日, F1, Alt-x, an arrow, whole or split 20 ms apart, at the intro's key wait: nothing left for the operations menu."""
        for case, keys, pause in KEYS_OF_SEVERAL_BYTES:
            with self.subTest(case):
                session = self.session()
                walk_to_intro_key_wait(session)
                session.type_apart(keys, pause)
                session.expect(FRAME_END)  # the film has begun, so the key wait is over
                # Unlike Ctrl-C, SIGTERM leaves the terminal's input as it stands: what the menu would have read.
                os.kill(session.pid, signal.SIGTERM)
                self.assertEqual(session.wait_for_exit(), 128 + signal.SIGTERM)
                self.assertEqual(session.left_for_the_shell(), b"", "part of the key was left for the operations menu")

    def test_a_key_of_several_bytes_at_a_one_key_question_is_one_wrong_answer_or_an_edit(self):
        """é or 日, then Enter, at the intro's question: one error line and one box; F1, Alt-x, Ctrl-Right: dropped by the line editor; Up: the name again; then s is taken."""
        # The same keys from a pipe are one wrong answer each (tests/choice_prompt_test.cpp).
        cases = [
            # (case, keys, wrong answers)
            ("é", "é".encode(), 1),
            ("日", "日".encode(), 1),
            ("F1 (ESC O P)", b"\x1bOP", 0),
            ("Alt-x", b"\x1bx", 0),
            ("Alt-é", ESCAPE + "é".encode(), 0),
            ("Ctrl-Right", b"\x1b[1;5C", 0),
            ("Up: the name brought back, one wrong answer a letter", b"\x1b[A", len("Ann")),
        ]
        for case, keys, wrong_answers in cases:
            with self.subTest(case):
                session = self.session()
                answer_in_turn(session, [("Ann\r", INTRO_QUESTION)])
                start = len(session.output)
                session.type(keys + b"\rs\r")
                end = session.expect("Hello, and welcome", start=start)
                self.assertEqual(session.output[start:end].count(INVALID_CHOICE.replace(b"\n", b"\r\n")), wrong_answers)
                self.assertEqual(session.output[start:end].count(b"|[I] See Intro    |"), wrong_answers)

    def test_control_characters_typed_into_the_name_are_shown_in_caret_notation(self):
        """Ctrl-G and ESC [ 2 J, each entered with Ctrl-V, typed into the name show as ^G and ^[[2J, in the welcome and the second-number question."""
        # The line editor takes the arrows as moves and drops other escape sequences; Ctrl-V enters
        # the next key's bytes as they are.
        cases = [
            ("Ctrl-V, then Ctrl-G", "Ann\x16\x07", b"Ann^G"),
            ("Ctrl-V, then ESC [ 2 J", "Ann\x16\x1b[2J", b"Ann^[[2J"),
        ]
        for case, typed, shown in cases:
            with self.subTest(case):
                session = self.session()
                answer_in_turn(session, [(typed + "\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION),
                                         ("1\r", NUMBER_QUESTION), ("2\r", SECOND_NUMBER_QUESTION_END)])
                text = session.text()
                self.assertIn(CURSOR_HOME + ERASE_SCREEN + b"Hello, and welcome to the calculator " + shown +
                              b", I hope you enjoy your time with me.\n", text)
                self.assertIn(b"Thanks, " + shown + b", Please enter a second number", text)
                # The start-up fill, and the clears after the intro's and the operation's answers: no more.
                self.assertEqual(text.count(ERASE_SCREEN), 3, "the name cleared the screen")
                session.type(CTRL_D)
                self.assertEqual(session.wait_for_exit(), 0)

    def test_a_name_reaches_a_terminal_in_caret_notation_with_or_without_escape_sequences(self):
        """`calculator < script` on a terminal, with TERM=dumb too: each control character of the name shown visibly."""
        name = b"A\x00\x01\x1b[2J\x7f\rB\xc2\x9b0m\xc2\xa0\tZo\xc3\xab \xe6\x97\xa5"
        shown = b"A^@^A^[[2J^?^MBM-^[0m\xc2\xa0\tZo\xc3\xab \xe6\x97\xa5"
        cases = [("a terminal", {}, shown), ("TERM=dumb", {"TERM": "dumb"}, shown)]
        for case, environment, shown in cases:
            with self.subTest(case):
                session = self.session(piped_input=True, environment=environment)
                session.feed(name + b"\ns\n4\n7 2\nn\n")
                self.assertEqual(session.wait_for_exit(), 0)
                self.assertIn(b"welcome to the calculator " + shown + b", I hope", session.output)
                self.assertIn(b"Thanks, " + shown + b", Please enter", session.output)

    def test_every_ending_signal_restores_the_terminal_and_ends_the_run_with_its_status(self):
        """Each signal that ends a program, at a question and at a key wait: mode and colours restored, 128+signal."""
        for name, number in ENDING_SIGNALS:
            for moment, walk in QUICK_MOMENTS:
                with self.subTest(f"{name} at {moment}"):
                    session = self.session(environment=CRASHES_LEFT_TO_THE_PROGRAM)
                    walk(session)
                    if number in KEYS_FOR_SIGNALS:
                        session.type(KEYS_FOR_SIGNALS[number])
                    else:
                        os.kill(session.pid, number)
                    self.assertEqual(session.wait_for_exit(), 128 + number)
                    self.assert_terminal_as_found(session)

    def test_a_signal_restores_the_colours_when_only_the_output_is_the_terminal(self):
        """`calculator < answers` in a terminal, ended by SIGTERM while it waits for its input: the colours reset."""
        session = self.session(piped_input=True)
        session.expect(NAME_QUESTION)
        os.kill(session.pid, signal.SIGTERM)
        self.assertEqual(session.wait_for_exit(), 128 + signal.SIGTERM)
        self.assert_terminal_as_found(session)

    def test_a_crash_with_no_stack_left_restores_the_terminal_and_ends_the_run_by_its_fault(self):
        """A fault with the stack pointer off its stack, as after an overflow: restored, SIGSEGV's status, no loop."""
        for (moment, walk), answer in zip(QUICK_MOMENTS, ("s\r", "k")):
            with self.subTest(moment):
                session = self.session(environment=CRASHES_LEFT_TO_THE_PROGRAM)
                walk(session)
                try:
                    session.break_stack()
                except OSError as error:
                    if error.errno in (errno.EPERM, errno.ENOSYS):
                        self.skipTest(f"the program's stack cannot be broken here: {error}")
                    raise
                session.type(answer)  # the wait is over: the program returns to its broken stack
                self.assertEqual(session.wait_for_exit(), 128 + signal.SIGSEGV)
                self.assert_terminal_as_found(session)

    def test_suspend_gives_the_shell_its_terminal_and_resume_goes_on_where_the_dialogue_stood(self):
        """Ctrl-Z at a number question and at the key wait: own colours and mode while stopped; after fg, ours again."""
        for name, walk in (("a number question", walk_to_number_question), ("the key wait", walk_to_closing_key_wait)):
            with self.subTest(name):
                session = self.session(as_job=True)
                walk(session)
                session.type(CTRL_Z)
                session.wait_for_stop()
                self.assertEqual(session.mode(), session.mode_before, "stopped with the terminal's mode changed")
                self.assertEqual(colour_before(session.text(), len(session.text())), SGR_RESET, session.tail())

                stopped_at = len(session.output)
                session.resume()
                session.expect(SGR_TEXT, start=stopped_at)
                if walk is walk_to_closing_key_wait:
                    session.wait_for_key_mode()
                    session.type("q")  # one key, no Enter
                else:
                    self.assertTrue(session.in_key_mode(), "the line editor's mode was not taken again")
                    session.type("5\r")
                    after = session.expect("Please enter a second number, then press enter: ", start=stopped_at)
                    self.assertEqual(colour_before(session.text(), after), SGR_TEXT)
                    session.type(CTRL_D)
                self.assertEqual(session.wait_for_exit(), 0)
                self.assert_terminal_as_found(session)

    def test_ctrl_c_in_the_intro_ends_the_run_with_the_terminal_as_found(self):
        """Ctrl-C while a frame of the intro is held: SIGINT's status, the mode as found, a colour reset written last."""
        session = self.session()
        walk_into_the_intro(session)
        session.type(CTRL_C)
        self.assertEqual(session.wait_for_exit(), 128 + signal.SIGINT)
        self.assertEqual(session.mode(), session.mode_before, "the terminal's mode was not restored")
        self.assertTrue(written_by_the_program(session).endswith(SGR_RESET), session.tail())

    def test_ctrl_z_in_the_intro_stops_it_as_found_and_fg_plays_it_to_the_end(self):
        """Ctrl-Z while a frame is held: stopped with the terminal as found; after fg the film ends and the dialogue goes on."""
        session = self.session(as_job=True)
        walk_into_the_intro(session)
        session.type(CTRL_Z)
        session.wait_for_stop()
        self.assertEqual(session.mode(), session.mode_before, "stopped with the terminal's mode changed")
        self.assertTrue(written_by_the_program(session).endswith(SGR_RESET), session.tail())

        stopped_at = len(session.output)
        session.resume()
        session.expect(SGR_TEXT, start=stopped_at)
        start = session.expect(OPERATION_QUESTION, start=stopped_at, timeout=30)
        self.assertEqual(session.output.count(FRAME_START), INTRO_FRAMES)
        self.assertEqual(session.output.count(FRAME_END), INTRO_FRAMES)
        for answer in ("4\r", "7\r", "2\r"):
            session.type(answer)
        session.expect(ANOTHER_QUESTION, start=start)
        self.assertIn(b"The result is = 3.5\n", session.text())
        session.type("n\r")
        session.wait_for_key_mode()
        session.type("q")
        self.assertEqual(session.wait_for_exit(), 0)
        self.assert_terminal_as_found(session)

    def test_an_allocation_failure_ends_the_run_with_the_terminal_as_found_and_one_line_on_standard_error(self):
        """`calculator < answers 2> log` with no memory to spare: a failing status, colours reset, one line of error."""
        if runs_emulated(PROGRAM):
            self.skipTest("under an emulator the cap on the address space falls on the emulator's own allocations "
                          "(its translated code, its heap) as well as the program's, and stalls the emulator")
        session = self.session(piped_input=True, piped_errors=True)
        session.expect(NAME_QUESTION)
        address_space = address_space_bytes(session.pid)
        if address_space > 1 << 40:
            self.skipTest("a sanitizer's allocator reserves its memory at start, so a cap on the address space "
                          "does not make an allocation fail")
        # Capped at what it holds while it waits for the name: keeping a name of 64 KiB needs more.
        resource.prlimit(session.pid, resource.RLIMIT_AS, (address_space, address_space))
        resource.prlimit(session.pid, resource.RLIMIT_CORE, (0, 0))
        session.feed(b"a" * NAME_KEPT + b"\ns\n4\n7 2\nn\n")
        session.wait_for_exit()
        self.assertTrue(os.WIFEXITED(session.status), f"ended by signal {os.WTERMSIG(session.status)}")
        self.assertNotEqual(os.WEXITSTATUS(session.status), 0)
        self.assertNotIn(b"Hello, and welcome", session.text(), "the allocation did not fail")
        self.assertEqual(colour_before(session.text(), len(session.text())), SGR_RESET, session.tail())
        self.assertEqual(session.mode(), session.mode_before)
        errors = session.errors()
        self.assertTrue(errors.endswith(b"\n") and errors.count(b"\n") == 1 and len(errors) > 1, errors)

    def test_a_terminal_left_non_blocking_is_waited_on_at_questions_and_at_the_key_wait(self):
        """Non-blocking input: every question waits for its answer and the key wait for its key."""
        session = self.session(non_blocking=True)
        walk_to_closing_key_wait(session)
        session.type("q")
        self.assertEqual(session.wait_for_exit(), 0)
        self.assertTrue(session.text().endswith(KEY_WAIT.encode() + b"\n" + SGR_RESET), session.tail())
        self.assert_terminal_as_found(session)

    def test_closing_the_terminal_ends_the_run_at_a_question_and_at_the_key_wait(self):
        """The terminal window closed: the hang-up ends the run, or, ignored (nohup), the input's or the output's end does."""
        cases = [
            ("SIGHUP at its default, at a number question", (), walk_to_number_question, 128 + signal.SIGHUP),
            ("SIGHUP at its default, at the key wait", (), walk_to_closing_key_wait, 128 + signal.SIGHUP),
            # The input ends the run at a question, as Ctrl-D would, and at a key wait, whose key never
            # comes: the intro does not start.
            ("SIGHUP ignored, at a number question", (signal.SIGHUP,), walk_to_number_question, 0),
            ("SIGHUP ignored, at the intro's key wait", (signal.SIGHUP,), walk_to_intro_key_wait, 0),
            ("SIGHUP ignored, at the closing key wait", (signal.SIGHUP,), walk_to_closing_key_wait, 0),
        ]
        for name, ignoring, walk, status in cases:
            with self.subTest(name):
                session = self.session(piped_errors=True, ignoring=ignoring)
                walk(session)
                session.hang_up()
                # The terminal is gone, and its mode and colours with it: what is left to see is that
                # the program ends, and how, without a word on standard error.
                self.assertEqual(session.wait_for_exit(), status)
                self.assertEqual(session.errors(), b"")

    def test_end_of_input_at_a_question_ends_the_run_cleanly(self):
        """Ctrl-D at any question: status 0, colours reset, and the shell's prompt on a line of its own."""
        cases = [
            ("the name question", []),
            ("the intro choice", [("Ann\r", INTRO_QUESTION)]),
            ("the operations menu", [("Ann\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION)]),
            ("a number question",
             [("Ann\r", INTRO_QUESTION), ("s\r", OPERATION_QUESTION), ("3\r", NUMBER_QUESTION)]),
        ]
        for name, answers in cases:
            with self.subTest(name):
                session = self.session()
                answer_in_turn(session, answers)
                session.type(CTRL_D)
                self.assertEqual(session.wait_for_exit(), 0)
                self.assertTrue(session.text().endswith(SGR_RESET + b"\n"), session.tail())
                self.assertEqual(session.text().count(INVALID_CHOICE), 0)
                self.assert_terminal_as_found(session)


if __name__ == "__main__":
    unittest.main()
