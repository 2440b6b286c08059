"""The built program in a pseudo-terminal of its own, driven as a person at the keyboard would.

Standard library only, so that the tests run on a fresh machine with Debian's python3 alone.
The test keeps the terminal's slave side open as well, to read the terminal's mode while the program
runs and after it has ended, as the shell would find it.
"""

import errno
import fcntl
import os
import select
import signal
import struct
import termios
import time

SGR_TEXT = b"\x1b[94;107m"        # bright blue on bright white
SGR_BOX = b"\x1b[91;107m"         # bright red on bright white
SGR_DEFINITION = b"\x1b[32;107m"  # green on bright white
SGR_RESET = b"\x1b[0m"
ERASE_SCREEN = b"\x1b[2J"
CURSOR_HOME = b"\x1b[H"
CTRL_C = b"\x03"
CTRL_D = b"\x04"

# Each wait is bounded: a program that hangs fails the test instead of blocking the suite.
DEFAULT_TIMEOUT = 15.0


class TerminalSession:
    def __init__(self, program, rows=50, columns=100):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.mode_before = termios.tcgetattr(self.slave)
        self.output = bytearray()
        self.status = None
        pid = os.fork()
        if pid == 0:  # the child: a session of its own with the pseudo-terminal as its controlling one
            try:
                os.setsid()
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(self.slave, fd)
                os.close(self.master)
                os.close(self.slave)
                # Python ignores these; the program must meet them as a shell would start it.
                for number in (signal.SIGPIPE, signal.SIGXFSZ, signal.SIGINT):
                    signal.signal(number, signal.SIG_DFL)
                os.execv(program, [program])
            finally:
                os._exit(127)
        self.pid = pid

    # --- talking to the program -----------------------------------------------------------

    def type(self, text):
        os.write(self.master, text.encode() if isinstance(text, str) else text)

    def resize(self, rows, columns):
        """Sets the window's size, as a user dragging its corner does; the program gets SIGWINCH."""
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def hang_up(self):
        """Closes the terminal's other side, as closing the terminal window does."""
        os.close(self.master)
        self.master = None

    def _read_available(self, timeout):
        if self.master is None:
            time.sleep(timeout)
            return False
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(self.master, 65536)
        except OSError as error:
            if error.errno == errno.EIO:
                return False
            raise
        self.output.extend(chunk)
        return bool(chunk)

    def expect(self, text, timeout=DEFAULT_TIMEOUT, start=0):
        """Reads until the output holds the text (at or after start); gives the index just past it."""
        wanted = text.encode() if isinstance(text, str) else text
        deadline = time.monotonic() + timeout
        while True:
            found = self.output.find(wanted, start)
            if found >= 0:
                return found + len(wanted)
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"no {wanted!r} within {timeout} s; output ends with {self.tail()!r}")
            self._read_available(min(remaining, 0.1))

    def mode(self):
        return termios.tcgetattr(self.slave)

    def in_key_mode(self):
        local_flags = self.mode()[3]
        return not local_flags & termios.ICANON and not local_flags & termios.ECHO

    def wait_for_key_mode(self, timeout=DEFAULT_TIMEOUT):
        """The key wait has switched the terminal to single keys, so a key sent now is the key press."""
        deadline = time.monotonic() + timeout
        while not self.in_key_mode():
            if time.monotonic() > deadline:
                raise AssertionError(f"the terminal never went to single keys; output ends with {self.tail()!r}")
            self._read_available(0.005)

    def wait_for_exit(self, timeout=DEFAULT_TIMEOUT):
        """The shell's view of the exit status: the code, or 128 + the signal that ended the program."""
        deadline = time.monotonic() + timeout
        while self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = status
                break
            if time.monotonic() > deadline:
                raise AssertionError(f"the program did not end within {timeout} s; output ends with {self.tail()!r}")
            self._read_available(0.02)
        while self._read_available(0.05):  # what the program wrote last
            pass
        if os.WIFSIGNALED(self.status):
            return 128 + os.WTERMSIG(self.status)
        return os.WEXITSTATUS(self.status)

    def text(self):
        """The output with the terminal's line ends turned back into the program's."""
        return bytes(self.output).replace(b"\r\n", b"\n")

    def tail(self, length=300):
        return bytes(self.output[-length:])

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        if self.master is not None:
            os.close(self.master)
        os.close(self.slave)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
