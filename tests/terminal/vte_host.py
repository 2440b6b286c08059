"""A VTE terminal (Vte.Terminal, the library of GNOME Terminal and its kin) in a Gtk window, with a
command running in it, driven over standard input and output by vte_session.py: GLib's main loop
needs a process of its own. One JSON object a line each way.

Started as: vte_host.py ROWS COLUMNS COMMAND, the command's words as a JSON list (Gtk takes the
options it knows out of the arguments); the command's environment is this process's.
The first line out is {"pid": the command's process, "tty": its terminal}. Then each line in is a
request, answered by one line out:
  {"do": "type", "hex": bytes}: the bytes go to the command as the keyboard's would (feed_child)
  {"do": "resize", "rows": r, "columns": c}: the terminal takes that size, as its window's corner
      dragged does (the command gets SIGWINCH)
  {"do": "screen"}: {"rows": [...], "cursor": [row, column], "backgrounds": [[...], ...],
      "pending": bytes written that the terminal is yet to draw, "status": the command's wait status
      once it has ended, else null}
"""

import fcntl
import json
import os
import struct
import sys
import termios
import unicodedata
import warnings

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
gi.require_version("Vte", "2.91")
from gi.repository import GLib, Gdk, Gtk, Vte  # noqa: E402

# The window's own background, a colour no palette entry has: a cell in it has the default background.
DEFAULT_BACKGROUND = Gdk.RGBA(red=1 / 255, green=2 / 255, blue=3 / 255, alpha=1)
DEFAULT_BACKGROUND_HEX = "010203"
TIOCGPTN = 0x80045430  # the number of a pseudo-terminal's other side, /dev/pts/N


def colour_hex(colour):
    return "".join(f"{value >> 8:02x}" for value in (colour.red, colour.green, colour.blue))


class Host:
    def __init__(self, rows, columns, command):
        self.terminal = Vte.Terminal()
        self.terminal.set_color_background(DEFAULT_BACKGROUND)
        self.window = Gtk.Window()
        self.window.add(self.terminal)
        self.window.show_all()
        self.set_size(rows, columns)
        self.status = None
        self.terminal.connect("child-exited", self._child_exited)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            _, self.pid = self.terminal.spawn_sync(Vte.PtyFlags.DEFAULT, None, command, None,
                                                   GLib.SpawnFlags.SEARCH_PATH, None, None, None)
        self.master = self.terminal.get_pty().get_fd()
        self.tty = "/dev/pts/%d" % struct.unpack("I", fcntl.ioctl(self.master, TIOCGPTN, b"\0" * 4))[0]
        self.reply({"pid": self.pid, "tty": self.tty})
        GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                          GLib.IOCondition.IN | GLib.IOCondition.HUP, self._request)

    def _child_exited(self, _terminal, status):
        self.status = status

    def reply(self, answer):
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()

    def _request(self, _channel, _condition):
        line = sys.stdin.readline()
        if not line:
            Gtk.main_quit()
            return False
        request = json.loads(line)
        action = request["do"]
        if action == "type":
            self.terminal.feed_child_binary(bytes.fromhex(request["hex"]))
            self.reply({})
        elif action == "resize":
            self.set_size(request["rows"], request["columns"])
            self.reply({})
        elif action == "screen":
            self.reply(self.screen())
        return True

    def set_size(self, rows, columns):
        """Gives the terminal that size and the window the size it then asks for: the window keeps
        its own size otherwise, and the terminal takes its size from the window's."""
        self.terminal.set_size(columns, rows)
        _, natural = self.terminal.get_preferred_size()
        self.window.resize(natural.width, natural.height)
        while (self.terminal.get_row_count(), self.terminal.get_column_count()) != (rows, columns) \
                or self.window.get_size() != (natural.width, natural.height):
            Gtk.main_iteration()

    def pending(self):
        try:
            return struct.unpack("i", fcntl.ioctl(self.master, termios.FIONREAD, b"\0" * 4))[0]
        except OSError:
            return 0

    def screen(self):
        terminal = self.terminal
        rows, columns = terminal.get_row_count(), terminal.get_column_count()
        top = int(terminal.get_vadjustment().get_value())
        text, attributes = terminal.get_text_range(top, 0, top + rows - 1, columns - 1, None, None)
        shown = [""] * rows
        # The cell each character starts in, and the background of the row's cells from that cell on
        # (a row's blank cells after its last character are not in the text; the end of the row's
        # attributes are the last cell's).
        starts = [[] for _ in range(rows)]
        # One attribute each byte of the text in UTF-8. Blank cells between characters come as
        # spaces, so the characters of a row in order are the row; a character of no width that
        # combines with the one before comes after it, in its cell.
        offset = 0
        for character in text:
            attribute = attributes[offset]
            offset += len(character.encode())
            row = attribute.row - top
            if not 0 <= row < rows:
                continue
            column = attribute.column
            if character == "\n":
                # The row's blank cells start past its last character, which is wide where East Asian
                # text's rules say so (VTE's attributes do not give a character's width).
                last = shown[row][-1:]
                column = starts[row][-1][0] + (2 if unicodedata.east_asian_width(last) in "WF" else 1) \
                    if last else 0
            else:
                shown[row] += character
            starts[row].append((min(column, columns), colour_hex(attribute.back)))
        backgrounds = []
        for row in starts:
            cells = [DEFAULT_BACKGROUND_HEX] * columns
            for (column, colour), (next_column, _) in zip(row, row[1:] + [(columns, None)]):
                cells[column:max(next_column, column + 1)] = [colour] * (max(next_column, column + 1) - column)
            backgrounds.append(cells[:columns])
        cursor_column, cursor_row = terminal.get_cursor_position()
        return {"rows": [row.rstrip() for row in shown],
                "cursor": [cursor_row - top, cursor_column],
                "backgrounds": [["default" if cell == DEFAULT_BACKGROUND_HEX else cell for cell in row]
                                for row in backgrounds],
                "pending": self.pending(), "status": self.status}


def main():
    rows, columns = int(sys.argv[1]), int(sys.argv[2])
    command = json.loads(sys.argv[3])
    Host(rows, columns, command)
    Gtk.main()


if __name__ == "__main__":
    main()
