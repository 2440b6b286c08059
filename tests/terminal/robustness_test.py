"""The built program against closed and failing output, endless input, and huge or strange input at
every question: it ends promptly and quietly or keeps working, and its memory stays bounded whatever the input.

Run: CALCULATOR_PROGRAM=<build>/calculator [CALCULATOR_EMULATOR=qemu-aarch64] /usr/bin/python3 -m unittest -v robustness_test
"""

import fcntl
import os
import re
import signal
import struct
import subprocess
import sys
import termios
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_session import TerminalSession, program_command, runs_emulated  # noqa: E402

PROGRAM = os.environ.get("CALCULATOR_PROGRAM", "")
COMMAND = program_command()  # the program, behind an emulator where one is named
TIMEOUT = 60  # seconds for one run; generous for sanitizer builds, and still a hang fails the test

INVALID_CHOICE = b"ERROR: You have entered an invalid operator, please enter a valid one!\n"
INVALID_NUMBER = b"ERROR: You have entered an invalid number, please enter a valid one!\n"
KEY_WAIT_END = b"Press any key to continue . . . \n"
WELCOME = b"Hello, and welcome to the calculator "
WELCOME_END = b", I hope you enjoy your time with me."
NAME_KEPT = 65536  # the bytes of a name line that are kept; the rest of the line is read and dropped
ONE_CALCULATION = b"1\n1 1\ny\n"


def ignore_sigpipe():
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)


def feed_forever(pipe, head, cycle):
    """Writes the head, then the cycle again and again, until the program stops reading."""
    try:
        pipe.write(head)
        while True:
            pipe.write(cycle * 64)
    except (BrokenPipeError, ValueError, OSError):
        pass
    finally:
        try:
            pipe.close()
        except OSError:
            pass


def wait_or_kill(process):
    """The program's status; one that outlives the timeout is killed, so that a hang fails the test."""
    try:
        return process.wait(timeout=TIMEOUT)
    finally:
        if process.returncode is None:
            process.kill()
            process.wait()


PIPE_CAPACITY = 65536  # Linux's default; the program's output here is 150 KiB


def pending_bytes(pipe):
    return struct.unpack("i", fcntl.ioctl(pipe, termios.FIONREAD, b"\0\0\0\0"))[0]


def run(script):
    return subprocess.run(COMMAND, input=script, capture_output=True, timeout=TIMEOUT)


def setUpModule():
    if not os.access(PROGRAM, os.X_OK):
        raise RuntimeError("CALCULATOR_PROGRAM must name the built program")


class ClosedOutputTest(unittest.TestCase):
    def run_against_closed_output(self, preexec):
        """`calculator < endless script | head -c 100`: the reader leaves after 100 bytes."""
        process = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   preexec_fn=preexec)
        feeder = threading.Thread(target=feed_forever, args=(process.stdin, b"Ann\ns\n", ONE_CALCULATION), daemon=True)
        feeder.start()
        self.assertEqual(len(process.stdout.read(100)), 100)
        process.stdout.close()
        status = wait_or_kill(process)
        errors = process.stderr.read()
        process.stderr.close()
        feeder.join(timeout=TIMEOUT)
        return status, errors

    def test_closed_output_ends_the_run_quietly_by_sigpipe_or_by_the_failed_write(self):
        """A reader that leaves: SIGPIPE ends the run, or, with SIGPIPE ignored, the failed write does (status 1)."""
        for name, preexec, expected_status in (("SIGPIPE as the shell leaves it", None, -signal.SIGPIPE),
                                               ("SIGPIPE ignored", ignore_sigpipe, 1)):
            with self.subTest(name):
                status, errors = self.run_against_closed_output(preexec)
                self.assertEqual(status, expected_status)
                self.assertEqual(errors, b"")

    def test_closed_standard_streams_end_the_run_quietly(self):
        """No standard input at all reads as its end (status 0); no standard output ends the run at once (status 1)."""
        for name, closed_fd, expected_status in (("standard input closed", 0, 0), ("standard output closed", 1, 1)):
            with self.subTest(name):
                result = subprocess.run(COMMAND, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, timeout=TIMEOUT, close_fds=True,
                                        preexec_fn=lambda fd=closed_fd: os.close(fd))
                self.assertEqual(result.returncode, expected_status)
                self.assertEqual(result.stderr, b"")
                if closed_fd == 0:
                    self.assertTrue(result.stdout.endswith(b"Enter a choice from above: "))

    def test_full_disk_ends_the_run_at_once(self):
        """Output to /dev/full: the failed write ends the run with status 1, short script or endless input."""
        with self.subTest("a short script"), open("/dev/full", "wb") as full:
            result = subprocess.run(COMMAND, input=b"Ann\ns\n4\n7 2\nn\n", stdout=full, stderr=subprocess.PIPE,
                                    timeout=TIMEOUT)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr, b"")
        with self.subTest("endless input"), open("/dev/full", "wb") as full:
            process = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=full, stderr=subprocess.PIPE)
            feeder = threading.Thread(target=feed_forever, args=(process.stdin, b"Ann\ns\n", ONE_CALCULATION),
                                      daemon=True)
            feeder.start()
            status = wait_or_kill(process)
            self.assertEqual(status, 1)
            self.assertEqual(process.stderr.read(), b"")
            process.stderr.close()


class StrangeInputTest(unittest.TestCase):
    def test_a_multi_megabyte_name_keeps_its_first_64_kib(self):
        """An 8 MB name with spaces, NUL and invalid UTF-8: its first 64 KiB come back in the welcome and the questions."""
        name = (b"Ann \x00\xff\xc3\x28 " * 800_000)[:8_000_000]
        result = run(name + b"\r\ns\n1\n1 2\nn\n")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        kept = name[:64 * 1024]
        self.assertIn(b"welcome to the calculator " + kept + b", I hope you enjoy", result.stdout)
        self.assertIn(b"Thanks, " + kept + b", Please enter a second number", result.stdout)
        self.assertIn(b"The result is = 3\n", result.stdout)
        self.assertTrue(result.stdout.endswith(KEY_WAIT_END))

    def test_a_name_of_64_kib_is_kept_whole_and_a_longer_one_cut_there(self):
        """A name of exactly 64 KiB comes back whole, one byte more is cut off, a character the cut would split goes whole, and the next line answers the next question."""
        strange = b"Ann \x00\xff\xc3\x28 " * 8000  # spaces, NUL and invalid UTF-8
        cases = [
            ("exactly 64 KiB", strange[:NAME_KEPT] + b"\n", strange[:NAME_KEPT]),
            ("exactly 64 KiB, then a Windows line end", strange[:NAME_KEPT] + b"\r\n", strange[:NAME_KEPT]),
            ("64 KiB and one byte", strange[:NAME_KEPT + 1] + b"\n", strange[:NAME_KEPT]),
            # A character that the cut would split is left out whole.
            ("64 KiB cut inside é", b"a" * (NAME_KEPT - 1) + "é".encode() + b"\n", b"a" * (NAME_KEPT - 1)),
            ("64 KiB cut inside 😀", b"a" * (NAME_KEPT - 2) + "😀🙂".encode() + b"\n", b"a" * (NAME_KEPT - 2)),
            ("日 ending at 64 KiB", b"a" * (NAME_KEPT - 3) + "日本".encode() + b"\n", b"a" * (NAME_KEPT - 3) + "日".encode()),
        ]
        for case, name_line, shown in cases:
            with self.subTest(case):
                result = run(name_line + b"s\n1\n1 2\nn\n")
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")
                output = result.stdout
                # assertTrue, not assertIn: a failure must not print megabytes.
                self.assertTrue(WELCOME + shown + WELCOME_END in output, "the welcome does not show the name as kept")
                self.assertTrue(b"Thanks, " + shown + b", Please enter a second number" in output,
                                "the second number's question does not show the name as kept")
                self.assertEqual(output.count(INVALID_CHOICE), 0, "the rest of the name's line answered a question")
                self.assertTrue(b"\nThe result is = 3\n" in output, output[-300:])
                self.assertTrue(output.endswith(KEY_WAIT_END), output[-300:])

    def test_numbers_of_thousands_and_millions_of_digits_are_read_whole(self):
        """Long numbers are read to their last digit and rounded as a float; nothing of them is left over."""
        cases = [
            (b"1" + b"0" * 5_000, b"inf"),
            (b"-" + b"9" * 3_000_000, b"-inf"),
            (b"0." + b"0" * 2_000_000 + b"1", b"0"),
            (b"0" * 1_000_000 + b"7", b"7"),
            (b"3." + b"3" * 1_000_000, b"3.33333"),
            (b"1" * 2_000 + b"e-1995", b"11111.1"),
            (b"1e" + b"9" * 100_000, b"inf"),
            (b"-1e-" + b"9" * 100_000, b"-0"),
            (b"0.000" + b"0" * 1000 + b"25e1004", b"2.5"),
        ]
        for number, written in cases:
            with self.subTest(number[:12] + b"..." + number[-8:]):
                result = run(b"Ann\ns\n1\n" + number + b"\n0\nn\n")
                self.assertEqual(result.returncode, 0)
                self.assertIn(b"Your first number: " + written + b"\n", result.stdout)
                self.assertNotIn(INVALID_NUMBER, result.stdout)
                self.assertTrue(result.stdout.endswith(KEY_WAIT_END))

    def test_nul_bytes_invalid_utf8_and_long_garbage_at_every_question(self):
        """Garbage is refused once per character at a menu and once per line at a number question, then the run goes on."""
        garbage_line = (b"\xff\x00abc\xc3\x28" * 500_000)  # 3.5 MB, not a number, no digit
        menu_garbage = b"\xfe\x00\x80" * 10_000          # 30,000 wrong answers in one line
        script = (b"A\x00\xff\x1b[2J\xc2\x9bB\n"             # the name
                  + b"\x00\xff\xc3\x28 s\n"                   # intro choice: 4 wrong answers, then s
                  + menu_garbage + b"\n4\n"                   # operations menu
                  + garbage_line + b"\n7\n"                   # first number: one refused line
                  + b"\x00" * 1_000_000 + b"\n\xff\n2\n"      # second number: two refused lines
                  + b"\xc3\xa9\x00 n\n")                      # another calculation: é and NUL, 2 wrong answers
        result = run(script)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        output = result.stdout
        self.assertIn(b"welcome to the calculator A\x00\xff\x1b[2J\xc2\x9bB, I hope", output)  # piped: unchanged
        self.assertEqual(output.count(INVALID_CHOICE), 4 + len(menu_garbage) + 2)
        self.assertEqual(output.count(INVALID_NUMBER), 3)
        self.assertIn(b"You chose the operation: Division\nYour first number: 7\nYour second number: 2\n"
                      b"The result is = 3.5\n", output)
        self.assertTrue(output.endswith(KEY_WAIT_END))
        # Output stays in proportion to the input: the refused menu answers are its only bulk.
        self.assertLess(len(output), 600 * len(menu_garbage) + 10_000)

    def test_end_of_input_inside_huge_input_ends_the_run_cleanly(self):
        """Input that stops in the middle of a huge name, number or garbage line ends the run with status 0."""
        for name, script in (("inside the name", b"N" * 5_000_000),
                             ("inside a number", b"Ann\ns\n1\n" + b"9" * 5_000_000),
                             ("inside a garbage line", b"Ann\ns\n1\n" + b"\xff" * 5_000_000),
                             ("after a NUL", b"Ann\ns\n\x00")):
            with self.subTest(name):
                result = run(script)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")


class OutputReader(threading.Thread):
    """Reads a program's output to its end in a thread of its own, keeping only its head and tail: a
    program that repeats a huge name can write hundreds of megabytes."""

    def __init__(self, pipe, kept):
        super().__init__(daemon=True)
        self.pipe = pipe
        self.kept = kept
        self.head = bytearray()
        self.tail = b""
        self.start()

    def run(self):
        while chunk := self.pipe.read1(1 << 20):
            if len(self.head) < self.kept:
                self.head.extend(chunk[:self.kept - len(self.head)])
            self.tail = (self.tail + chunk)[-4096:]


class MemoryTest(unittest.TestCase):
    SIZE = 50_000_000
    HUGE = 300_000_000
    CHUNK = 1 << 20
    OUTPUT_KEPT = 1 << 20

    def run_streamed(self, head, repeated, count, tail, last_question=None, last_answer=b""):
        """Feeds the script head + repeated * count + tail in chunks, so that it never stands whole in
        this test's memory. Once the program has read all of it and waits for more (at last_question,
        when given), reads its peak resident memory (VmHWM), then sends last_answer and ends the input;
        the run must end with status 0 and nothing on standard error. Gives the peak in KiB and the
        output's reader, with the output's head and tail.
        The peak is read from /proc while the program waits, not from the rusage of the ended child:
        Linux carries the peak of the image that exec replaces into that figure, and that image is
        this test's Python, ten times the program's size."""
        process = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        output = OutputReader(process.stdout, self.OUTPUT_KEPT)

        def feed():
            try:
                process.stdin.write(head)
                block = repeated * (self.CHUNK // len(repeated))
                left = count
                while left > 0:
                    piece = block if left >= len(block) // len(repeated) else repeated * left
                    process.stdin.write(piece)
                    left -= len(piece) // len(repeated)
                process.stdin.write(tail)
                process.stdin.flush()
            except (BrokenPipeError, OSError):
                pass

        feeder = threading.Thread(target=feed, daemon=True)
        feeder.start()
        feeder.join(timeout=TIMEOUT)
        deadline = time.monotonic() + TIMEOUT
        while pending_bytes(process.stdin) > 0 or (last_question and not output.tail.endswith(last_question)):
            self.assertIsNone(process.poll(), f"the program ended early: {output.tail[-200:]!r}")
            self.assertLess(time.monotonic(), deadline, f"the program stopped reading: {output.tail[-200:]!r}")
            time.sleep(0.01)
        with open(f"/proc/{process.pid}/status") as status:
            peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
        try:
            process.stdin.write(last_answer)
            process.stdin.close()
        except BrokenPipeError:
            pass
        self.assertEqual(wait_or_kill(process), 0)
        output.join(timeout=TIMEOUT)
        self.assertEqual(process.stderr.read(), b"")
        process.stdout.close()
        process.stderr.close()
        return peak, output

    def short_dialogue_peak_kib(self):
        peak, _ = self.run_streamed(b"Ann\ns\n6\n", b"1", 5, b"\n", b"Enter an option from above: ")
        return peak

    def test_memory_stays_small_whatever_the_line(self):
        """A 50 MB number, garbage line or name costs no more memory than a 5-digit number."""
        again = b"Enter an option from above: "
        small = self.short_dialogue_peak_kib()
        huge_number, _ = self.run_streamed(b"Ann\ns\n6\n", b"1", self.SIZE, b"\n", again)
        huge_garbage, _ = self.run_streamed(b"Ann\ns\n6\n", b"x", self.SIZE, b"\n5\n", again)
        huge_name, _ = self.run_streamed(b"", b"N", self.SIZE, b"\ns\n6\n5\n", again)
        print(f"\npeak memory: 5-digit number {small} KiB, 50 MB number {huge_number} KiB, "
              f"50 MB garbage line {huge_garbage} KiB, 50 MB name {huge_name} KiB")
        slack_kib = 4 * 1024
        self.assertLess(huge_number, small + slack_kib)
        self.assertLess(huge_garbage, small + slack_kib)
        self.assertLess(huge_name, small + slack_kib)

    def test_a_300_mb_name_line_or_endless_input_is_read_in_bounded_memory(self):
        """A 300 MB name line, with or without a dialogue after it, costs no more memory than a short dialogue."""
        # Against a short dialogue of the same build, as above: a sanitizer's runtime takes 8 MiB of
        # its own and grows by megabytes over a long run. The plain build stays under 2 MiB.
        bound_kib = self.short_dialogue_peak_kib() + 4 * 1024
        with self.subTest("a 300 MB name line, then a whole dialogue"):
            peak, output = self.run_streamed(b"", b"a", self.HUGE, b"\ns\n4\n7 2\n",
                                             b"Enter an option from above: ", b"n\n")
            print(f"\npeak memory: 300 MB name line, then a dialogue {peak} KiB")
            self.assertLess(peak, bound_kib)
            self.assertTrue(WELCOME + b"a" * NAME_KEPT + WELCOME_END in output.head,
                            "the welcome does not show the name's first 64 KiB")
            self.assertTrue(b"\nThe result is = 3.5\n" in output.head, output.tail[-300:])
            self.assertTrue(output.tail.endswith(KEY_WAIT_END), output.tail[-300:])
        with self.subTest("`head -c 300000000 /dev/zero | calculator`: no line end, then the input ends"):
            peak, output = self.run_streamed(b"", b"\0", self.HUGE, b"")
            print(f"peak memory: 300 MB of zeros {peak} KiB")
            self.assertLess(peak, bound_kib)
            self.assertTrue(output.tail.endswith(b"Enter a choice from above: "), output.tail[-300:])


class NonBlockingTest(unittest.TestCase):
    def test_pipes_left_non_blocking_are_waited_on(self):
        """Non-blocking input and output: a read waits for the answer, a write for room in a full pipe."""
        def leave_non_blocking():
            os.set_blocking(0, False)
            os.set_blocking(1, False)

        process = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   preexec_fn=leave_non_blocking)
        try:
            seen = process.stdout.read1(4096)  # the name question, read before any answer is there
            process.stdin.write(b"Ann\ns\n" + ONE_CALCULATION * 200 + b"1\n1 1\nn\n")
            process.stdin.close()
            # Left unread until the output pipe is full and the program has stood still at it for a
            # while, so that its writes meet a full pipe; a program that gave up has ended by then.
            deadline = time.monotonic() + TIMEOUT
            pending = 0
            while process.poll() is None:
                self.assertLess(time.monotonic(), deadline, "the output pipe never filled")
                time.sleep(0.2)
                before, pending = pending, pending_bytes(process.stdout)
                if pending > PIPE_CAPACITY // 2 and pending == before:
                    break
            rest = process.stdout.read()
            status = wait_or_kill(process)
        finally:
            if process.returncode is None:
                process.kill()
                process.wait()
        self.assertEqual(seen, b"Before we start, please enter your name: ")
        self.assertEqual(status, 0)
        self.assertEqual(rest.count(b"The result is = 2\n"), 201)
        self.assertTrue(rest.endswith(KEY_WAIT_END), rest[-200:])


class InheritedSignalsTest(unittest.TestCase):
    def test_a_signal_the_caller_ignores_stays_ignored(self):
        """Started in a terminal with SIGHUP, SIGINT or SIGTSTP ignored (nohup, a background job), the program lives through it."""
        for number in (signal.SIGHUP, signal.SIGINT, signal.SIGTSTP):
            with self.subTest(signal.Signals(number).name):
                self.run_with_ignored(number)

    def run_with_ignored(self, number):
        # In a terminal, where the program has a terminal to restore and so handlers to install.
        with TerminalSession(COMMAND, ignoring=(number,)) as session:
            session.wait_for_the_editor(session.expect("Before we start, please enter your name: "))
            session.type("Ann\r")
            session.expect("Enter a choice from above: ")
            # An emulator catches every signal itself and hands the program those it has not ignored,
            # so the system's view of the process shows the emulator's handlers: only what the signal
            # does can be checked there.
            if not runs_emulated(PROGRAM):
                with open(f"/proc/{session.pid}/status") as status:
                    ignored = int(re.search(r"^SigIgn:\s*([0-9a-f]+)$", status.read(), re.MULTILINE).group(1), 16)
                self.assertTrue(ignored & (1 << (number - 1)), "the program took over a signal its caller ignores")
            os.kill(session.pid, number)
            session.type("s\r4\r7 2\rn\r")
            session.expect(KEY_WAIT_END.rstrip(b"\n"))
            session.wait_for_key_mode()
            session.type("q")
            self.assertEqual(session.wait_for_exit(), 0)
            self.assertIn(b"The result is = 3.5\n", session.text())


if __name__ == "__main__":
    unittest.main()
