"""The built program against closed and failing output, endless input, and huge or strange input at
every question: it ends promptly and quietly or keeps working, and its memory follows only the name.

Run: CALCULATOR_PROGRAM=<build>/calculator /usr/bin/python3 -m unittest -v robustness_test
"""

import fcntl
import os
import re
import signal
import struct
import subprocess
import termios
import threading
import time
import unittest

PROGRAM = os.environ.get("CALCULATOR_PROGRAM", "")
TIMEOUT = 60  # seconds for one run; generous for sanitizer builds, and still a hang fails the test

INVALID_CHOICE = b"ERROR: You have entered an invalid operator, please enter a valid one!\n"
INVALID_NUMBER = b"ERROR: You have entered an invalid number, please enter a valid one!\n"
KEY_WAIT_END = b"Press any key to continue . . . \n"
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
    return subprocess.run([PROGRAM], input=script, capture_output=True, timeout=TIMEOUT)


def setUpModule():
    if not os.access(PROGRAM, os.X_OK):
        raise RuntimeError("CALCULATOR_PROGRAM must name the built program")


class ClosedOutputTest(unittest.TestCase):
    def run_against_closed_output(self, preexec):
        """`calculator < endless script | head -c 100`: the reader leaves after 100 bytes."""
        process = subprocess.Popen([PROGRAM], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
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
                result = subprocess.run([PROGRAM], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, timeout=TIMEOUT, close_fds=True,
                                        preexec_fn=lambda fd=closed_fd: os.close(fd))
                self.assertEqual(result.returncode, expected_status)
                self.assertEqual(result.stderr, b"")
                if closed_fd == 0:
                    self.assertTrue(result.stdout.endswith(b"Enter a choice from above: "))

    def test_full_disk_ends_the_run_at_once(self):
        """Output to /dev/full: the failed write ends the run with status 1, short script or endless input."""
        with self.subTest("a short script"), open("/dev/full", "wb") as full:
            result = subprocess.run([PROGRAM], input=b"Ann\ns\n4\n7 2\nn\n", stdout=full, stderr=subprocess.PIPE,
                                    timeout=TIMEOUT)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr, b"")
        with self.subTest("endless input"), open("/dev/full", "wb") as full:
            process = subprocess.Popen([PROGRAM], stdin=subprocess.PIPE, stdout=full, stderr=subprocess.PIPE)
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
        script = (b"A\x00\xffB\n"                           # the name
                  + b"\x00\xff\xc3\x28 s\n"                   # intro choice: 4 wrong answers, then s
                  + menu_garbage + b"\n4\n"                   # operations menu
                  + garbage_line + b"\n7\n"                   # first number: one refused line
                  + b"\x00" * 1_000_000 + b"\n\xff\n2\n"      # second number: two refused lines
                  + b"\xc3\xa9\x00 n\n")                      # another calculation: 3 wrong answers
        result = run(script)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        output = result.stdout
        self.assertIn(b"welcome to the calculator A\x00\xffB, I hope", output)
        self.assertEqual(output.count(INVALID_CHOICE), 4 + len(menu_garbage) + 3)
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


class MemoryTest(unittest.TestCase):
    SIZE = 50_000_000
    CHUNK = 1 << 20

    def peak_memory_kib(self, head, repeated, count, tail, last_question):
        """The program's peak resident memory (VmHWM) once it has read the whole script and waits at
        the last question; read from /proc while it waits, so that nothing of this test's own memory
        is counted. The script is head, then repeated count times, then tail, fed in chunks."""
        process = subprocess.Popen([PROGRAM], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))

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
        output = bytearray()
        while not output.endswith(last_question):
            chunk = process.stdout.read1(self.CHUNK)
            self.assertTrue(chunk, f"the program ended early: {bytes(output[-200:])!r}")
            output.extend(chunk)
        feeder.join(timeout=TIMEOUT)
        with open(f"/proc/{process.pid}/status") as status:
            peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
        process.stdin.close()
        process.stdout.read()
        self.assertEqual(process.wait(timeout=TIMEOUT), 0)
        self.assertEqual(process.stderr.read(), b"")
        process.stdout.close()
        process.stderr.close()
        return peak

    def test_memory_stays_small_whatever_the_line(self):
        """A 50 MB number, garbage line or name costs no more memory than a 5-digit number."""
        again = b"Enter an option from above: "
        small = self.peak_memory_kib(b"Ann\ns\n6\n", b"1", 5, b"\n", again)
        huge_number = self.peak_memory_kib(b"Ann\ns\n6\n", b"1", self.SIZE, b"\n", again)
        huge_garbage = self.peak_memory_kib(b"Ann\ns\n6\n", b"x", self.SIZE, b"\n5\n", again)
        huge_name = self.peak_memory_kib(b"", b"N", self.SIZE, b"\ns\n6\n5\n", again)
        print(f"\npeak memory: 5-digit number {small} KiB, 50 MB number {huge_number} KiB, "
              f"50 MB garbage line {huge_garbage} KiB, 50 MB name {huge_name} KiB")
        slack_kib = 4 * 1024
        self.assertLess(huge_number, small + slack_kib)
        self.assertLess(huge_garbage, small + slack_kib)
        self.assertLess(huge_name, small + slack_kib)


class NonBlockingTest(unittest.TestCase):
    def test_pipes_left_non_blocking_are_waited_on(self):
        """Non-blocking input and output: a read waits for the answer, a write for room in a full pipe."""
        def leave_non_blocking():
            os.set_blocking(0, False)
            os.set_blocking(1, False)

        process = subprocess.Popen([PROGRAM], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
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
        """Started with SIGINT or SIGTSTP ignored (nohup, a background job), the program lives through Ctrl-C and Ctrl-Z."""
        for number in (signal.SIGINT, signal.SIGTSTP):
            with self.subTest(signal.Signals(number).name):
                self.run_with_ignored(number)

    def run_with_ignored(self, number):
        process = subprocess.Popen([PROGRAM], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   preexec_fn=lambda: signal.signal(number, signal.SIG_IGN))
        try:
            process.stdin.write(b"Ann\n")
            process.stdin.flush()
            seen = b""
            while b"Enter a choice from above: " not in seen:
                chunk = process.stdout.read1(4096)
                self.assertTrue(chunk, "the program ended before its intro question")
                seen += chunk
            with open(f"/proc/{process.pid}/status") as status:
                ignored = int(re.search(r"^SigIgn:\s*([0-9a-f]+)$", status.read(), re.MULTILINE).group(1), 16)
            self.assertTrue(ignored & (1 << (number - 1)), "the program took over a signal its caller ignores")
            process.send_signal(number)
            rest, _ = process.communicate(b"s\n4\n7 2\nn\n", timeout=TIMEOUT)
        finally:
            if process.returncode is None:
                process.kill()
                process.wait()
        self.assertEqual(process.returncode, 0)
        self.assertTrue(rest.endswith(KEY_WAIT_END), rest[-200:])
        self.assertIn(b"The result is = 3.5\n", rest)


if __name__ == "__main__":
    unittest.main()
