"""A small model of a terminal's screen, enough for what the program writes: text, CR, LF, and the
CSI sequences CUP (H), ED (J), EL (K), SGR (m) and private modes (?...h/l), the cursor saved and
restored (DECSC, DECRC: ESC 7, ESC 8), and the questions to the terminal, which change nothing on
the screen: DECRQM (?...$p), DA1 (c) and DSR (6n). Anything else
fails the test, so a new escape sequence gets a rule here before it is trusted.

It counts the lines that leave the screen for the scrollback: a line feed on the bottom row, and,
as tmux and VTE do, a whole-screen clear (ED 2, or ED 0 from the top-left), which pushes every row
up to the last one written into the history. Text reaching the last column waits there for the next
character before it wraps, as in xterm.
"""

import re

CSI = re.compile(rb"\x1b\[(\??)([0-9;]*)(\$?[A-Za-z])")
QUESTIONS = {("?", "$p"), ("", "c"), ("", "n")}


class ScreenModel:
    def __init__(self, rows, columns):
        self.rows = rows
        self.columns = columns
        self.grid = [[" "] * columns for _ in range(rows)]
        self.row = 0
        self.column = 0
        self.pending_wrap = False
        self.saved = (0, 0, False)
        self.history = 0

    def resize(self, rows, columns):
        """As xterm does: rows added or taken at the bottom, columns at the right."""
        self.grid = [(line + [" "] * columns)[:columns] for line in self.grid[:rows]]
        self.grid += [[" "] * columns for _ in range(rows - len(self.grid))]
        self.rows, self.columns = rows, columns
        self.row = min(self.row, rows - 1)
        self.column = min(self.column, columns - 1)
        self.pending_wrap = False

    def lines(self):
        return ["".join(line).rstrip() for line in self.grid]

    def feed(self, data, on_sequence=None):
        """Applies the bytes; on_sequence(sequence) is called after each escape sequence."""
        position = 0
        while position < len(data):
            byte = data[position]
            if byte == 0x1B and data[position + 1:position + 2] in (b"7", b"8"):
                if data[position + 1] == ord("7"):
                    self.saved = (self.row, self.column, self.pending_wrap)
                else:
                    self.row, self.column, self.pending_wrap = self.saved
                position += 2
                continue
            if byte == 0x1B:
                match = CSI.match(data, position)
                if not match:
                    raise AssertionError(f"unmodelled escape at {data[position:position + 12]!r}")
                self._csi(*(group.decode() for group in match.groups()))
                position = match.end()
                if on_sequence:
                    on_sequence(match.group())
                continue
            if byte == 0x0D:
                self.column = 0
                self.pending_wrap = False
            elif byte == 0x0A:
                self._line_feed()
            elif 0x20 <= byte < 0x7F:
                self._put(chr(byte))
            else:
                raise AssertionError(f"unmodelled control byte {byte:#x}")
            position += 1

    def _put(self, character):
        if self.pending_wrap:
            self.column = 0
            self._line_feed()
        self.grid[self.row][self.column] = character
        if self.column == self.columns - 1:
            self.pending_wrap = True
        else:
            self.column += 1

    def _line_feed(self):
        self.pending_wrap = False
        if self.row == self.rows - 1:
            self.history += 1
            self.grid = self.grid[1:] + [[" "] * self.columns]
        else:
            self.row += 1

    def _push_screen_to_history(self):
        written = [index for index, line in enumerate(self.grid) if "".join(line).strip()]
        if written:
            self.history += written[-1] + 1

    def _csi(self, private, parameters, final):
        numbers = [int(number) if number else 0 for number in parameters.split(";")] if parameters else []
        if (private, final) in QUESTIONS:
            return
        if private:
            if final not in "hl":
                raise AssertionError(f"unmodelled private sequence {parameters}{final}")
            return
        if final == "m":
            return
        if final == "H":
            row = (numbers[0] if numbers else 1) or 1
            column = (numbers[1] if len(numbers) > 1 else 1) or 1
            self.row, self.column = min(row, self.rows) - 1, min(column, self.columns) - 1
            self.pending_wrap = False
        elif final == "J":
            mode = numbers[0] if numbers else 0
            if mode == 2 or (mode == 0 and self.row == 0 and self.column == 0):
                self._push_screen_to_history()
            first_row = 0 if mode == 2 else self.row + 1
            if mode == 0:
                self._erase_line_from(self.column)
            for row in range(first_row, self.rows):
                self.grid[row] = [" "] * self.columns
        elif final == "K":
            self._erase_line_from(self.column)
        else:
            raise AssertionError(f"unmodelled sequence CSI {parameters}{final}")

    def _erase_line_from(self, column):
        # In the pending-wrap state the cursor still stands on the last column, which is erased too.
        self.grid[self.row][column:] = [" "] * (self.columns - column)
        self.pending_wrap = False
