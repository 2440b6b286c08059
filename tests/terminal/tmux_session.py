"""A command in a tmux window of its own, typed into with send-keys and read with capture-pane, as a
person at a terminal that reflows its rows on a resize (tmux, like VTE) sees it. Each session runs
its own tmux server, on a socket in a folder of its own, with no configuration but this file's: no
status line, so that the window is the whole terminal, and a pane kept after its command ends, to
read the command's exit status.

tmux answers the program's questions to the terminal itself (what it is, where its cursor is); it
does not know mode 2027 and leaves that question unanswered, as a terminal that does not know a mode
may.
"""

import fcntl
import os
import shutil
import struct
import subprocess
import tempfile
import termios
import time

from terminal_screen import TerminalScreen
from terminal_session import DEFAULT_TIMEOUT, TerminalSession, program_environment

CONFIGURATION = "set -g status off\nset -g remain-on-exit on\nset -g history-limit 1000\n"


class TmuxSession(TerminalScreen):
    # backgrounds() is the base's None: capture-pane gives a row's text and where its colours change,
    # not its cells, whose widths are tmux's own.

    def __init__(self, command, rows=24, columns=80, environment=None):
        """command: the words of the command to run; environment: changes to the caller's, a
        variable given None left out. The command's TERM is tmux's own (screen), as in any tmux."""
        self.folder = tempfile.mkdtemp(prefix="calculator-tmux-")
        configuration = os.path.join(self.folder, "tmux.conf")
        with open(configuration, "w") as file:
            file.write(CONFIGURATION)
        self.environment = program_environment({"TERM": "xterm-256color", "TMUX": None, **(environment or {})})
        self.base = ["tmux", "-S", os.path.join(self.folder, "socket"), "-f", configuration]
        self.tmux("new-session", "-d", "-s", "test", "-x", str(columns), "-y", str(rows), "--", *command)
        self.tty = self.tmux("display-message", "-p", "-t", "test", "#{pane_tty}").strip()

    def tmux(self, *arguments):
        result = subprocess.run(self.base + list(arguments), capture_output=True, text=True, timeout=DEFAULT_TIMEOUT,
                                env=self.environment)
        if result.returncode != 0:
            raise AssertionError(f"tmux {' '.join(arguments)}: {result.stderr.strip()}")
        return result.stdout

    def type(self, keys):
        """Types the keys' bytes as they are, as a terminal sends them to the command."""
        data = keys.encode() if isinstance(keys, str) else keys
        # send-keys takes a few thousand arguments at most in one go.
        for start in range(0, len(data), 2000):
            self.tmux("send-keys", "-t", "test", "-H", *(f"{byte:02x}" for byte in data[start:start + 2000]))

    def wait_for_input_wait(self, timeout=DEFAULT_TIMEOUT, in_the_shell=False):
        """Waits until the window's command sleeps, as it does once it waits for its input; with
        `in_the_shell`, the command that the window's shell runs."""
        pid = self.tmux("display-message", "-p", "-t", "test", "#{pane_pid}").strip()
        if in_the_shell:
            with open(f"/proc/{pid}/task/{pid}/children") as children:
                pid = children.read().split()[0]
        deadline = time.monotonic() + timeout
        while True:
            with open(f"/proc/{pid}/stat") as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] == "S":
                    return
            if time.monotonic() > deadline:
                raise AssertionError(f"the command never waited for its input within {timeout} s")
            time.sleep(0.005)

    def type_apart(self, pieces, pause):
        """Types the pieces with a pause between them (tmux holds the terminal: what the program has
        read is not known here)."""
        for index, piece in enumerate(pieces):
            if index > 0:
                time.sleep(pause)
            self.type(piece)

    def resize(self, rows, columns):
        self.tmux("resize-window", "-t", "test", "-x", str(columns), "-y", str(rows))

    def rows(self, history=False):
        """The window's rows as they show, without the spaces at their ends; with `history`, the rows
        that have left the window's top before them."""
        return self.tmux("capture-pane", "-p", "-t", "test", *(("-S", "-") if history else ())).split("\n")[:-1]

    def history(self):
        rows = self.rows(history=True)
        return rows[:len(rows) - self.size()[0]]

    def joined_rows(self):
        """The window's rows with the rows that one line wrapped to joined again, as tmux knows them."""
        return self.tmux("capture-pane", "-p", "-J", "-t", "test").split("\n")[:-1]

    def cursor(self):
        """The cursor's cell: (row, column), counted from 0."""
        row, column = self.tmux("display-message", "-p", "-t", "test", "#{cursor_y} #{cursor_x}").split()
        return int(row), int(column)

    def size(self):
        rows, columns = self.tmux("display-message", "-p", "-t", "test", "#{pane_height} #{pane_width}").split()
        return int(rows), int(columns)

    def mode(self):
        """The terminal's mode, as a command started after this one would find it."""
        descriptor = os.open(self.tty, os.O_RDONLY | os.O_NOCTTY)
        try:
            return termios.tcgetattr(descriptor)
        finally:
            os.close(descriptor)

    def wait_until(self, condition, failure, timeout=DEFAULT_TIMEOUT):
        """Reads the window until condition(rows) holds; gives the rows then."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self.rows()
            if condition(rows):
                return rows
            if time.monotonic() > deadline:
                raise AssertionError(f"{failure} within {timeout} s; the window shows:\n" + "\n".join(rows))
            time.sleep(0.05)

    def expect(self, text, timeout=DEFAULT_TIMEOUT):
        """Waits until the window shows the text, on one row or across rows that one line wrapped to."""
        deadline = time.monotonic() + timeout
        while True:
            if any(text in row for row in self.joined_rows()):
                return
            if time.monotonic() > deadline:
                raise AssertionError(f"no {text!r} within {timeout} s; the window shows:\n" + "\n".join(self.rows()))
            time.sleep(0.05)

    def settle(self, quiet=0.3, timeout=5.0):
        """Waits until the command has read all that was typed and the window and its cursor have not
        changed for `quiet` seconds: a command still busy with the keys (on a loaded machine) is
        waited for."""
        deadline = time.monotonic() + timeout
        before = (self.rows(), self.cursor())
        while time.monotonic() < deadline:
            time.sleep(quiet)
            now = (self.rows(), self.cursor())
            if now == before and self.unread() == 0:
                return
            before = now
        raise AssertionError(f"the window kept changing for {timeout} s")

    def unread(self):
        """How many of the bytes typed the window's command has yet to read."""
        descriptor = os.open(self.tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return struct.unpack("i", fcntl.ioctl(descriptor, termios.FIONREAD, b"\0" * 4))[0]
        finally:
            os.close(descriptor)

    def exit_status(self, timeout=DEFAULT_TIMEOUT):
        """The command's exit status once it has ended: its code, or 128 + the signal that ended it."""
        deadline = time.monotonic() + timeout
        while True:
            dead, status, signal = self.tmux("display-message", "-p", "-t", "test",
                                             "#{pane_dead} _#{pane_dead_status} _#{pane_dead_signal}").split()
            # tmux marks the pane dead a moment before it has the status.
            if dead == "1" and status != "_":
                return int(status[1:])
            if dead == "1" and signal != "_":
                return 128 + int(signal[1:])
            if time.monotonic() > deadline:
                raise AssertionError(f"the command did not end within {timeout} s")
            time.sleep(0.05)

    def close(self):
        subprocess.run(self.base + ["kill-server"], capture_output=True, timeout=DEFAULT_TIMEOUT, env=self.environment)
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
