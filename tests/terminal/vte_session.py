"""A command in a VTE terminal (the library of GNOME Terminal, xfce4-terminal, tilix and others), in a
Gtk window on an X server of its own (Xvfb), as a person at one of those terminals sees it. VTE reflows
its rows on a resize, and answers the program's questions to the terminal itself: what it is (DA1,
VTE 0.70: ESC [ ? 65;1;9 c), mode 2027 as a mode it does not know (ESC [ ? 2027 ; 0 $ y), where its
cursor is. The screen is read back through VTE's own API, and keys reach the command
as VTE sends the keyboard's (feed_child). GLib's main loop runs in a process of its own, vte_host.py,
which this session drives over a pipe.

Needs Debian's gir1.2-vte-2.91, python3-gi and xvfb; `available()` says whether this machine has them.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

from terminal_session import DEFAULT_TIMEOUT, program_environment
from x_display import VirtualDisplay, WindowedSession, end_with_parent, stop

HOST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vte_host.py")


def available():
    """Whether this machine can run a VTE terminal here: Xvfb, and VTE's bindings in Debian's python3."""
    found = subprocess.run(["/usr/bin/python3", "-c", "import gi; gi.require_version('Vte', '2.91'); "
                            "gi.require_version('Gtk', '3.0'); from gi.repository import Vte"],
                           capture_output=True) if os.path.exists("/usr/bin/python3") else None
    return bool(shutil.which("Xvfb")) and found is not None and found.returncode == 0


class VteSession(WindowedSession):
    LOST_IN_READING = ""  # the screen reads back whole

    def __init__(self, command, rows=24, columns=80, environment=None):
        """command: the words of the command to run; environment: changes to the caller's, a variable
        given None left out. The command's TERM is VTE's own (xterm-256color), as in GNOME Terminal."""
        self.host = None
        self.display = VirtualDisplay()
        self.folder = tempfile.mkdtemp(prefix="calculator-vte-")
        try:
            self.log = open(os.path.join(self.folder, "host.log"), "w+")
            host_environment = program_environment({**self.display.environment(), "GDK_BACKEND": "x11",
                                                     "NO_AT_BRIDGE": "1", **(environment or {})})
            self.host = subprocess.Popen(["/usr/bin/python3", HOST, str(rows), str(columns), json.dumps(list(command))],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log,
                                         env=host_environment, text=True, preexec_fn=end_with_parent)
            started = self._answer()
        except BaseException:
            self.close()
            raise
        self.pid, self.tty = started["pid"], started["tty"]
        self._last = None

    def _answer(self):
        line = self.host.stdout.readline()
        if not line:
            self.log.seek(0)
            raise AssertionError("the VTE terminal ended: " + self.log.read()[-2000:])
        return json.loads(line)

    def _ask(self, **request):
        self.host.stdin.write(json.dumps(request) + "\n")
        self.host.stdin.flush()
        return self._answer()

    def type(self, keys):
        """Types the keys' bytes as they are, as the terminal sends them to the command."""
        data = keys.encode() if isinstance(keys, str) else keys
        self.sending(data)
        self._ask(do="type", hex=data.hex())

    def resize(self, rows, columns):
        self._ask(do="resize", rows=rows, columns=columns)

    def _screen(self):
        self._last = self._ask(do="screen")
        return self._last

    def rows(self):
        """The window's rows as they show, without the spaces at their ends."""
        return self._screen()["rows"]

    def cursor(self):
        """The cursor's cell: (row, column), counted from 0."""
        return tuple(self._screen()["cursor"])

    def backgrounds(self):
        """Each row's cells' background colours: "default", or the colour as six hex digits."""
        return self._screen()["backgrounds"]

    def size(self):
        """The window's (rows, columns)."""
        screen = self._screen()
        return len(screen["rows"]), len(screen["backgrounds"][0])

    def pending(self):
        return self._screen()["pending"]

    def exit_status(self, timeout=DEFAULT_TIMEOUT):
        """The command's exit status once it has ended: its code, or 128 + the signal that ended it."""
        self.wait_for(lambda: self._screen()["status"] is not None, "the command did not end", timeout)
        status = self._last["status"]
        return 128 + os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)

    def close(self):
        if self.host is not None:
            if self.pid is not None and self.state() not in "ZX":
                try:
                    os.kill(self.pid, 9)
                except ProcessLookupError:
                    pass
            self.host.stdin.close()
            stop(self.host)
            self.host.stdout.close()
            self.host = None
        self.display.close()
        if getattr(self, "log", None):
            self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)
