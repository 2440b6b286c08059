// The intro film: its fifteen frames, character for character, and how it is played.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/intro.h"
#include "flow/intro_picture.h"
#include "flow/program.h"
#include "support/expected_texts.h"
#include "support/recording_console.h"

namespace {

using flow::DEVICE_PICTURE;
using flow::INTRO_FRAME_COUNT;
using flow::introFrame;
using testing_support::FULL_SCREEN_REQUEST;
using testing_support::KEY_WAIT;
using testing_support::ScriptedDialogue;

// The frame's lines without their line ends; fails the test if a line end is missing.
std::vector<std::string> frameLines(const std::string& frame) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < frame.size()) {
    const std::size_t end = frame.find('\n', start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line has no line end";
      lines.push_back(frame.substr(start));
      break;
    }
    lines.push_back(frame.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool isWindowLine(std::size_t line) { return line >= flow::WINDOW_FIRST_LINE && line <= flow::WINDOW_LAST_LINE; }

std::string cellOf(const std::string& line) { return line.substr(flow::LEFT_EDGE_WIDTH, flow::CELL_WIDTH); }

// The entry a cell shows, read back from its text: "" for a blank cell, the label for an entry with
// its arrow. Anything else fails the test.
std::string entryInCell(const std::string& cell) {
  if (cell == std::string(flow::CELL_WIDTH, ' ')) return "";
  for (std::string_view label : flow::MENU_STRIP) {
    std::string entry = "  " + std::string(label);
    entry.resize(2 + flow::ENTRY_LABEL_WIDTH, ' ');
    entry += ">  ";
    if (cell == entry) return std::string(label);
  }
  ADD_FAILURE() << "not a blank or entry cell: \"" << cell << '"';
  return "?";
}

std::string allFrames() {
  std::string film;
  for (int frame = 1; frame <= INTRO_FRAME_COUNT; ++frame) film += introFrame(frame);
  return film;
}

TEST(IntroFrames, QuotedLinesAreDrawnExactly) {
  struct Case {
    int frame;
    std::size_t line;
    std::string text;
  };
  // One picture row a line, as on the screen.
  // clang-format off
  const Case cases[] = {
      {1, 1, " /////,^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^   "},
      {1, 4, " u  M                              N  ,"},
      {1, 5, " u  M  Music                    >  H  ,"},
      {1, 13, " X^^M  Backlight                >  H  ^"},
      {1, 32, "  uu3o%%%&&<<<<<<(/////////////////CJ<^ "},
      {1, 33, "  ^,,/////////////////////////////,,^^ "},
      {3, 4, " u  M  Music                       N  ,"},
      {3, 6, " u^ M  Extras                   >  H  ,"},
      {4, 13, " X^^M  Calculator               >  H  ^"},
      {13, 4, " u  M  Calculator               >  N  ,"},
      {14, 4, " u  M                              N  ,"},
      {14, 13, " X^^M                              H  ^"},
      {15, 4, " u  M                              N  ,"},
      {15, 5, " u  M  Now Opening Calculator...   H  ,"},
      {15, 13, " X^^M               Please wait... H  ^"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const auto lines = frameLines(introFrame(c.frame));
    ASSERT_EQ(lines.size(), flow::PICTURE_LINE_COUNT) << "frame " << c.frame;
    EXPECT_EQ(lines[c.line - 1], c.text) << "frame " << c.frame << " line " << c.line;
  }
}

TEST(IntroFrames, FirstFrameIsThePictureAsDrawn) {
  std::string picture;
  for (std::string_view line : DEVICE_PICTURE) (picture += line) += '\n';
  EXPECT_EQ(introFrame(1), picture);
}

TEST(IntroFrames, OpeningViewIsHeldForTwoFrames) { EXPECT_EQ(introFrame(1), introFrame(2)); }

TEST(IntroFrames, EveryFrameKeepsTheShapeAndEverythingOutsideTheCells) {
  for (int frame = 1; frame <= INTRO_FRAME_COUNT; ++frame) {
    const auto lines = frameLines(introFrame(frame));
    ASSERT_EQ(lines.size(), flow::PICTURE_LINE_COUNT) << "frame " << frame;
    for (std::size_t line = 1; line <= lines.size(); ++line) {
      const std::string& text = lines[line - 1];
      const std::string_view picture = DEVICE_PICTURE[line - 1];
      const bool longLine = line == 1 || line == 2 || line == 32;
      EXPECT_EQ(text.size(), longLine ? 40U : 39U) << "frame " << frame << " line " << line;
      if (!isWindowLine(line)) {
        EXPECT_EQ(text, picture) << "frame " << frame << " line " << line;
        continue;
      }
      EXPECT_EQ(text.substr(0, flow::LEFT_EDGE_WIDTH), picture.substr(0, flow::LEFT_EDGE_WIDTH))
          << "frame " << frame << " line " << line;
      EXPECT_EQ(text.substr(text.size() - flow::RIGHT_EDGE_WIDTH),
                picture.substr(picture.size() - flow::RIGHT_EDGE_WIDTH))
          << "frame " << frame << " line " << line;
    }
  }
}

TEST(IntroFrames, ScrollingFramesShowTheListedEntriesOnTheirLines) {
  // Frame -> {window line -> entry}; every other window line blank. Frame 3's Music, drawn without
  // its arrow, is checked on its own below.
  const std::map<int, std::map<std::size_t, std::string>> shown = {
      {1, {{5, "Music"}, {7, "Extras"}, {9, "Settings"}, {11, "Shuffle Songs"}, {13, "Backlight"}}},
      {2, {{5, "Music"}, {7, "Extras"}, {9, "Settings"}, {11, "Shuffle Songs"}, {13, "Backlight"}}},
      {3, {{6, "Extras"}, {8, "Settings"}, {10, "Shuffle Songs"}, {12, "Backlight"}}},
      {4, {{5, "Extras"}, {7, "Settings"}, {9, "Shuffle Songs"}, {11, "Backlight"}, {13, "Calculator"}}},
      {5, {{4, "Extras"}, {6, "Settings"}, {8, "Shuffle Songs"}, {10, "Backlight"}, {12, "Calculator"}}},
      {6, {{5, "Settings"}, {7, "Shuffle Songs"}, {9, "Backlight"}, {11, "Calculator"}}},
      {7, {{4, "Settings"}, {6, "Shuffle Songs"}, {8, "Backlight"}, {10, "Calculator"}}},
      {8, {{5, "Shuffle Songs"}, {7, "Backlight"}, {9, "Calculator"}}},
      {9, {{4, "Shuffle Songs"}, {6, "Backlight"}, {8, "Calculator"}}},
      {10, {{5, "Backlight"}, {7, "Calculator"}}},
      {11, {{4, "Backlight"}, {6, "Calculator"}}},
      {12, {{5, "Calculator"}}},
      {13, {{4, "Calculator"}}},
      {14, {}},
  };
  for (const auto& [frame, entries] : shown) {
    const auto lines = frameLines(introFrame(frame));
    ASSERT_EQ(lines.size(), flow::PICTURE_LINE_COUNT) << "frame " << frame;
    for (std::size_t line = flow::WINDOW_FIRST_LINE; line <= flow::WINDOW_LAST_LINE; ++line) {
      const std::string cell = cellOf(lines[line - 1]);
      if (frame == 3 && line == 4) {
        EXPECT_EQ(cell, "  Music" + std::string(flow::CELL_WIDTH - 7, ' '));
        continue;
      }
      const auto expected = entries.find(line);
      EXPECT_EQ(entryInCell(cell), expected == entries.end() ? "" : expected->second)
          << "frame " << frame << " line " << line;
    }
  }
}

TEST(IntroFrames, OpeningFrameShowsOnlyItsTwoTexts) {
  const auto lines = frameLines(introFrame(INTRO_FRAME_COUNT));
  ASSERT_EQ(lines.size(), flow::PICTURE_LINE_COUNT);
  for (std::size_t line = flow::WINDOW_FIRST_LINE; line <= flow::WINDOW_LAST_LINE; ++line) {
    if (line == 5 || line == 13) continue;
    EXPECT_EQ(cellOf(lines[line - 1]), std::string(flow::CELL_WIDTH, ' ')) << "line " << line;
  }
}

TEST(IntroFrames, FramesOutsideTheFilmAreRefused) {
  for (int frame : {0, -1, INTRO_FRAME_COUNT + 1}) EXPECT_THROW((void)introFrame(frame), std::out_of_range) << frame;
}

TEST(IntroFrames, ComposingIntoAUsedBufferReplacesItsContents) {
  std::string text = "left over from before";
  for (int frame : {INTRO_FRAME_COUNT, 1, 3, 3}) {
    flow::composeIntroFrame(frame, text);
    EXPECT_EQ(text, introFrame(frame)) << "frame " << frame;
  }
}

// The first `count` lines of the whole frame, each with its line end.
std::string firstLinesOf(int frame, std::size_t count) {
  std::string lines;
  for (const std::string& line : frameLines(introFrame(frame))) {
    if (count-- == 0) break;
    (lines += line) += '\n';
  }
  return lines;
}

std::string fitted(int frame, console::WindowSize window) {
  std::string text = introFrame(frame);
  const bool cut = flow::fitFrameToWindow(text, window);
  EXPECT_EQ(cut, text != introFrame(frame)) << window.rows << "x" << window.columns << " frame " << frame;
  return text;
}

TEST(IntroFitting, FrameIsUnchangedWhereItFitsOrTheSizeIsUnknown) {
  // 34 rows: the picture's 33 lines and the cursor's; 40 columns: the picture's widest lines.
  const console::WindowSize sizes[] = {{0, 0}, {24, 0}, {0, 80}, {34, 40}, {40, 80}, {300, 500}};
  for (const console::WindowSize size : sizes) {
    for (int frame = 1; frame <= INTRO_FRAME_COUNT; ++frame) {
      EXPECT_EQ(fitted(frame, size), introFrame(frame)) << size.rows << "x" << size.columns << " frame " << frame;
    }
  }
}

TEST(IntroFitting, SmallWindowShowsTheFramesTopLeftWithoutWrappingOrScrolling) {
  // A narrow and short window: the player's top-left corner, the opening text cut at the edge.
  EXPECT_EQ(fitted(INTRO_FRAME_COUNT, {6, 20}),
            " /////,^^^^^^^^^^^^^\n"
            " o^ %xxxx333333oo33o\n"
            " u  M             iP\n"
            " u  M               \n"
            " u  M  Now Opening C\n");
  // One row short, or one column narrow, of the whole picture.
  EXPECT_EQ(fitted(1, {33, 40}), firstLinesOf(1, 32));
  const auto narrowed = frameLines(fitted(1, {34, 39}));
  ASSERT_EQ(narrowed.size(), flow::PICTURE_LINE_COUNT);
  EXPECT_EQ(narrowed[0], std::string(DEVICE_PICTURE[0].substr(0, 39)));
  EXPECT_EQ(narrowed[2], std::string(DEVICE_PICTURE[2]));
  // Only the cursor's row: nothing is drawn.
  EXPECT_EQ(fitted(1, {1, 80}), "");
  EXPECT_EQ(fitted(1, {2, 1}), " \n");
}

TEST(IntroFitting, EightyByTwentyFourShowsThePlayersScreenInEveryFrame) {
  for (int frame = 1; frame <= INTRO_FRAME_COUNT; ++frame) {
    const std::string text = fitted(frame, {24, 80});
    EXPECT_EQ(text, firstLinesOf(frame, 23)) << "frame " << frame;
    EXPECT_EQ(text.substr(0, text.find('\n')), DEVICE_PICTURE[0]) << "frame " << frame;
  }
  EXPECT_NE(fitted(INTRO_FRAME_COUNT, {24, 80}).find("Now Opening Calculator..."), std::string::npos);
  EXPECT_NE(fitted(4, {24, 80}).find("Calculator               >"), std::string::npos);
}

// One frame as the recording console sees it: a bracketed update of clear and picture, then its hold.
// A frame cut to the window is drawn over the screen instead.
std::string recordedFrame(int frame, const std::string& cutText = "") {
  const unsigned hold = frame == INTRO_FRAME_COUNT ? flow::OPENING_FRAME_HOLD_MS : flow::SCROLL_FRAME_HOLD_MS;
  const std::string drawing = cutText.empty() ? "{clear}" + introFrame(frame) : "{redraw}" + cutText;
  return "{frame}" + drawing + "{/frame}{wait " + std::to_string(hold) + "}";
}

TEST(IntroPlayback, EachFrameIsClearedDrawnWholeAndHeldWithoutColourChanges) {
  ScriptedDialogue session("");
  flow::runIntro(session.dialogue);
  std::string expected;
  for (int frame = 1; frame <= INTRO_FRAME_COUNT; ++frame) expected += recordedFrame(frame);
  EXPECT_EQ(session.transcript(), expected);
  EXPECT_EQ(session.device.sleptMs, 4800U);
}

TEST(IntroPlayback, EachFrameFitsTheWindowAsItIsWhenTheFrameIsDrawn) {
  // 80x24 for the first five frames, then enlarged to 80x40: whole frames from the sixth on.
  ScriptedDialogue session("");
  session.device.windowSizes = {{24, 80}, {24, 80}, {24, 80}, {24, 80}, {24, 80}, {40, 80}};
  flow::runIntro(session.dialogue);
  std::string expected;
  for (int frame = 1; frame <= INTRO_FRAME_COUNT; ++frame) {
    expected += recordedFrame(frame, frame <= 5 ? firstLinesOf(frame, 23) : "");
  }
  EXPECT_EQ(session.transcript(), expected);
  EXPECT_EQ(session.device.sizeQueries, static_cast<std::size_t>(INTRO_FRAME_COUNT));
}

TEST(IntroPlayback, IntroRunsAfterTheKeyWaitAndBeforeTheClearedWelcome) {
  ScriptedDialogue withIntro("Ann\nI\n");
  flow::runProgram(withIntro.dialogue);
  std::string expected = FULL_SCREEN_REQUEST + KEY_WAIT;
  for (int frame = 1; frame <= INTRO_FRAME_COUNT; ++frame) expected += recordedFrame(frame);
  expected += "{249}{clear}Hello, and welcome to the calculator Ann,";
  EXPECT_NE(withIntro.transcript().find(expected), std::string::npos) << withIntro.transcript();

  // Piped, the film is the frames' text alone, byte for byte.
  EXPECT_NE(withIntro.text().find(allFrames()), std::string::npos);

  // The holds are the only time the intro adds to the run.
  ScriptedDialogue withoutIntro("Ann\nS\n");
  flow::runProgram(withoutIntro.dialogue);
  EXPECT_EQ(withIntro.device.sleptMs - withoutIntro.device.sleptMs, 4800U);
}

}  // namespace
