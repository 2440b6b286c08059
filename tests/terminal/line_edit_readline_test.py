"""The terminal's edit model held to GNU readline itself (readline_session.py): every row of the
shared table of editing cases (tests/cases/line_editing.txt) that readline can be given, and a seeded
random run of key sequences over ASCII text, typed into both; what is read, the line left and its
cursor must be the same. The model runs as tests/line_edit_replay (its header says the format).

Before each sequence both are given ten kills of their own and ten earlier lines (r0 ... r9, each
killed on a line of its own, then h0 ... h9 typed and handed over), and a search for Q, which no
sequence types: readline's kill ring and its last search cannot be emptied from outside, and so both
start with the same. Readline is shown the line and the cursor once its key of the report has ended
any search; so is the model, by a key it drops (the same Ctrl-]). Readline loses edits to earlier lines
where the model keeps them: Up where the history is empty forgets the undo of the line being typed;
and characters typed into an earlier line brought back a second time (or after Up at the oldest),
where they join the change before them, are lost once another line is shown. So the history is never
empty, and the random run moves through the history at most three times a line (the table's rows,
each looked at, may do more).

What is left out, as readline does otherwise by design of ours: keys whose escape sequence readline
reads as keys of its own (Escape alone, F1, Alt with a letter it has no use for, a key after Ctrl-X
other than Ctrl-U), the keys of the signals and of the screen (Ctrl-C, Ctrl-\\, Ctrl-Z,
Ctrl-Q, Ctrl-L, Ctrl-O, Ctrl-]), Ctrl-G but in a search, a line feed in a search (which ends it there
and hands nothing over; the terminal here turns Enter into one), NUL in a search (which readline loses), text beyond ASCII (a character is a
grapheme cluster here, a code point there) and rows the table marks "# unlike readline: why".

Run: CALCULATOR_LINE_EDIT_REPLAY=<build>/tests/line_edit_replay /usr/bin/python3 -m unittest -v line_edit_readline_test
     [CALCULATOR_READLINE_SEQUENCES=N] [CALCULATOR_READLINE_SEED=N]
"""

import os
import random
import re
import subprocess
import sys
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from readline_session import REPORT_KEY, Readline  # noqa: E402

CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cases", "line_editing.txt")
SEQUENCES = int(os.environ.get("CALCULATOR_READLINE_SEQUENCES", "20000"))
SEED = int(os.environ.get("CALCULATOR_READLINE_SEED", "37"))

# Ten kills and ten lines in the history (see the header).
BEFORE = b"".join(b"r%d\x15h%d\r" % (index, index) for index in range(10)) + b"\x12Q\x01"
LINES_BEFORE = 10
SETTINGS = {"erase": termios.VERASE, "kill": termios.VKILL, "werase": termios.VWERASE, "eof": termios.VEOF,
            "lnext": termios.VLNEXT}

# Keys readline binds as the model does (the model's full set is in console/line_edit.h).
CONTROL_KEYS = [b"\x00", b"\x01", b"\x02", b"\x04", b"\x05", b"\x06", b"\x08", b"\t", b"\x0b", b"\x0e", b"\x10",
                b"\x12", b"\x13", b"\x14", b"\x15", b"\x17", b"\x18\x15", b"\x19", b"\x1f", b"\x7f"]
# The keys a search takes as its own, and Ctrl-G, which gives the line back, in one only.
SEARCH_KEYS = {b"\x12", b"\x13", b"\x7f", b"\x08", b"\x17", b"\x19"}
IN_SEARCH_ONLY = b"\x07"
ESCAPE_KEYS = [b"\x1b[" + end for end in (b"A", b"B", b"C", b"D", b"H", b"F", b"3~", b"1;5C", b"1;5D")] + \
    [b"\x1bO" + end for end in (b"A", b"B", b"C", b"D", b"H", b"F")] + \
    [b"\x1b" + bytes([letter]) for letter in b"bBfFdDyYrRtTuUlLcC<>\x7f\x08"]
ENTER_KEYS = [b"\r", b"\n"]
HISTORY_KEYS = {b"\x1b[A", b"\x1bOA", b"\x10", b"\x1b<", b"\x1b[B", b"\x1bOB", b"\x0e", b"\x1b>", b"\x12", b"\x13"}
HISTORY_MOVES = 3


def decode(field, names):
    """A field of the table as bytes: \\xHH, \\t \\n \\r, \\ and a character, <Name> (the table's header)."""
    out = bytearray()
    for name, escape, character in re.findall(r"<([^>]+)>|\\(x[0-9a-fA-F]{2}|.)|(.)", field):
        if name:
            out += names[name]
        elif escape:
            out += bytes([int(escape[1:], 16)]) if escape.startswith("x") else \
                {"t": b"\t", "n": b"\n", "r": b"\r"}.get(escape, escape.encode())
        else:
            out += character.encode()
    return bytes(out)


def readline_can_take(keys):
    """Whether every key of `keys` is one readline binds as the model does."""
    index = 0
    searching = False
    while index < len(keys):
        byte = keys[index]
        key = bytes([byte])
        if searching and key not in SEARCH_KEYS and not 0x20 <= byte < 0x7f:
            searching = False
            if key in (b"\n", b"\x00"):
                return False
            if key == IN_SEARCH_ONLY:
                index += 1
                continue
        searching = searching or key in (b"\x12", b"\x13")
        if byte == 0x16:
            # Ctrl-V: readline enters the next byte, the model the next key, alike for ASCII; but not
            # NUL, which readline's C strings cannot hold. What follows an ESC so entered is typed.
            if index + 1 == len(keys) or not 0 < keys[index + 1] < 0x80 or keys[index + 1] == REPORT_KEY[0]:
                return False
            index += 2
        elif byte == 0x1b:
            known = next((key for key in ESCAPE_KEYS if keys.startswith(key, index)), None)
            if known is None:
                return False
            index += len(known)
        elif keys.startswith(b"\x18", index):
            if not keys.startswith(b"\x18\x15", index):
                return False
            index += 2
        elif 0x20 <= byte < 0x7f or bytes([byte]) in CONTROL_KEYS or bytes([byte]) in ENTER_KEYS:
            index += 1
        else:
            return False
    return True


def table_rows():
    """The table's rows readline can be given: (line number, keys, the user's keys as stty sets them)."""
    names = {}
    rows = []
    settings = {}
    unlike = False
    with open(CASES, encoding="utf-8") as cases:
        for number, line in enumerate(cases, 1):
            line = line.rstrip("\n")
            if line.startswith("# unlike readline:"):
                unlike = True
                continue
            if not line or line.startswith("#"):
                continue
            if line.startswith("key ") and "\t" not in line:
                _, name, notation = line.split()
                names[name] = decode(notation, names)
                continue
            if line == "keys" or line.startswith("keys "):
                settings = {}
                for setting in line.split()[1:]:
                    name, value = setting.split("=")
                    settings[name] = decode(value, names)[0]
                continue
            keys = decode(line.split("\t")[0], names)
            if not unlike and readline_can_take(keys):
                rows.append((number, keys, dict(settings)))
            unlike = False
    return rows


def replay_setting(settings):
    return ",".join(f"{name}={byte:02x}" for name, byte in settings.items()) or "-"


def model_outcomes(sequences, settings=None):
    """The model's outcomes, as readline's: (reads, line, cursor), the kills before each left out."""
    program = os.environ["CALCULATOR_LINE_EDIT_REPLAY"]
    setting = replay_setting(settings or {})
    lines = "".join(f"{setting}\t{(BEFORE + keys + REPORT_KEY).hex()}\n" for keys in sequences)
    run = subprocess.run([program], input=lines, capture_output=True, text=True, check=True, timeout=600)
    outcomes = []
    for line in run.stdout.splitlines():
        reads, text, cursor = line.split("\t")[:3]
        outcomes.append(([] if reads == "-" else reads.split(" ")[LINES_BEFORE:], bytes.fromhex(text), int(cursor)))
    return outcomes


def readline_outcome(session, keys):
    reads, line, cursor = session.run(BEFORE + keys)
    return reads[LINES_BEFORE:], line, cursor


def random_sequences(seed, count):
    source = random.Random(seed)
    text = [bytes([byte]) for byte in b"abcxyzABC019 _-./"]
    kinds = [(40, lambda: source.choice(text) * (1 + (source.random() < 0.2) * source.randrange(25))),
             (6, lambda: b" "), (30, lambda: source.choice(CONTROL_KEYS)), (20, lambda: source.choice(ESCAPE_KEYS)),
             (3, lambda: source.choice(ENTER_KEYS)), (1, lambda: b"\x16" + source.choice(text + CONTROL_KEYS[1:4]))]
    weights = [weight for weight, _ in kinds]
    sequences = []
    for _ in range(count):
        length = 1 + source.randrange(40 if source.random() < 0.9 else 120)
        units = []
        moves = 0
        searching = False
        for _, make in source.choices(kinds, weights, k=length):
            unit = make()
            # A line feed ends a search where the model's Enter takes the line: Enter's CR instead.
            # Readline loses a NUL that ends a search (its key to read next is 0 for none).
            if searching and unit == b"\n":
                unit = b"\r"
            if searching and unit == b"\x00":
                continue
            # A search starts from the line as typed, or before it moves (readline's search may find
            # a line brought back as it was before what was typed into it, as above).
            if unit in (b"\x12", b"\x13") and moves > 0 and not searching:
                continue
            moves = 0 if unit in ENTER_KEYS else moves + (unit in HISTORY_KEYS)
            if moves > HISTORY_MOVES:
                continue
            units.append(unit)
            if searching and unit not in SEARCH_KEYS and not 0x20 <= unit[0] < 0x7f:
                searching = False
            searching = searching or unit in (b"\x12", b"\x13")
        sequences.append(units)
    return sequences


def shrunk(units, differs):
    """The sequence with keys dropped, halves first, then ever fewer, while it still differs."""
    size = len(units) // 2 or 1
    while size >= 1:
        for start in range(0, len(units), size):
            candidate = units[:start] + units[start + size:]
            if candidate and differs(candidate):
                units = candidate
                break
        else:
            size //= 2
    return units


def shown(keys):
    return repr(keys)[2:-1]


class HeldToReadline(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if "CALCULATOR_LINE_EDIT_REPLAY" not in os.environ:
            raise unittest.SkipTest("CALCULATOR_LINE_EDIT_REPLAY must name the built tests/line_edit_replay")

    def test_every_row_of_the_table_readline_can_take_reads_and_leaves_the_line_as_readline_does(self):
        rows = table_rows()
        self.assertGreater(len(rows), 50)
        by_setting = {}
        for number, keys, settings in rows:
            by_setting.setdefault(tuple(sorted(settings.items())), []).append((number, keys))
        for setting, group in by_setting.items():
            settings = dict(setting)
            session = Readline({SETTINGS[name]: bytes([byte]) for name, byte in settings.items()})
            try:
                expected = [readline_outcome(session, keys) for _, keys in group]
            finally:
                session.close()
            actual = model_outcomes([keys for _, keys in group], settings)
            for (number, keys), readline_side, model_side in zip(group, expected, actual):
                self.assertEqual(model_side, readline_side, f"line {number} of the table: {shown(keys)} {settings or ''}")

    def test_a_seeded_random_run_finds_no_difference_from_readline(self):
        sequences = random_sequences(SEED, SEQUENCES)
        actual = model_outcomes([b"".join(units) for units in sequences])
        session = Readline()
        try:
            for index, (units, model_side) in enumerate(zip(sequences, actual)):
                readline_side = readline_outcome(session, b"".join(units))
                if readline_side == model_side:
                    continue
                smallest = b"".join(shrunk(units, lambda candidate: readline_outcome(session, b"".join(candidate)) !=
                                           model_outcomes([b"".join(candidate)])[0]))
                self.fail(f"seed {SEED}, sequence {index + 1} of {SEQUENCES} differs: {shown(b''.join(units))}\n"
                          f"  readline: {readline_side}\n  model:    {model_side}\nthe smallest sequence found that "
                          f"still does: {shown(smallest)}\n  readline: {readline_outcome(session, smallest)}\n"
                          f"  model:    {model_outcomes([smallest])[0]}")
        finally:
            session.close()


if __name__ == "__main__":
    unittest.main()
