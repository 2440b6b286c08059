"""What a resize must leave on a terminal's screen, as checks over a session of any terminal: one
that has type(), resize(rows, columns), rows(), cursor(), settle() and backgrounds(), the background
of each cell of the window, row by row ("default" where the terminal's own shows).

Each check gives what is wrong, as text for a failure's message, or None.
"""


def background_faults(session):
    """Every cell of the window has the dialogue's background: the one most cells have, never the
    terminal's own."""
    backgrounds = session.backgrounds()
    counts = {}
    for row in backgrounds:
        for background in row:
            counts[background] = counts.get(background, 0) + 1
    dialogue = max(counts, key=counts.get)
    if dialogue == "default":
        return "most of the window shows the terminal's own background"
    wrong = [(row, column) for row, cells in enumerate(backgrounds) for column, background in enumerate(cells)
             if background != dialogue]
    if not wrong:
        return None
    shown = ", ".join(f"{row},{column}" for row, column in wrong[:12])
    return f"{len(wrong)} cells not in the dialogue's background {dialogue!r}: {shown}" + (" ..." if len(wrong) > 12 else "")


def repeated_row_faults(session):
    """No row of text stands twice in the window."""
    seen = {}
    for index, text in enumerate(session.rows()):
        if text.strip() and text in seen:
            return f"rows {seen[text]} and {index} both read {text!r}"
        seen.setdefault(text, index)
    return None


def resize_faults(session, rows, columns):
    """Resizes the window, waits until the program has drawn, and gives what is wrong with it."""
    session.resize(rows, columns)
    session.settle()
    faults = [fault for fault in (background_faults(session), repeated_row_faults(session)) if fault]
    return "; ".join(faults) or None
