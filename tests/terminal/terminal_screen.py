"""What every terminal of the tests offers: a command running in it, typed into as a person types,
and its screen read back as that terminal shows it. The terminal matrix (terminal_matrix_test.py)
runs its scenarios on each terminal through this and nothing else, so a terminal joins the matrix by
a class that has these methods and one line in the matrix's list of terminals.

A terminal is made as Terminal(command, rows=24, columns=80), where command is the list of words of
the command to run, with the caller's environment but TERM=xterm-256color and no NO_COLOR; it is a
context manager, and close() ends the command and the terminal. Rows and columns count from 0.
"""


class TerminalScreen:
    """The methods every terminal of the tests has; the subclass does the work."""

    def type(self, text):
        """Sends the keys' bytes (str or bytes) to the command, after whatever the terminal itself is
        still sending it (its answers to the command's questions)."""
        raise NotImplementedError

    def type_apart(self, pieces, pause):
        """Types the pieces with `pause` seconds between them, as the bytes of one key that arrive
        over a slow link; where the terminal can tell, each pause starts once the command has read
        what came before."""
        raise NotImplementedError

    def resize(self, rows, columns):
        """Sets the window's size, as a user dragging its corner does: the command gets SIGWINCH, and
        the terminal keeps or reflows its rows as it does for a person."""
        raise NotImplementedError

    def settle(self):
        """Waits until the command has read everything typed and the terminal has shown all the
        command wrote: the command sleeps and nothing more comes for a moment."""
        raise NotImplementedError

    def wait_for_input_wait(self):
        """Waits until the command sleeps, as it does once it waits for its input."""
        raise NotImplementedError

    def rows(self):
        """The window's rows as text, each without the spaces at its end."""
        raise NotImplementedError

    def cursor(self):
        """The cursor's cell: (row, column)."""
        raise NotImplementedError

    def history(self):
        """The rows that have left the window's top, oldest first, each without the spaces at its
        end, as far as the terminal keeps them: one that reflows its rows on a resize (tmux, VTE,
        xterm.js) may move the rows above the cursor there, where a person scrolls back to them."""
        return []

    def backgrounds(self):
        """Each cell's background, row by row: "default" for the terminal's own, "0" to "255" for a
        colour of the 256-colour palette (SGR 40-47 and 100-107 are 0-7 and 8-15), "#rrggbb" for
        one given in full. None where the terminal cannot tell."""
        return None

    def close(self):
        raise NotImplementedError

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
