"""The built program in a pseudo-terminal of its own, driven as a person at the keyboard would.

Standard library only, so that the tests run on a fresh machine with Debian's python3 alone.
The test keeps the terminal's slave side open as well, to read the terminal's mode while the program
runs and after it has ended, as the shell would find it.
"""

import ctypes
import errno
import fcntl
import os
import platform
import re
import resource
import select
import shlex
import signal
import struct
import sys
import termios
import time

SGR_TEXT = b"\x1b[94;107m"        # bright blue on bright white
SGR_BOX = b"\x1b[91;107m"         # bright red on bright white
SGR_DEFINITION = b"\x1b[32;107m"  # green on bright white
SGR_RESET = b"\x1b[0m"
ERASE_SCREEN = b"\x1b[2J"
CURSOR_HOME = b"\x1b[H"
CTRL_C = b"\x03"
CTRL_BACKSLASH = b"\x1c"
CTRL_D = b"\x04"
CTRL_Z = b"\x1a"
ESCAPE = b"\x1b"
FRAME_START = b"\x1b[?2026h"  # synchronized output: each frame of the intro is shown whole
FRAME_END = b"\x1b[?2026l"
# What the program asks the terminal as its first question starts to read a line through its own
# editor: whether it keeps grapheme clusters together (DECRQM 2027), and what it is (DA1).
QUESTIONS_TO_THE_TERMINAL = b"\x1b[?2027$p\x1b[c"

# qemu-user's word on standard error, here the terminal, once a signal that dumps core has ended the
# program it runs: after everything the program wrote, and whether or not a core file is written.
EMULATOR_CORE_REPORT = re.compile(rb"qemu: uncaught target signal \d+ \([^)\r\n]*\) - core dumped\r\n$")

# Each wait is bounded: a program that hangs fails the test instead of blocking the suite.
DEFAULT_TIMEOUT = 15.0

# The terminal the tests stand for, whatever the caller's own (ctest may pass no TERM at all): one
# that takes escape sequences, and a user who has not asked for no colour.
COLOUR_TERMINAL = {"TERM": "xterm-256color", "NO_COLOR": None}


PTRACE_GETREGS = 12
PTRACE_SETREGS = 13
PTRACE_DETACH = 17
PTRACE_SEIZE = 0x4206
PTRACE_INTERRUPT = 0x4207


class X86_64Registers(ctypes.Structure):
    """The registers as PTRACE_GETREGS gives them on x86-64 (struct user_regs_struct)."""
    _fields_ = [(name, ctypes.c_ulonglong) for name in
                ("r15 r14 r13 r12 rbp rbx r11 r10 r9 r8 rax rcx rdx rsi rdi orig_rax rip cs eflags rsp ss "
                 "fs_base gs_base ds es fs gs").split()]


def _ptrace(request, pid, data=None):
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.restype = ctypes.c_long
    libc.ptrace.argtypes = (ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p)
    if libc.ptrace(request, pid, None, data) < 0:
        error = ctypes.get_errno()
        raise OSError(error, f"ptrace({request:#x}): {os.strerror(error)}")


def program_command():
    """The built program as a command: CALCULATOR_PROGRAM, behind CALCULATOR_EMULATOR where that is
    set (qemu-user, for a program built for another processor)."""
    return shlex.split(os.environ.get("CALCULATOR_EMULATOR", "")) + [os.environ.get("CALCULATOR_PROGRAM", "")]


def _elf_machine(path):
    with open(path, "rb") as file:
        header = file.read(20)
    return header[18:20] if header.startswith(b"\x7fELF") else None


def runs_emulated(program):
    """The program is built for another processor than this machine's, so an emulator runs it
    (named in front of it, or by the kernel's binfmt_misc): its process is the emulator's."""
    return _elf_machine(program) != _elf_machine(sys.executable)


def program_environment(changes):
    """The caller's environment with these changes; a variable given None is left out."""
    environment = dict(os.environ)
    for name, value in changes.items():
        if value is None:
            environment.pop(name, None)
        else:
            environment[name] = value
    return environment


class TerminalSession:
    def __init__(self, program, rows=50, columns=100, as_job=False, non_blocking=False, piped_input=False,
                 piped_errors=False, environment=None, ignoring=(), control_keys=None):
        """program: the program's path, or a whole command (a list, such as wine and the program).
        as_job: the program runs as a shell's job, in a process group of its own under a session
        leader that stands for the shell. Only so can Ctrl-Z stop it: the system does not stop a
        process group that no shell could ever continue.
        non_blocking: the terminal is handed over non-blocking, as a crashed full-screen program or
        a careless parent may leave it.
        piped_input, piped_errors: standard input or error is a pipe of the test's instead of the
        terminal, as in `calculator < answers 2> log` (see feed and errors).
        environment: changes to COLOUR_TERMINAL's environment, such as {"TERM": "dumb"}; a variable
        given None is left out.
        ignoring: signals the program inherits ignored, as `nohup` leaves SIGHUP.
        control_keys: the terminal's keys as the user set them before the program starts, as
        `stty erase '^H'` does: {termios.VERASE: b"\\x08"}."""
        self.command = [program] if isinstance(program, str) else list(program)
        self.non_blocking = non_blocking
        self.ignoring = ignoring
        self.environment = program_environment({**COLOUR_TERMINAL, **(environment or {})})
        # Where the program reads its questions' lines through its own editor (console/platform/terminal_posix.cpp).
        self.edits_lines = not piped_input and self.environment.get("TERM", "") not in ("", "dumb")
        self.input_pipe = os.pipe() if piped_input else None
        self.error_pipe = os.pipe() if piped_errors else None
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        if control_keys:
            mode = termios.tcgetattr(self.slave)
            for index, key in control_keys.items():
                mode[6][index] = key
            termios.tcsetattr(self.slave, termios.TCSANOW, mode)
        self.mode_before = termios.tcgetattr(self.slave)
        self.output = bytearray()
        self.status = None
        job_report, job_pid_out = os.pipe()
        pid = os.fork()
        if pid == 0:  # the child: a session of its own with the pseudo-terminal as its controlling one
            try:
                os.setsid()
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                if as_job:
                    self._lead_job(program, job_pid_out)
                self._exec(program)
            finally:
                os._exit(127)
        os.close(job_pid_out)
        if self.input_pipe:
            os.close(self.input_pipe[0])
        if self.error_pipe:
            os.close(self.error_pipe[1])
        reported = os.read(job_report, 4)
        os.close(job_report)
        self.leader = pid  # the process to wait for
        self.pid = struct.unpack("i", reported)[0] if as_job else pid  # the program itself

    def _exec(self, program):
        for fd in (0, 1, 2):
            os.dup2(self.slave, fd)
        for pipe, fd, end in ((self.input_pipe, 0, 0), (self.error_pipe, 2, 1)):
            if pipe:
                os.dup2(pipe[end], fd)
                os.close(pipe[0])
                os.close(pipe[1])
        if self.non_blocking:
            os.set_blocking(0, False)  # one open file: standard output and error too
        if self.master is not None:
            os.close(self.master)
        os.close(self.slave)
        # Python ignores these; the program must meet them as a shell would start it.
        for number in (signal.SIGPIPE, signal.SIGXFSZ, signal.SIGINT, signal.SIGHUP, signal.SIGTTOU):
            signal.signal(number, signal.SIG_DFL)
        for number in self.ignoring:
            signal.signal(number, signal.SIG_IGN)
        # A crash must leave no core file in the tests' folder.
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        os.execve(self.command[0], self.command, self.environment)

    def _lead_job(self, program, job_pid_out):
        """In the session leader: starts the program in the foreground as a shell does, then ends as
        the program ends, with its status, or by the signal that ended it."""
        signal.signal(signal.SIGHUP, signal.SIG_IGN)  # a hang-up is the program's to meet
        os.close(self.master)  # so that closing it in the test hangs the terminal up
        self.master = None
        job = os.fork()
        if job == 0:
            os.setpgid(0, 0)
            signal.signal(signal.SIGTTOU, signal.SIG_IGN)
            os.tcsetpgrp(self.slave, os.getpid())
            self._exec(program)
        os.write(job_pid_out, struct.pack("i", job))
        _, status = os.waitpid(job, 0)
        if os.WIFSIGNALED(status):
            signal.signal(os.WTERMSIG(status), signal.SIG_DFL)
            os.kill(os.getpid(), os.WTERMSIG(status))
        os._exit(os.WEXITSTATUS(status))

    # --- talking to the program -----------------------------------------------------------

    def type(self, text):
        os.write(self.master, text.encode() if isinstance(text, str) else text)

    def paste(self, text, timeout=DEFAULT_TIMEOUT):
        """Types text of any length at once, as a paste does, reading the terminal meanwhile: the
        program may be waiting to write its echo before it reads on."""
        left = memoryview(text.encode() if isinstance(text, str) else text)
        deadline = time.monotonic() + timeout
        while left:
            if time.monotonic() > deadline:
                raise AssertionError(f"the program did not take the paste; output ends with {self.tail()!r}")
            _, writable, _ = select.select([], [self.master], [], 0.01)
            if writable:
                os.set_blocking(self.master, False)
                try:
                    left = left[os.write(self.master, left[:4096]):]
                except BlockingIOError:
                    pass
                finally:
                    os.set_blocking(self.master, True)
            self._read_available(0)

    def feed(self, data, timeout=DEFAULT_TIMEOUT):
        """Writes the data to the piped standard input and ends it there, as the end of a file does;
        a program that ends first leaves the rest unread. Meanwhile reads the terminal, which the
        program may be waiting to write to."""
        pipe = self.input_pipe[1]
        os.set_blocking(pipe, False)
        left = memoryview(data)
        deadline = time.monotonic() + timeout
        try:
            while left:
                if time.monotonic() > deadline:
                    raise AssertionError(f"the program did not read its input; output ends with {self.tail()!r}")
                _, writable, _ = select.select([], [pipe], [], 0.01)
                if writable:
                    left = left[os.write(pipe, left):]
                else:
                    self._read_available(0)
        except BrokenPipeError:
            pass
        os.close(pipe)
        self.input_pipe = None

    def errors(self):
        """Everything the program wrote to its piped standard error; call once it has ended."""
        pieces = []
        while piece := os.read(self.error_pipe[0], 65536):
            pieces.append(piece)
        return b"".join(pieces)

    def type_apart(self, pieces, pause):
        """Types the pieces with a pause between them, as the bytes of one key arrive over a slow link:
        each one `pause` seconds after the program has read the ones before. So the program reads
        every piece apart, and a busy machine never stretches a pause shorter than the program's wait
        for a key's rest past that wait (the time it took the program to come to its read is not
        part of the pause)."""
        for index, piece in enumerate(pieces):
            if index > 0:
                self._read_until(lambda: self.unread() == 0, "the program never read what was typed",
                                 DEFAULT_TIMEOUT, 0.002)
                time.sleep(pause)
            self.type(piece)

    def unread(self):
        """How many of the bytes typed the program has yet to read."""
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0" * 4))[0]

    def resize(self, rows, columns):
        """Sets the window's size, as a user dragging its corner does; the program gets SIGWINCH."""
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def break_stack(self):
        """Points the waiting program's stack pointer at memory that is not there, as a stack overflow
        leaves it: its first use of the stack once its wait is over faults, and the system finds no
        room on that stack for a signal handler. Through ptrace, which a parent may use on its child;
        raises OSError where the system refuses, on a processor other than x86-64, and under an
        emulator, whose own registers are all that ptrace reaches: the program's are its data."""
        if platform.machine() != "x86_64":
            raise OSError(errno.ENOSYS, f"the stack pointer's place on {platform.machine()}")
        if runs_emulated(self.command[-1]):
            raise OSError(errno.ENOSYS, "ptrace reaches the emulator's registers, not the emulated program's")
        _ptrace(PTRACE_SEIZE, self.pid)
        try:
            _ptrace(PTRACE_INTERRUPT, self.pid)
            os.waitpid(self.pid, 0)  # stopped where it waits; the wait goes on after the detach
            registers = X86_64Registers()
            _ptrace(PTRACE_GETREGS, self.pid, ctypes.byref(registers))
            registers.rsp = 0x1000  # the second page of the address space, which nothing may map
            _ptrace(PTRACE_SETREGS, self.pid, ctypes.byref(registers))
        finally:
            _ptrace(PTRACE_DETACH, self.pid)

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

    def _read_until(self, condition, failure, timeout, pause):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError(f"{failure}; output ends with {self.tail()!r}")
            self._read_available(pause)

    def wait_for_the_editor(self, start=0, timeout=DEFAULT_TIMEOUT):
        """At the first question, waits until the program's editor has the keyboard, which it shows by
        asking the terminal its questions: keys typed before may still be echoed by the terminal's
        own line, and then shown again by the editor. Keys typed after stay unechoed until a
        question shows them. Nothing to wait for where the program edits no lines."""
        if self.edits_lines:
            self.expect(QUESTIONS_TO_THE_TERMINAL, timeout=timeout, start=start)

    def wait_for_input_wait(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the program sleeps, as it does once it waits for its input. Call it once a
        question is out: the program's next sleep is then its wait for the answer, on the terminal
        in whatever mode it reads the answer."""
        self._read_until(self.sleeping, "the program never waited for its input", timeout, 0.005)

    def wait_for_key_mode(self, timeout=DEFAULT_TIMEOUT):
        """The key wait has switched the terminal to single keys, and waits: a key sent now is the key
        press, and a signal key is one pressed at the key wait, whose echo is off. Call it once the key
        wait's prompt is out; the program's next sleep is then the key wait's."""
        self._read_until(lambda: self.in_key_mode() and self.sleeping(), "the key wait never waited", timeout, 0.005)

    def left_for_the_shell(self):
        """What the ended program left unread in the terminal: the shell after it would take it as the
        start of its next command line. Ends that line with Enter and gives it without the line end."""
        self.type(b"\r")
        # Keys typed before the terminal's own line was back are read before the rest of the line.
        line = b""
        while not line.endswith(b"\n"):
            ready, _, _ = select.select([self.slave], [], [], DEFAULT_TIMEOUT)
            if not ready:
                raise AssertionError(f"the terminal gave the shell {line!r}, not a line")
            line += os.read(self.slave, 65536)
        return line[:-1]

    def state(self):
        """The program's state as the kernel gives it: S asleep, R running, T stopped, Z ended, and X
        once its end has been taken."""
        try:
            with open(f"/proc/{self.pid}/stat") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0]
        except FileNotFoundError:
            return "X"

    def wait_for_input_read(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the program has read everything typed, and sleeps."""
        self._read_until(lambda: self.unread() == 0 and self.state() in "SZ", "the program never read what was typed",
                         timeout, 0.005)

    def sleeping(self):
        """Whether the program sleeps, as it does when it waits for its input."""
        return self.state() == "S"

    def running(self):
        """Whether the program has not ended yet."""
        return self.status is None and os.waitpid(self.leader, os.WNOHANG) == (0, 0)

    def stopped(self):
        return self.state() == "T"

    def wait_for_stop(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the program has stopped itself (Ctrl-Z), as the shell does before its prompt."""
        self._read_until(self.stopped, f"the program did not stop within {timeout} s", timeout, 0.02)
        while self._read_available(0.05):  # what it wrote before stopping
            pass

    def resume(self):
        """Continues the stopped program, as `fg` does."""
        os.kill(self.pid, signal.SIGCONT)

    def wait_for_exit(self, timeout=DEFAULT_TIMEOUT):
        """The shell's view of the exit status: the code, or 128 + the signal that ended the program."""
        deadline = time.monotonic() + timeout
        while self.status is None:
            pid, status = os.waitpid(self.leader, os.WNOHANG)
            if pid == self.leader:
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

    def without_emulator_report(self):
        """The output without what an emulator running the program adds to it once it has ended."""
        return EMULATOR_CORE_REPORT.sub(b"", bytes(self.output))

    def tail(self, length=300):
        return bytes(self.output[-length:])

    def close(self):
        if self.status is None:
            for pid in {self.pid, self.leader}:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            try:
                os.waitpid(self.leader, 0)
            except ChildProcessError:
                pass
        if self.master is not None:
            os.close(self.master)
        os.close(self.slave)
        if self.input_pipe:
            os.close(self.input_pipe[1])
        if self.error_pipe:
            os.close(self.error_pipe[0])

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
