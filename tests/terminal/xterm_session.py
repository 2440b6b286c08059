"""A command in a real xterm (Debian's xterm 379), on an X server of its own (Xvfb), as a person at
xterm sees it. xterm keeps its rows on a resize, and answers the program's questions to the terminal
itself: what it is (DA1) as a VT420, in 46 bytes, ESC [ ? 64;1;2;6;9;15;16;17;18;21;22;28 c; mode
2027 as a mode it does not know (ESC [ ? 2027 ; 0 $ y); where its cursor is.

The xterm is a user's as it comes, but for what reading it back needs, none of which changes what it
sends or how it draws text:
- keys are pressed on the X server's keyboard (XTEST, through xdotool) with the window focused, so
  xterm takes them as a person's and needs no allowSendEvents; each character of text is a key
  press, which xterm sends in UTF-8 (its locale is C.UTF-8, as a user's UTF-8 desktop has it). A
  character the keyboard lacks gets a key of its own that keeps it for the session, as a user's
  keyboard layout would: xdotool's own way, a spare key bound for one press and unbound after it,
  loses characters when xterm reads the keyboard's layout only after the key has changed again;
- a key no keyboard has (F35) is bound to xterm's own print() action, which writes the screen's
  rows through its printer command into a file, with every cell's colours (printAttributes: 2);
- the cursor's colour is one no palette has, so that the cursor is found on a picture of the window
  (xwd): the cell that holds that colour. xterm draws it a filled block while its window has the
  focus, and does not blink it.
xterm's print leaves out the ZWJs between the emoji of a family (LOST_IN_READING), and its keyboard
cannot send a character's bytes apart (type_apart's pieces are whole characters).

Needs xterm, xdotool, xvfb, xmodmap (x11-xserver-utils) and xwd (x11-apps); `available()` says
whether this machine has them.
"""

import itertools
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time

from terminal_session import DEFAULT_TIMEOUT, program_environment
from x_display import VirtualDisplay, WindowedSession, end_with_parent, stop

TOOLS = ("xterm", "xdotool", "xmodmap", "Xvfb", "xwd")
CURSOR_COLOUR = (1, 2, 3)
PRINT_KEY = "F35"
INTERNAL_BORDER = 2  # xterm's own, around the cells

# xterm's names for the keys whose bytes a test types (in xterm's normal cursor mode, as the program
# leaves it), longest first; any other control byte is its Ctrl key, ESC and a character is Alt with
# it, and everything else is typed as text.
KEY_BYTES = sorted([
    (b"\x1b[A", "Up"), (b"\x1b[B", "Down"), (b"\x1b[C", "Right"), (b"\x1b[D", "Left"),
    (b"\x1b[H", "Home"), (b"\x1b[F", "End"), (b"\x1bOH", "Home"), (b"\x1bOF", "End"),
    (b"\x1b[3~", "Delete"), (b"\x1b[2~", "Insert"), (b"\x1b[5~", "Prior"), (b"\x1b[6~", "Next"),
    (b"\x1b[1;5C", "ctrl+Right"), (b"\x1b[1;5D", "ctrl+Left"),
    (b"\r", "Return"), (b"\x7f", "BackSpace"), (b"\t", "Tab"), (b"\x1b", "Escape"),
], key=lambda pair: -len(pair[0]))
SGR = re.compile(r"\x1b\[([0-9;]*)m")
LINE_ATTRIBUTES = re.compile(r"\x1b#[0-9]")
# The colours of SGR's background codes as xterm's palette has them: 40-47 and 100-107.
PALETTE = ["000000", "cd0000", "00cd00", "cdcd00", "0000ee", "cd00cd", "00cdcd", "e5e5e5",
           "7f7f7f", "ff0000", "00ff00", "ffff00", "5c5cff", "ff00ff", "00ffff", "ffffff"]


def available():
    return all(shutil.which(tool) for tool in TOOLS)


def key_presses(data):
    """The bytes as xterm's keys: ("key", names) for a key, ("text", text) for text to type."""
    presses = []
    try:
        text = data.decode()
    except UnicodeDecodeError as error:
        raise AssertionError(f"no key of xterm's sends {data!r}: a keyboard sends a character's bytes "
                             "together") from error
    while text:
        for sequence, name in KEY_BYTES:
            if text.startswith(sequence.decode()):
                presses.append(("key", name))
                text = text[len(sequence):]
                break
        else:
            character = text[0]
            if character == "\x1b" and len(text) > 1:
                presses.append(("key", "alt+" + text[1]))
                text = text[2:]
                continue
            if ord(character) < 0x20:
                presses.append(("key", "ctrl+" + chr(ord(character) + 0x60)))
            elif presses and presses[-1][0] == "text":
                presses[-1] = ("text", presses[-1][1] + character)
            else:
                presses.append(("text", character))
            text = text[1:]
    return presses


def backgrounds_of(printed_row, columns):
    """The background colour of each cell of a row that xterm printed with its attributes."""
    cells = []
    background = "default"
    for piece in re.split(r"(\x1b\[[0-9;]*m)", printed_row):
        match = SGR.fullmatch(piece)
        if match:
            for code in [int(code) for code in match.group(1).split(";") if code] or [0]:
                if code in (0, 49):
                    background = "default"
                elif 40 <= code <= 47:
                    background = PALETTE[code - 40]
                elif 100 <= code <= 107:
                    background = PALETTE[code - 100 + 8]
        else:
            cells += [background] * len(piece)
    return (cells + [background] * columns)[:columns]


def find_in_xwd(data, colour):
    """The first pixel of that colour, (x, y), in a picture in X's window dump format (None if none is),
    and the picture's (width, height)."""
    (header_size, _, _, _, width, height, _, byte_order, _, _, _, bits_per_pixel, bytes_per_line, _,
     red_mask, green_mask, blue_mask, _, _, colours) = struct.unpack(">20I", data[:80])
    start = header_size + colours * 12
    size = bits_per_pixel // 8
    value = sum(part << ((mask & -mask).bit_length() - 1)
                for part, mask in zip(colour, (red_mask, green_mask, blue_mask)))
    pattern = value.to_bytes(size, "little" if byte_order == 0 else "big")
    found = data.find(pattern, start)
    while found >= 0:
        y, rest = divmod(found - start, bytes_per_line)
        if rest % size == 0 and rest // size < width:
            return (rest // size, y), (width, height)
        found = data.find(pattern, found + 1)
    return None, (width, height)


class XtermSession(WindowedSession):
    # What the screen, read back, leaves out: xterm prints a family of emoji without its ZWJs.
    LOST_IN_READING = "\u200d"

    def __init__(self, command, rows=24, columns=80, environment=None):
        """command: the words of the command to run; environment: changes to the caller's, a variable
        given None left out. The command's TERM is xterm's own (xterm)."""
        self.xterm = None
        self.display = VirtualDisplay()
        self.folder = tempfile.mkdtemp(prefix="calculator-xterm-")
        self.printed = os.path.join(self.folder, "screen")
        self._size = (rows, columns)
        try:
            self.environment = program_environment({"LC_CTYPE": "C.UTF-8", **self.display.environment(),
                                                    **(environment or {})})
            layout = subprocess.run(["xmodmap", "-pke"], capture_output=True, text=True, check=True,
                                    env=self.environment, timeout=DEFAULT_TIMEOUT).stdout
            # The keys that type nothing a test needs: none at all, or a media key's.
            self.spare_keys = [int(keycode) for keycode, names in re.findall(r"^keycode +(\d+) =(.*)$", layout, re.M)
                               if all(name.startswith("XF86") for name in names.split())]
            self.keys = {}  # character: the key bound to it
            self._bind(PRINT_KEY)
            resources = {
                "printerCommand": f"cat > {self.printed}.part && mv {self.printed}.part {self.printed}",
                "printAttributes": "2",
                "cursorColor": "#%02x%02x%02x" % CURSOR_COLOUR,
                "VT100.translations": f"#override <Key>{PRINT_KEY}: print()",
            }
            options = [word for name, value in resources.items() for word in ("-xrm", f"XTerm*{name}: {value}")]
            self.xterm = subprocess.Popen(["xterm", "-geometry", f"{columns}x{rows}", *options, "-e", *command],
                                          env=self.environment, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                          preexec_fn=end_with_parent)
            self.window = self.tool("search", "--sync", "--pid", str(self.xterm.pid)).split()[0]
            self.tool("windowfocus", "--sync", self.window)
            self.wait_for(self._found_program, "xterm never started the command")
        except BaseException:
            self.close()
            raise

    def _found_program(self):
        try:
            with open(f"/proc/{self.xterm.pid}/task/{self.xterm.pid}/children") as children:
                pid = int(children.read().split()[0])
            if os.readlink(f"/proc/{pid}/exe") == os.readlink(f"/proc/{self.xterm.pid}/exe"):
                return False  # not the command yet
            self.tty = os.readlink(f"/proc/{pid}/fd/0")
        except (IndexError, OSError):
            return False
        self.pid = pid
        return True

    def _bind(self, keysym):
        """Binds a spare key to the keysym, for the rest of the session; gives its keycode."""
        if not self.spare_keys:
            raise AssertionError("no spare key left on xterm's keyboard for " + keysym)
        keycode = self.spare_keys.pop(0)
        subprocess.run(["xmodmap", "-e", f"keycode {keycode} = {keysym}"], check=True, env=self.environment,
                       timeout=DEFAULT_TIMEOUT)
        return keycode

    def _press_character(self, character):
        keysym = f"U{ord(character):04X}"
        if character not in self.keys:
            self.keys[character] = self._bind(keysym)
        self.tool("key", keysym)

    def tool(self, *arguments):
        result = subprocess.run(["xdotool", *arguments], capture_output=True, text=True, timeout=DEFAULT_TIMEOUT,
                                env=self.environment)
        if result.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(arguments)}: {result.stderr.strip()}")
        return result.stdout

    def type(self, keys):
        """Presses the keys whose bytes these are, or types them as text, on the keyboard."""
        data = keys.encode() if isinstance(keys, str) else keys
        presses = key_presses(data)
        self.sending(data)  # the keys send the same bytes
        for kind, what in presses:
            if kind == "key":
                self.tool("key", "--clearmodifiers", what)
            else:
                for ascii, run in itertools.groupby(what, str.isascii):
                    if ascii:
                        self.tool("type", "".join(run))
                    else:
                        for character in run:
                            self._press_character(character)

    def resize(self, rows, columns):
        """Sets the window's size in cells, as dragging its corner does; waits until the program's
        terminal has it."""
        self.tool("windowsize", "--usehints", self.window, str(columns), str(rows))
        self._size = (rows, columns)
        self.wait_for(lambda: self._tty_size() == (rows, columns), "the terminal never took its new size")

    def _tty_size(self):
        result = subprocess.run(["stty", "-F", self.tty, "size"], capture_output=True, text=True)
        return tuple(int(word) for word in result.stdout.split()) if result.returncode == 0 else None

    def size(self):
        return self._size

    def pending(self):
        """What xterm has yet to draw is not known outside it: the quiet window stands for it."""
        return 0

    def _printed_rows(self):
        if os.path.exists(self.printed):
            os.remove(self.printed)
        self.tool("key", PRINT_KEY)
        deadline = time.monotonic() + DEFAULT_TIMEOUT
        while not os.path.exists(self.printed):
            if time.monotonic() > deadline:
                raise AssertionError("xterm never printed its screen")
            time.sleep(0.005)
        with open(self.printed, encoding="utf-8", errors="replace") as file:
            text = file.read()
        # A wide character's second cell prints as U+FFFF; each row ends the line with CR LF.
        rows = [LINE_ATTRIBUTES.sub("", row.rstrip("\r")) for row in text.replace("\uffff", "").split("\n")]
        return rows[:self._size[0]]

    def rows(self):
        """The window's rows as they show, without the spaces at their ends."""
        return [SGR.sub("", row).rstrip() for row in self._printed_rows()]

    def backgrounds(self):
        """Each row's cells' background colours: "default", or the colour as six hex digits."""
        return [backgrounds_of(row, self._size[1]) for row in self._printed_rows()]

    def cursor(self):
        """The cursor's cell: (row, column), counted from 0; found on a picture of the window."""
        picture = subprocess.run(["xwd", "-silent", "-id", self.window], capture_output=True,
                                 env=self.environment, timeout=DEFAULT_TIMEOUT)
        if picture.returncode != 0:
            raise AssertionError("xwd: " + picture.stderr.decode(errors="replace"))
        found, (width, height) = find_in_xwd(picture.stdout, CURSOR_COLOUR)
        if found is None:
            raise AssertionError("no cursor in xterm's window")
        rows, columns = self._size
        x, y = found
        # The cells fill the window inside xterm's border; the cursor's block starts at its cell's
        # corner.
        return ((y - INTERNAL_BORDER) // ((height - 2 * INTERNAL_BORDER) // rows),
                (x - INTERNAL_BORDER) // ((width - 2 * INTERNAL_BORDER) // columns))

    def close(self):
        if self.xterm is not None:
            stop(self.xterm)
            self.xterm = None
        self.display.close()
        shutil.rmtree(self.folder, ignore_errors=True)
