// The line editor's screen: what it writes, fed to a small terminal (tests/support/terminal_model.h),
// must leave the screen showing the question and exactly the line, with the cursor in its place,
// after every key, however the line wraps.

#include "console/line_screen.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <random>
#include <string>
#include <vector>

#include "console/line_edit.h"
#include "console/user_text.h"
#include "support/terminal_model.h"

namespace {

using console::ClusterWidth;
using console::LineEdit;
using console::LineScreen;
using console::LineView;
using console::ScreenCell;
using test_support::TerminalModel;

constexpr std::string_view NAME_QUESTION = "Before we start, please enter your name: ";
constexpr std::string_view BACKSPACE = "\x7f";
constexpr std::string_view LEFT = "\x1b[D";
constexpr std::string_view HOME = "\x1b[H";
constexpr std::string_view END = "\x1b[F";
constexpr std::string_view DELETE = "\x1b[3~";

// A question on a terminal, read through the editor: keys typed one at a time or as a paste.
struct Question {
  Question(std::string_view question, unsigned columns, unsigned rows = 24,
           TerminalModel::Joiner joiner = TerminalModel::Joiner::ownWidth)
      : terminal(rows, columns, joiner), text(question) {
    terminal.feed(question);
    screen.start(question, {columns, rows}, ClusterWidth::perCodePoint);
  }

  // Types the keys in one piece, as a paste comes, and gives what the editor wrote.
  std::string type(std::string_view keys) {
    std::string out;
    while (!keys.empty()) {
      const console::Typed typed = edit.type(keys);
      keys.remove_prefix(typed.end);
      if (typed.handedOver) {
        const std::vector<std::uint32_t> ends = console::clusterEnds(typed.handedOver->text);
        screen.finish({typed.handedOver->text, ends, ends.size()}, out);
        read += typed.handedOver->text;
        continue;
      }
      screen.show(view(), edit.takeChangedFrom(), out);
    }
    terminal.feed(out);
    return out;
  }
  void typeEach(std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) type(key);
  }

  // As the terminal shows it, a search's prompt before the line.
  [[nodiscard]] LineView view() { return shown.view(edit.searchPrompt(), {edit.text(), edit.ends(), edit.cursor()}); }
  [[nodiscard]] std::vector<std::string> rows(std::size_t count) const {
    std::vector<std::string> all = terminal.rows();
    all.resize(count);
    return all;
  }

  TerminalModel terminal;
  std::string text;
  LineEdit edit;
  LineScreen screen;
  console::SearchPromptedLine shown;
  std::string read;
};

// The keys, then one more key pressed so many times.
std::vector<std::string_view> thenPressed(std::vector<std::string_view> keys, std::string_view key, std::size_t times) {
  keys.insert(keys.end(), times, key);
  return keys;
}

// What a terminal shows for the question and the line printed once, from scratch: the screen the
// editor must leave after any edit, and where its cursor must stand.
struct Drawn {
  std::vector<std::string> rows;
  std::pair<unsigned, unsigned> cursor;
  bool pendingWrap = false;
};

std::string shownFor(std::string_view cluster, unsigned x, unsigned columns) {
  if (cluster == "\t") {
    const unsigned column = x >= columns ? 0 : x;
    return std::string(std::min(8 - column % 8, columns - column), ' ');
  }
  utf8proc_int32_t first = 0;
  utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(cluster.data()),
                   static_cast<utf8proc_ssize_t>(cluster.size()), &first);
  if (first < 0x20 || (first >= 0x7f && first < 0xa0)) return console::caretNotation(cluster);
  if (test_support::columnsOf(first) == 0) return " " + std::string(cluster);
  return std::string(cluster);
}

Drawn drawnFromScratch(const Question& question, unsigned rows, unsigned columns) {
  TerminalModel fresh(rows, columns);
  fresh.feed(question.text);
  const LineEdit& edit = question.edit;
  const auto x = [&] { return fresh.pendingWrap() ? columns : fresh.cursor().second; };
  // A search's prompt comes first, drawn as the line is.
  const std::string_view prompt = edit.searchPrompt();
  std::size_t start = 0;
  for (const std::uint32_t end : console::clusterEnds(prompt)) {
    fresh.feed(shownFor(prompt.substr(start, end - start), x(), columns));
    start = end;
  }
  Drawn drawn;
  for (std::size_t index = 0; index < edit.clusterCount(); ++index) {
    if (index == edit.cursor()) {
      // Where the character at the cursor starts: on the next row, if it does not fit on this one.
      const std::string shown = shownFor(edit.cluster(index), x(), columns);
      utf8proc_int32_t first = 0;
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(shown.data()),
                       static_cast<utf8proc_ssize_t>(shown.size()), &first);
      const unsigned width = std::max(test_support::columnsOf(first), 1U);
      drawn.cursor = fresh.pendingWrap() || fresh.cursor().second + width > columns
                         ? std::pair{fresh.cursor().first + 1, 0U}
                         : fresh.cursor();
    }
    fresh.feed(shownFor(edit.cluster(index), x(), columns));
  }
  if (edit.cursor() == edit.clusterCount()) {
    drawn.cursor = fresh.cursor();
    drawn.pendingWrap = fresh.pendingWrap();
  }
  drawn.rows = fresh.rows();
  return drawn;
}

void expectDrawnAsFromScratch(const Question& question, unsigned rows, unsigned columns, const std::string& context) {
  const Drawn expected = drawnFromScratch(question, rows, columns);
  ASSERT_EQ(question.terminal.rows(), expected.rows) << context;
  ASSERT_EQ(question.terminal.cursor(), expected.cursor) << context;
  ASSERT_EQ(question.terminal.pendingWrap(), expected.pendingWrap) << context;
}

TEST(ClusterWidthOf, ATerminalThatSaysMode2027IsSetForNowOrForGoodKeepsClustersTogether) {
  using console::ClusterWidth;
  const ClusterWidth byState[] = {ClusterWidth::perCodePoint, ClusterWidth::firstCodePoint, ClusterWidth::perCodePoint,
                                  ClusterWidth::firstCodePoint, ClusterWidth::perCodePoint};
  for (unsigned state = 0; state < std::size(byState); ++state) {
    EXPECT_EQ(console::clusterWidthOf(state), byState[state]) << "state " << state;
  }
}

TEST(LineScreen, TypingAtTheEndWritesJustWhatWasTyped) {
  Question question(NAME_QUESTION, 80);
  for (const std::string_view key : {"A", "n", "n", " ", "Z", "o", "\xc3\xab", "\xe6\x97\xa5"}) {
    EXPECT_EQ(question.type(key), key);
  }
  EXPECT_EQ(question.type("pasted text"), "pasted text");
  // Past the row's end the terminal wraps it itself.
  EXPECT_EQ(question.type(std::string(40, 'x')), std::string(40, 'x'));
  EXPECT_EQ(question.rows(2),
            (std::vector<std::string>{std::string(NAME_QUESTION) + "Ann Zoë日pasted text" + std::string(19, 'x'),
                                      std::string(21, 'x')}));
}

TEST(LineScreen, EditsRedrawFromTheFirstCellThatChangedAndEraseWhatALongerLineLeft) {
  // [keys typed one at a time, the rows shown, the cursor]
  struct Case {
    std::vector<std::string_view> keys;
    std::vector<std::string> rows;
    std::pair<unsigned, unsigned> cursor;
  };
  const std::string question(NAME_QUESTION);
  const std::vector<Case> cases{
      {{"Anx", LEFT, LEFT, "Z"}, {question + "AZnx", ""}, {0, 43}},
      {{"abc", LEFT, LEFT, DELETE}, {question + "ac", ""}, {0, 42}},
      {{"abc", HOME, "x", END, "y"}, {question + "xabcy", ""}, {0, 46}},
      // Keys that come in one write: the line they make, drawn once.
      {{"abc", "\x1b[H\x1b[3~\x1b[Fx"}, {question + "bcx", ""}, {0, 44}},
      {{"abcd", "\x1b[Hx\x1b[F\x7f\x7f"}, {question + "xab", ""}, {0, 44}},
      // Sixty characters wrap; thirty Backspaces leave thirty, and the second row empty.
      {thenPressed({"012345678901234567890123456789012345678901234567890123456789"}, BACKSPACE, 30),
       {question + "012345678901234567890123456789", ""},
       {0, 71}},
      // 41 columns of question and 19 wide characters: the 20th does not fit in the last column.
      {{"日日日日日日日日日日日日日日日日日日日日"},
       {question + "日日日日日日日日日日日日日日日日日日日", "日"},
       {1, 2}},
      {{"日日日日日日日日日日日日日日日日日日日日", BACKSPACE, HOME, "x"},
       {question + "x日日日日日日日日日日日日日日日日日日日", ""},
       {0, 42}},
      {{"日日日日日日日日日日日日日日日日日日日日", BACKSPACE, HOME, "xy"},
       {question + "xy日日日日日日日日日日日日日日日日日日", "日"},
       {0, 43}},
      // Control characters (entered with Ctrl-V) in caret notation, a tab to the next stop, a lone
      // mark on a space.
      {{"a\x16\x07", "b\t", "\xcc\x81", "\xc2\x9b"}, {question + "a^Gb    \xcc\x81M-^[", ""}, {0, 53}},
      {{"\x16\x1b[2J"}, {question + "^[[2J", ""}, {0, 46}},
  };
  for (const Case& example : cases) {
    Question edited(NAME_QUESTION, 80);
    for (const std::string_view key : example.keys) edited.type(key);
    EXPECT_EQ(edited.rows(2), example.rows) << example.keys.front();
    EXPECT_EQ(edited.terminal.cursor(), example.cursor) << example.keys.front();
  }
}

TEST(LineScreen, ALineThatFillsItsLastRowLeavesTheCursorPastItsEndAsTypingDoes) {
  Question question("0123456789", 50);
  question.type(std::string(40, 'a'));
  EXPECT_EQ(question.rows(2), (std::vector<std::string>{"0123456789" + std::string(40, 'a'), ""}));
  EXPECT_TRUE(question.terminal.pendingWrap());
  question.type("b");
  EXPECT_EQ(question.rows(2), (std::vector<std::string>{"0123456789" + std::string(40, 'a'), "b"}));
  question.typeEach({BACKSPACE, LEFT, LEFT, END});
  EXPECT_EQ(question.rows(2), (std::vector<std::string>{"0123456789" + std::string(40, 'a'), ""}));
  EXPECT_TRUE(question.terminal.pendingWrap()) << "back past the row's end, where the next character wraps";
  // A question that fills its row: an empty line waits past its end, its last character printed
  // again whole, an accent that joins a letter with it.
  for (const std::string& filling : {std::string(30, 'q'), std::string(29, 'q') + "e\xcc\x81"}) {
    Question full(filling, 30);
    full.typeEach({"x", BACKSPACE});
    EXPECT_EQ(full.rows(2), (std::vector<std::string>{filling, ""}));
    EXPECT_TRUE(full.terminal.pendingWrap());
  }
}

TEST(LineScreen, EditsStayRightOnATerminalThatCountsAFamilyOfEmojiOtherwise) {
  // tmux draws a family of emoji in two columns where the editor counts six, and does not say so
  // when asked: after one in the question the line starts four columns left of where the editor
  // counts it, and after one in the line, what follows it does.
  const std::string family = "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";
  const std::string withFamily = "Thanks, Zo\xc3\xab " + family + ", Please enter a second number, then press enter: ";
  const std::string plain(NAME_QUESTION);
  const std::string annAndFamily = "Ann" + family;
  // [the question, keys typed one at a time, the line left, the bytes of it before the cursor]
  struct Case {
    const std::string& question;
    std::vector<std::string_view> keys;
    std::string line;
    std::size_t cursor;
  };
  const std::vector<Case> cases{
      {withFamily, {"12", BACKSPACE, "3"}, "13", 2},
      {withFamily, {"123", LEFT, LEFT, BACKSPACE}, "23", 0},
      {withFamily, {"13", LEFT, "2", END, "4"}, "1234", 4},
      {withFamily, {"x12", HOME, DELETE}, "12", 0},
      {plain, {annAndFamily, BACKSPACE}, "Ann", 3},
      {plain, {annAndFamily, HOME, "x"}, "x" + annAndFamily, 1},
      {plain, {annAndFamily, "x", BACKSPACE, "y"}, annAndFamily + "y", annAndFamily.size() + 1},
  };
  for (const Case& example : cases) {
    Question edited(example.question, 80, 24, TerminalModel::Joiner::joinsBefore);
    for (const std::string_view key : example.keys) edited.type(key);
    TerminalModel fresh(24, 80, TerminalModel::Joiner::joinsBefore);
    fresh.feed(example.question + example.line.substr(0, example.cursor));
    const auto cursor = fresh.cursor();
    fresh.feed(example.line.substr(example.cursor));
    EXPECT_EQ(edited.terminal.rows(), fresh.rows()) << example.line;
    EXPECT_EQ(edited.terminal.cursor(), cursor) << example.line;
  }
}

TEST(LineScreen, ALineStartsAndWrapsWhereTheTerminalSaysItsQuestionEnds) {
  // Counted six columns, the family is two on this terminal: the question ends at column 75, not 79,
  // and the line wraps after five characters, not one.
  const std::string question =
      "Thanks, Dr Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e "
      "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7, Please enter a second number, then "
      "press enter: ";
  Question edited(question, 80, 24, TerminalModel::Joiner::joinsBefore);
  ASSERT_TRUE(edited.screen.startMayBeCountedOtherwise());
  edited.screen.startAt(edited.terminal.cursor().second);
  edited.typeEach({"12345678", BACKSPACE, LEFT, LEFT, LEFT, "x", HOME, DELETE});
  TerminalModel fresh(24, 80, TerminalModel::Joiner::joinsBefore);
  fresh.feed(question);
  const auto start = fresh.cursor();
  fresh.feed("234x567");
  EXPECT_EQ(edited.terminal.rows(), fresh.rows());
  EXPECT_EQ(edited.terminal.cursor(), start);
}

TEST(LineScreen, AfterEveryKeyTheScreenIsTheQuestionAndTheLineDrawnFromScratch) {
  // Random keys on random widths and questions: a sweep where a table cannot reach every way a line
  // wraps, a wide character meets a row's end, a Backspace crosses a row.
  const std::vector<std::string> pieces{"a",
                                        "b",
                                        " ",
                                        "_",
                                        "\xc3\xab",
                                        "e\xcc\x81",
                                        "\xe6\x97\xa5",
                                        "\xf0\x9f\x98\x80",
                                        "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",
                                        "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7",
                                        "\xe0\xa4\x95\xe0\xa4\xbe",
                                        "\xe0\xa4\xbe",
                                        "\t",
                                        "\x07",
                                        "\xcc\x81",
                                        "\xc2\x9b",
                                        "\x7f",
                                        "\x1b[D",
                                        "\x1b[C",
                                        "\x1b[H",
                                        "\x1b[F",
                                        "\x1b[3~",
                                        "\x17",
                                        "\x0b",
                                        "\x15",
                                        "\x1b"
                                        "b",
                                        "\x1b"
                                        "f",
                                        "\x12",
                                        "\x13",
                                        "0123456789"};
  const std::vector<std::string> questions{"", "? ", std::string(NAME_QUESTION), std::string(23, 'q'),
                                           "\xe6\x97\xa5\xe6\x97\xa5? "};
  std::mt19937 random(20261216);
  for (int round = 0; round < 400; ++round) {
    const auto columns = static_cast<unsigned>(8 + random() % 40);
    const std::string& text = questions[random() % questions.size()];
    Question question(text, columns, 60);
    std::string typed;
    for (int key = 0; key < 40; ++key) {
      const std::string& piece = pieces[random() % pieces.size()];
      typed += piece;
      question.type(piece);
      expectDrawnAsFromScratch(
          question, 60, columns,
          "width " + std::to_string(columns) + ", question \"" + text + "\", typed " + testing::PrintToString(typed));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(LineScreen, AResizeOnATerminalThatKeepsItsRowsDrawsTheQuestionAndTheLineAnewAtTheNewWidth) {
  for (const unsigned columns : {30U, 17U, 100U, 79U}) {
    Question question(NAME_QUESTION, 80);
    question.type(
        "Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x98\x80 Zo\xc3\xab "
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e "
        "\xf0\x9f\x98\x80 Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x98\x80 tail");
    question.type(LEFT);
    question.terminal.resize(24, columns);
    const auto [row, column] = question.terminal.cursor();
    std::string out;
    question.screen.resize({columns, 24}, std::min(columns, 80U), ScreenCell{row, column}, question.view(), out);
    question.terminal.feed(out);
    expectDrawnAsFromScratch(question, 24, columns, "at " + std::to_string(columns) + " columns");
    question.type("!");
    expectDrawnAsFromScratch(question, 24, columns, "typing on at " + std::to_string(columns) + " columns");
  }
}

// While the earlier lines are searched, the search's prompt stands on the line's row after the
// question, the line found after it; when the search ends, the prompt goes and the line stays.
TEST(LineScreen, ASearchShowsItsPromptOnTheLinesRowAndTakesItAwayWhenItEnds) {
  Question question("? ", 40);
  for (const std::string_view line : {"one\r", "two\r"}) {
    question.type(line);
    question.terminal.feed("\r\n? ");
    question.screen.start("? ", {40, 24}, ClusterWidth::perCodePoint);
  }
  question.type("xy\x12o");
  EXPECT_EQ(question.rows(3)[2], "? (reverse-i-search)`o': two");
  EXPECT_EQ(question.terminal.cursor(), (std::pair<unsigned, unsigned>{2, 27}));
  question.type("x");
  EXPECT_EQ(question.rows(3)[2], "? (failed reverse-i-search)`ox': two");
  question.type("\x07");
  EXPECT_EQ(question.rows(4)[2], "? xy");
  EXPECT_EQ(question.rows(4)[3], "");
  // Found in the line itself, which the search leaves as it was.
  question.type("\x12x");
  EXPECT_EQ(question.rows(3)[2], "? (reverse-i-search)`x': xy");
  question.type("\x07");
  EXPECT_EQ(question.rows(3)[2], "? xy");
  question.type("\x12on\x05");
  EXPECT_EQ(question.rows(3)[2], "? one");
  question.type("\x13w\r");
  EXPECT_EQ(question.read, "onetwotwo");
  EXPECT_EQ(question.rows(3)[2], "? two");
  EXPECT_EQ(question.terminal.cursor(), (std::pair<unsigned, unsigned>{2, 5}));
}

TEST(LineScreen, HandingTheLineOverShowsItWholeWithTheCursorAfterIt) {
  Question question(NAME_QUESTION, 50);
  question.type("one two three four" + std::string(LEFT) + std::string(HOME) + "\x17" + "x\r");
  EXPECT_EQ(question.read, "xone two three four");
  EXPECT_EQ(question.rows(2), (std::vector<std::string>{std::string(NAME_QUESTION) + "xone two", "three four"}));
  EXPECT_EQ(question.terminal.cursor(), (std::pair<unsigned, unsigned>{1, 10}));
}

}  // namespace
