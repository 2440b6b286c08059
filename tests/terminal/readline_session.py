"""GNU readline itself, in a pseudo-terminal: Debian's python3 reading lines with input() through its
readline module, with readline's defaults but one (INPUTRC): the edits to earlier lines are dropped
once a line is read (revert-all-at-newline), as the program's editor drops them. Keys go in; out come the lines read
and, after the keys, the line left with its cursor, from readline's own buffer.

Run alone, it types each argument (Python's escapes: 'ab\\x02\\x14') and prints what readline made of it.

After each sequence a key of its own (Ctrl-], bound here to a function of this file's) reports
readline's line and point and ends the line; the history and the kill ring are then emptied, so that
each sequence starts as a new editor does.
"""

import os
import pty
import select
import subprocess
import sys
import tempfile
import termios

REPORT_KEY = b"\x1d"
INPUTRC = "set revert-all-at-newline on\n"

# The program in the pseudo-terminal: reads lines until its input ends, writing to the pipe whose descriptor it is given
# L<hex> for a line read, E for the end of the input (Ctrl-D) and, at the report key,
# S<point> <hex of the line>; and first R, once it reads.
CHILD = r"""
import ctypes, os, readline, sys
lib = ctypes.CDLL(readline.__file__)
point = ctypes.c_int.in_dll(lib, "rl_point")
done = ctypes.c_int.in_dll(lib, "rl_done")
buffer = ctypes.c_char_p.in_dll(lib, "rl_line_buffer")
out = os.fdopen(int(sys.argv[1]), "w", buffering=1)
reported = []

@ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int, ctypes.c_int)
def report(count, key):
    reported.append(f"S{point.value} {(buffer.value or b'').hex()}")
    done.value = 1
    return 0

lib.rl_bind_key(0x1d, report)
# Characters typed ahead are inserted one by one, as typed: readline's batching of them keeps the key
# after them pending, and a kill after characters typed ahead then joins the kill before them.
ctypes.c_int.in_dll(lib, "_rl_optimize_typeahead").value = 0
# The terminal stays in readline's mode between lines: keys already on their way when a line ends
# would otherwise meet the kernel's line editing while Python is between two input() calls.
keep_mode = ctypes.CFUNCTYPE(None)(lambda: None)
ctypes.c_void_p.in_dll(lib, "rl_deprep_term_function").value = ctypes.cast(keep_mode, ctypes.c_void_p).value
# R once readline first reads, the terminal in its mode.
readline.set_pre_input_hook(lambda: (out.write("R\n"), readline.set_pre_input_hook(None)))
while True:
    try:
        line = input()
    except EOFError:
        out.write("E\n")
        continue
    if reported:
        out.write(reported.pop() + "\n")
        readline.clear_history()
        continue
    out.write("L" + line.encode("utf-8", "surrogateescape").hex() + "\n")
"""


class Readline:
    def __init__(self, control_keys=None, python="/usr/bin/python3"):
        """control_keys: the terminal's keys as `stty` sets them, {termios.VERASE: b"\\x08"}, which
        readline binds as it starts."""
        self.master, slave = pty.openpty()
        mode = termios.tcgetattr(slave)
        for index, key in (control_keys or {}).items():
            mode[6][index] = key
        # stty -ixon: Ctrl-S comes to readline as a key (its forward search) instead of stopping the
        # terminal's output, as readline leaves the terminal's flow control to it.
        mode[0] &= ~termios.IXON
        termios.tcsetattr(slave, termios.TCSANOW, mode)
        self.results_read, results_write = os.pipe()
        self.inputrc = tempfile.NamedTemporaryFile("w", prefix="inputrc.", suffix=".txt")
        self.inputrc.write(INPUTRC)
        self.inputrc.flush()
        env = {"PATH": "/usr/bin:/bin", "TERM": "xterm", "INPUTRC": self.inputrc.name, "LANG": "C.UTF-8",
               "HOME": "/nonexistent"}
        self.process = subprocess.Popen(
            [python, "-I", "-c", CHILD, str(results_write)],
            stdin=slave,
            stdout=slave,
            stderr=slave,
            env=env,
            pass_fds=(results_write,),
            close_fds=True,
            start_new_session=True,
        )
        os.close(slave)
        os.close(results_write)
        self.pending = b""
        # Keys typed before readline first puts the terminal in its mode would meet the kernel's line
        # editing instead: wait for readline to say it reads.
        if self._result_line() != "R":
            raise RuntimeError("readline's program did not start")

    def close(self):
        self.process.kill()
        self.process.wait()
        os.close(self.master)
        os.close(self.results_read)
        self.inputrc.close()

    def _result_line(self, timeout=20):
        while b"\n" not in self.pending:
            ready, _, _ = select.select([self.results_read, self.master], [], [], timeout)
            if not ready:
                raise TimeoutError("readline gave no answer")
            if self.master in ready:
                try:
                    os.read(self.master, 65536)  # readline's echo, not looked at
                except OSError:
                    pass
            if self.results_read in ready:
                chunk = os.read(self.results_read, 65536)
                if not chunk:
                    raise EOFError("readline's program ended")
                self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode()

    def run(self, keys):
        """The keys typed (bytes): (reads, line, cursor): reads as the replay program writes them
        (L<hex>, E), the line left (bytes) and the cursor as a byte offset into it."""
        os.write(self.master, keys + REPORT_KEY)
        reads = []
        while True:
            line = self._result_line()
            if line.startswith("S"):
                point, text = line[1:].split(" ")
                return reads, bytes.fromhex(text), int(point)
            reads.append(line)


if __name__ == "__main__":
    session = Readline()
    try:
        for argument in sys.argv[1:]:
            print(argument, session.run(argument.encode().decode("unicode_escape").encode("latin-1")))
    finally:
        session.close()
