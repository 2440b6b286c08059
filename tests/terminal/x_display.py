"""What the sessions in a real X terminal (vte_session.py, xterm_session.py) share: an X server of
their own with no screen (Xvfb), and the waits on the program that runs in the terminal, read from
the system as tmux_session.py reads them, since the terminal, not the test, holds the pseudo-terminal.

Each session starts its own Xvfb, which picks a free display number itself (-displayfd), so that
tests running side by side under ctest -j never meet on one display; the server ends with the test's
process even when that is killed, since the kernel ends it then (PR_SET_PDEATHSIG).
"""

import ctypes
import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import termios
import time
import unicodedata

from terminal_session import DEFAULT_TIMEOUT

PR_SET_PDEATHSIG = 1


def cells(text):
    """The columns the text takes as the X terminals here draw it: a wide East Asian character two, a
    combining mark or a format character (ZWJ) none; so a family of three emoji six."""
    return sum(0 if unicodedata.combining(character) or unicodedata.category(character) in ("Mn", "Me", "Cf")
               else 2 if unicodedata.east_asian_width(character) in "WF" else 1 for character in text)


def end_with_parent():
    """In a child before its exec: the kernel ends the child as its parent ends, however it ends."""
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def stop(process):
    """Ends a process of the test's and takes its end, if it has not ended yet."""
    if process.poll() is None:
        process.kill()
    process.wait()


class VirtualDisplay:
    """An X server of its own, drawing into memory; `name` is its DISPLAY."""

    def __init__(self, timeout=DEFAULT_TIMEOUT):
        report, report_in = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(report_in), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
            pass_fds=(report_in,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            preexec_fn=end_with_parent)
        os.close(report_in)
        try:
            number = self._read_number(report, timeout)
        finally:
            os.close(report)
        self.name = f":{number}"

    def _read_number(self, report, timeout):
        deadline = time.monotonic() + timeout
        text = b""
        while not text.endswith(b"\n"):
            if time.monotonic() > deadline or self.server.poll() is not None:
                stop(self.server)
                raise AssertionError("Xvfb did not start: " + self.server.stderr.read().decode(errors="replace"))
            ready, _, _ = select.select([report], [], [], 0.1)
            if ready:
                piece = os.read(report, 64)
                if not piece:
                    continue
                text += piece
        return int(text)

    def environment(self):
        return {"DISPLAY": self.name}

    def close(self):
        stop(self.server)
        self.server.stderr.close()


class WindowedSession:
    """The waits shared by the sessions in an X terminal. A subclass sets `pid` (the program's
    process) and `tty` (its terminal's device) and gives `rows()` and `cursor()`, and `pending()`:
    how many bytes the program has written that the terminal is yet to draw."""

    pid = None
    tty = None
    _read_before_typing = None
    _typed = 0

    def state(self):
        """The program's state as the kernel gives it (S asleep, R running, T stopped, Z ended), X once
        it is gone."""
        try:
            with open(f"/proc/{self.pid}/stat") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0]
        except FileNotFoundError:
            return "X"

    def unread(self):
        """How many of the bytes typed the program has yet to read."""
        try:
            descriptor = os.open(self.tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        except OSError:
            return 0  # the terminal is gone with the program
        try:
            return struct.unpack("i", fcntl.ioctl(descriptor, termios.FIONREAD, b"\0" * 4))[0]
        finally:
            os.close(descriptor)

    def wait_for_input_wait(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the program sleeps, as it does once it waits for its input."""
        self.wait_for(lambda: self.state() in "SZX", "the program never waited for its input", timeout)

    def wait_for(self, condition, failure, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError(f"{failure} within {timeout} s; the window shows:\n" + "\n".join(self.rows()))
            time.sleep(0.005)

    def wait_until(self, condition, failure, timeout=DEFAULT_TIMEOUT):
        """Reads the window until condition(rows) holds; gives the rows then."""
        found = []
        self.wait_for(lambda: condition(found.append(self.rows()) or found[-1]), failure, timeout)
        return found[-1]

    def expect(self, text, timeout=DEFAULT_TIMEOUT):
        """Waits until the window shows the text, on one row or across rows that it wraps over."""
        self.wait_until(lambda rows: text in self.joined(rows), f"no {text!r}", timeout)

    def joined(self, rows):
        """The rows as one text, each full row (the text wraps from it) joined to the next."""
        _, columns = self.size()
        return "".join(row + " " * (-cells(row) % columns) for row in rows)

    def read_so_far(self):
        """How many bytes the program has read, from its terminal or anywhere; None once it is gone."""
        try:
            with open(f"/proc/{self.pid}/io") as io:
                return int(re.search(r"^rchar: (\d+)$", io.read(), re.M).group(1))
        except (FileNotFoundError, ProcessLookupError, AttributeError):
            return None

    def sending(self, data):
        """Counts the bytes of keys the terminal is given for the program, as a subclass's type() gives
        them: from the first, the program has read them all once it has read as many bytes more."""
        if self._read_before_typing is None:
            self._read_before_typing = self.read_so_far() or 0
        self._typed += len(data)

    def read_all_typed(self):
        read = self.read_so_far()
        return read is None or read - (self._read_before_typing or 0) >= self._typed

    def type_apart(self, pieces, pause):
        """Types the pieces with a pause between them, each one `pause` seconds after the program has
        read the ones before, as the bytes of one key arrive over a slow link."""
        for index, piece in enumerate(pieces):
            if index > 0:
                self.wait_for(lambda: self.read_all_typed() and self.unread() == 0,
                              "the program never read what was typed")
                time.sleep(pause)
            self.type(piece)

    def settle(self, quiet=0.3, timeout=5.0):
        """Waits until the program has read all that was typed and sleeps, the terminal has drawn all
        that it wrote, and the window and its cursor have not changed for `quiet` seconds: a program
        still busy with the keys (on a loaded machine) is waited for."""
        deadline = time.monotonic() + timeout
        before = None
        quiet_since = time.monotonic()
        while time.monotonic() < deadline:
            # The terminal sends the keys on its own time: until the program has read them, nothing
            # may have changed yet.
            state = self.state()
            busy = (self.unread() != 0 or state not in "STZX" or self.pending() != 0
                    or not (self.read_all_typed() or state in "TZX"))
            now = (self.rows(), self.cursor())
            if busy or now != before:
                before = now
                quiet_since = time.monotonic()
            elif time.monotonic() - quiet_since >= quiet:
                return
            time.sleep(0.02)
        raise AssertionError(f"the program did not read what was typed, or the window kept changing, for {timeout} s; "
                             "it shows:\n" + "\n".join(self.rows()))

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
