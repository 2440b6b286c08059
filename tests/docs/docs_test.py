"""The repository's Markdown documents: every relative link leads to a file or folder of the
repository (and an #anchor into a Markdown file to one of its headings), and the README starts with
the two set-up commands that CI runs (.ci/common/set-up-commands, which .ci/tests runs).

Standard-library Python, run by ctest with Debian's own python3 (tests/docs/CMakeLists.txt), or by
hand in this folder: python3 -m unittest -v docs_test.

Markdown is read as GitHub renders it, as far as links go: links and images inline and by reference
definition, none inside code (spans, fenced blocks, blocks indented by four spaces), and headings
anchored by GitHub's rule (lower case, punctuation dropped, spaces as hyphens, -1, -2 ... for a
heading that comes again).
"""

import re
import tempfile
import unittest
import urllib.parse
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SET_UP_COMMANDS = ROOT / ".ci" / "common" / "set-up-commands"

# Where Markdown files are not the repository's own: the build folders at the top (as .gitignore
# has them) and npm's packages.
def is_left_out(folder: Path) -> bool:
    return folder.name in (".git", "node_modules") or (folder.parent == ROOT and folder.name.startswith("build"))


def markdown_files():
    found, folders = [], [ROOT]
    while folders:
        folder = folders.pop()
        for entry in sorted(folder.iterdir()):
            if entry.is_dir() and not entry.is_symlink():
                if not is_left_out(entry):
                    folders.append(entry)
            elif entry.suffix == ".md":
                found.append(entry)
    return sorted(found)


FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^ {0,3}#{1,6}(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
CODE_SPAN = re.compile(r"(`+)(?:.+?)\1")
# [text](target "title"): the text may hold one level of brackets, as an image inside a link does.
INLINE_LINK = re.compile(
    r"""\[((?:[^\[\]]|\[[^\[\]]*\])*)\]\(\s*(<[^>]*>|[^\s)]*)(?:\s+(?:"[^"]*"|'[^']*'|\([^)]*\)))?\s*\)""")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")


class Document:
    """One Markdown text as far as links go: its links (line number, target), its headings' anchors
    and its code blocks (each one text, lines joined by newlines)."""

    def __init__(self, text: str):
        self.links, self.anchors, self.code_blocks = [], [], []
        fence = None
        block = None  # the lines of the code block being read
        previous_blank = True
        anchor_counts = {}
        for number, line in enumerate(text.splitlines(), start=1):
            blank = not line.strip()
            if fence is not None:
                if line.lstrip().startswith(fence):
                    fence = None
                    self._end_block(block)
                    block = None
                else:
                    block.append(line)
                continue
            opened = FENCE.match(line)
            if opened:
                self._end_block(block)
                fence, block = opened.group(1), []
                continue
            # Indented by four after a blank line, or on from such a line, is code; right after a
            # paragraph's line, the paragraph goes on.
            indented = line.startswith("    ") or line.startswith("\t")
            if not blank and indented and (previous_blank or block is not None):
                if block is None:
                    block = []
                block.append(line[4:] if line.startswith("    ") else line[1:])
                previous_blank = False
                continue
            if blank:
                if block is not None:
                    block.append("")
                previous_blank = True
                continue
            self._end_block(block)
            block = None
            previous_blank = False
            heading = HEADING.match(line)
            if heading:
                anchor = github_anchor(heading.group(1) or "")
                count = anchor_counts.get(anchor, 0)
                anchor_counts[anchor] = count + 1
                self.anchors.append(anchor if count == 0 else f"{anchor}-{count}")
            definition = REFERENCE_DEFINITION.match(line)
            if definition:
                self.links.append((number, unbracket(definition.group(1))))
                continue
            for target in inline_links(CODE_SPAN.sub("", line)):
                self.links.append((number, target))
        self._end_block(block)

    def _end_block(self, block):
        if block is not None:
            while block and not block[-1].strip():
                block.pop()
            self.code_blocks.append("\n".join(block))


def unbracket(target: str) -> str:
    return target[1:-1] if target.startswith("<") and target.endswith(">") else target


def inline_links(text: str):
    for link in INLINE_LINK.finditer(text):
        yield from inline_links(link.group(1))
        yield unbracket(link.group(2))


def github_anchor(heading: str) -> str:
    text = re.sub(r"!?\[((?:[^\[\]]|\[[^\[\]]*\])*)\]\([^)]*\)", r"\1", heading)  # a link: its text
    text = re.sub(r"<[^>]+>", "", text).strip().lower()
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def is_relative(target: str) -> bool:
    return not re.match(r"[A-Za-z][A-Za-z0-9+.-]*:", target) and not target.startswith("//")


def broken(source: Path, target: str, root: Path = ROOT):
    """Why the relative link `target` in the file `source` leads nowhere, or None where it leads to
    a file or folder of the repository at `root` (and its anchor to a heading there)."""
    path, _, anchor = target.partition("#")
    path = urllib.parse.unquote(path)
    if not path:
        destination = source
    elif path.startswith("/"):
        destination = root / path.lstrip("/")
    else:
        destination = source.parent / path
    destination = destination.resolve()
    if destination != root and root not in destination.parents:
        return "leads out of the repository"
    if not destination.exists():
        return "no such file or folder"
    if anchor and destination.suffix == ".md":
        anchors = Document(destination.read_text(encoding="utf-8")).anchors
        if urllib.parse.unquote(anchor).lower() not in anchors:
            return f"no heading #{anchor} there"
    return None


class LinksTest(unittest.TestCase):
    def test_every_relative_link_leads_to_a_file_folder_or_heading_of_the_repository(self):
        files = markdown_files()
        self.assertIn(ROOT / "README.md", files)
        failures = []
        for source in files:
            for line, target in Document(source.read_text(encoding="utf-8")).links:
                if not is_relative(target):
                    continue
                reason = broken(source, target)
                if reason:
                    failures.append(f"{source.relative_to(ROOT)}:{line}: ({target}): {reason}")
        self.assertEqual(failures, [], "\n" + "\n".join(failures))

    def test_links_are_found_where_markdown_has_them_and_only_there(self):
        cases = [
            ("a [link](doc/a.md) and an ![image](doc/b.svg)", ["doc/a.md", "doc/b.svg"]),
            ('[titled](a.md "the title") [angled](<a b.md>)', ["a.md", "a b.md"]),
            ("[![an image in a link](i.png)](target.md)", ["i.png", "target.md"]),
            ("[a section](#set-up), [elsewhere](CONTRIBUTING.md#ci)", ["#set-up", "CONTRIBUTING.md#ci"]),
            ("[reference]: doc/reference.md", ["doc/reference.md"]),
            ("[outside](https://xtermjs.org)", ["https://xtermjs.org"]),
            ("in a code span: `[not](a-link.md)`, ``[nor](this.md)``", []),
            ("```\n[fenced](not-a-link.md)\n```\n[after](after.md)", ["after.md"]),
            ("text\n\n    [indented code](not-a-link.md)\n\n[after](after.md)", ["after.md"]),
            ("- a list item\n  [continued](continued.md)", ["continued.md"]),
            ("a paragraph\n    [still the paragraph](paragraph.md)", ["paragraph.md"]),
        ]
        for markdown, targets in cases:
            with self.subTest(markdown=markdown):
                self.assertEqual([target for _, target in Document(markdown).links], targets)

    def test_headings_are_anchored_as_github_anchors_them(self):
        cases = [
            ("# calculator", ["calculator"]),
            ("## Packages and releases", ["packages-and-releases"]),
            ("## `bench/run` and its options", ["benchrun-and-its-options"]),
            ("## The benchmark under qemu ##", ["the-benchmark-under-qemu"]),
            ("## In a [web](web.md) browser", ["in-a-web-browser"]),
            ("## Runs: 2026-12-16, beside 21a27c1", ["runs-2026-12-16-beside-21a27c1"]),
            ("## C++20 and utf8proc_map", ["c20-and-utf8proc_map"]),
            ("## Tests\n## Tests\n## Tests", ["tests", "tests-1", "tests-2"]),
            ("```\n# a comment in code\n```", []),
            ("#not-a-heading", []),
        ]
        for markdown, anchors in cases:
            with self.subTest(markdown=markdown):
                self.assertEqual(Document(markdown).anchors, anchors)


class LinkTargetsTest(unittest.TestCase):
    def test_a_link_leads_to_what_is_there_from_the_folder_of_its_file(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder).resolve() / "repository"
            (root / "doc").mkdir(parents=True)
            (root / "README.md").write_text("# calculator\n## Set up\n## Set up\n", encoding="utf-8")
            (root / "doc" / "a picture.svg").write_text("", encoding="utf-8")
            (root.parent / "outside.md").write_text("# outside\n", encoding="utf-8")
            source = root / "doc" / "guide.md"
            source.write_text("## Its own heading\n", encoding="utf-8")
            cases = [
                ("../README.md", None),
                ("../README.md#set-up-1", None),
                ("../README.md#Set-Up", None),
                ("../README.md#install", "no heading #install there"),
                ("#its-own-heading", None),
                ("#elsewhere", "no heading #elsewhere there"),
                ("a%20picture.svg", None),
                ("a picture.png", "no such file or folder"),
                ("README.md", "no such file or folder"),
                ("/README.md", None),
                ("../doc/", None),
                ("..", None),
                ("../../outside.md", "leads out of the repository"),
            ]
            for target, reason in cases:
                with self.subTest(target=target):
                    self.assertEqual(broken(source, target, root), reason)


class SetUpCommandsTest(unittest.TestCase):
    def test_the_readme_starts_with_the_set_up_commands_that_ci_runs(self):
        commands = [line for line in SET_UP_COMMANDS.read_text(encoding="utf-8").splitlines()
                    if line.strip() and not line.startswith("#")]
        self.assertEqual(len(commands), 2, "build and run, then build and test")
        readme = Document((ROOT / "README.md").read_text(encoding="utf-8"))
        self.assertEqual(readme.code_blocks[:2], commands,
                         "the README's first two commands are not those of .ci/common/set-up-commands")


if __name__ == "__main__":
    unittest.main()
