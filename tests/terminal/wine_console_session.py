"""The Windows program under wine in a pseudo-terminal, read as a person sees it.

When its standard handles are a terminal, wine runs the program's console itself and draws that
console on the terminal with escape sequences: cursor moves, erases and colours. Those bytes are
not the program's (the program makes console calls and writes plain text), so the tests do not
compare them: they feed them to a terminal emulator, python3-pyte, and read the resulting screen,
characters and colours, as a person would.

What wine does there, as observed with wine 8 (Debian 12), and what the tests rely on:
- The console is the terminal's size at start (TIOCSWINSZ): its screen buffer and its window are
  both rows x columns, so nothing is kept above the window. Wine does not follow a later resize.
- At start wine empties the terminal and draws the console from the top row; every update is a
  burst that hides the cursor, draws the changed cells, and shows the cursor again ("ESC [?25h").
- Colours are the console's attributes as SGR: foreground 30-37 or, with the intensity bit, 90-97;
  background 40-47 or 100-107; the attribute 7 (grey on black, the console's default) is drawn as
  a reset ("ESC [m"). When wine's console ends, it resets the terminal's colours itself, so the
  colours the program leaves are seen only by a program that shares its console and comes after
  it, as the command prompt does on Windows (command_prompt_windows.cpp).
- Keys come through wine's own reading of the terminal in raw mode, set when the console first
  reads input; the terminal's mode is put back when wine's console ends. Ctrl-C reaches the program
  as the console's Ctrl-C event. Ctrl-D is an ordinary character. Ctrl-Z never reaches the program:
  wine leaves the terminal's signal keys on, so the terminal takes Ctrl-Z as its suspend key. Under
  a shell it stops wine itself, and after `fg` the terminal is in the shell's line mode, which wine
  does not undo: the terminal echoes each key and turns Enter into a line feed, which wine's console
  takes for no Enter, so the program never gets another answer. Here, where no shell could continue
  wine, the terminal drops the key (and what was typed before it and not yet read). The Windows
  console's end of input, Ctrl-Z and Enter, therefore cannot be typed under wine in a terminal; the
  console layer's tests put it into the console's input themselves (WindowsConsoleOnScreen).
- Text crosses the console as UTF-16 and is drawn as UTF-8. A character beyond U+FFFF (an emoji) is
  drawn as two replacement marks, one for each half of its surrogate pair, even where the program
  hands the console the right pair; such characters are checked in the console's cells instead.
- Wine's console looks up each typed key in the desktop's keyboard tables; with no desktop process
  running, it starts one from the terminal's session, which sometimes hangs, and then no typed key
  ever arrives. The tests keep a desktop of their own running (WineDesktop). On a new desktop the
  first key's look-up takes seconds (about 8 s here); the keys after it arrive at once.
"""

import collections
import os
import signal
import subprocess
import termios
import time

import pyte
from pyte import graphics

from terminal_session import DEFAULT_TIMEOUT, TerminalSession

WINE64 = os.environ.get("CALCULATOR_WINE64", "/usr/lib/wine/wine64")

# Wine's first start in a new prefix sets the prefix up, which can take a minute.
FIRST_START_TIMEOUT = 120.0

CURSOR_SHOWN = b"\x1b[?25h"  # the end of each of wine's console updates

# The colours as the tests name them: pyte's names, "bright" in front where the intensity bit is set.
BRIGHT_FOREGROUNDS = {code: "bright" + name for code, name in graphics.FG_AIXTERM.items()}
BRIGHT_BACKGROUNDS = {code: "bright" + name for code, name in graphics.BG_AIXTERM.items()}
TEXT_COLOURS = ("brightblue", "brightwhite")
BOX_COLOURS = ("brightred", "brightwhite")
DEFINITION_COLOURS = ("green", "brightwhite")
TERMINAL_OWN_COLOURS = ("default", "default")


# The screen's lines after one of wine's updates, and the lines scrolled off its top until then.
ScreenUpdate = collections.namedtuple("ScreenUpdate", "lines scrolled_lines")


class ConsoleScreen(pyte.Screen):
    """pyte's screen, keeping the intensity of a colour apart from bold (pyte folds 94 into blue and
    bold), and counting the lines that scroll off its top."""

    def __init__(self, columns, rows):
        super().__init__(columns, rows)
        self.scrolled_lines = 0

    def select_graphic_rendition(self, *attributes):
        for attribute in attributes:
            if attribute in BRIGHT_FOREGROUNDS:
                self.cursor.attrs = self.cursor.attrs._replace(fg=BRIGHT_FOREGROUNDS[attribute])
            elif attribute in BRIGHT_BACKGROUNDS:
                self.cursor.attrs = self.cursor.attrs._replace(bg=BRIGHT_BACKGROUNDS[attribute])
            else:
                super().select_graphic_rendition(attribute)

    def index(self):
        if self.cursor.y == (self.margins.bottom if self.margins else self.lines - 1):
            self.scrolled_lines += 1
        super().index()

    def colours(self, row, column):
        cell = self.buffer[row][column]
        return cell.fg, cell.bg

    def shows(self, text):
        """Whether the text stands on the screen, also where it runs on into the next row."""
        return text in "".join(self.display)

    def colours_of_text(self, text):
        """The set of (foreground, background) pairs of the cells showing the text (its first place)."""
        start = "".join(self.display).find(text)
        if start < 0:
            raise AssertionError(f"{text!r} is not on the screen:\n" + "\n".join(self.display))
        return {self.colours(*divmod(cell, self.columns)) for cell in range(start, start + len(text))}

    def text_before_cursor(self):
        """The cursor's row up to the cursor, after the row above: a text that ends in the last column
        leaves the console's cursor at the start of the next row."""
        above = self.display[self.cursor.y - 1] if self.cursor.y > 0 else ""
        return above + self.display[self.cursor.y][:self.cursor.x]


class WineConsoleSession(TerminalSession):
    """The Windows program (or a command line of Windows programs) under wine in a pseudo-terminal of
    its own, with the screen a person would see."""

    def __init__(self, command, rows=40, columns=100, environment=None, piped_input=False):
        super().__init__([WINE64] + list(command), rows, columns, environment=environment, piped_input=piped_input)
        self.screen = ConsoleScreen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.fed = 0
        self.updates = []  # the screen after each of wine's updates, in order

    def type(self, text):
        # Wine puts the terminal in raw mode when its console first reads input; a key typed before
        # that would be echoed and edited by the terminal itself.
        self.wait_until(lambda screen: not self.mode()[3] & termios.ECHO, "wine's console reading keys")
        super().type(text)

    def _read_available(self, timeout):
        got = super()._read_available(timeout)
        # Fed one console update at a time, so that every state the screen passed through is seen.
        while True:
            end = self.output.find(CURSOR_SHOWN, self.fed)
            if end < 0:
                break
            end += len(CURSOR_SHOWN)
            self.stream.feed(bytes(self.output[self.fed:end]))
            self.fed = end
            self.updates.append(ScreenUpdate(tuple(self.screen.display), self.screen.scrolled_lines))
        return got

    def wait_until(self, condition, description, timeout=DEFAULT_TIMEOUT):
        """Reads until condition(screen) holds; a time-out fails the test and shows the screen."""
        deadline = time.monotonic() + timeout
        while not condition(self.screen):
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"no {description} within {timeout} s; the screen:\n" + self.picture())
            self._read_available(min(remaining, 0.1))

    def wait_for_question(self, question, timeout=DEFAULT_TIMEOUT):
        """Waits until the question stands just before the cursor: the program waits for its answer."""
        self.wait_until(lambda screen: screen.text_before_cursor().endswith(question),
                        f"question {question!r} at the cursor", timeout)

    def wait_for_text(self, text, timeout=DEFAULT_TIMEOUT):
        self.wait_until(lambda screen: screen.shows(text), f"{text!r} on the screen", timeout)

    def picture(self):
        return "\n".join(f"{row:2} |{line}|" for row, line in enumerate(self.screen.display))

    def close(self):
        # The program, wine's console and any program it started share the session's process group.
        if self.status is None:
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        super().close()


class WineDesktop:
    """A wine desktop process for the time of the tests, started away from any terminal, so that
    wine's console finds one when it looks up a typed key (see above). Ending it ends the desktop."""

    def __init__(self):
        self.process = subprocess.Popen([WINE64, "explorer.exe", "/desktop"], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=DEFAULT_TIMEOUT)
