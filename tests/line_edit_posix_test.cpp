// The terminal's line editor as a pure model: keys in, what the program reads and the line with its
// cursor out. The table of cases is shared with the page's editor (tests/cases/line_editing.txt).

#include "console/line_edit.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/case_file.h"

namespace {

using console::EditKeys;
using console::LineEdit;
using test_support::CaseFile;

// What a sequence of keys gives: the reads in the case file's notation, the line, the cursor's byte.
struct Edited {
  std::string reads;
  std::string line;
  std::size_t cursor = 0;
};

Edited typeAll(LineEdit& edit, std::string_view keys) {
  Edited edited;
  while (!keys.empty()) {
    const console::Typed typed = edit.type(keys);
    keys.remove_prefix(typed.used);
    if (typed.handedOver) {
      const console::HandedOver& line = *typed.handedOver;
      edited.reads += line.endsInput ? std::string("<end>") : line.text + (line.lineEnd ? "\n" : "");
    }
  }
  edited.line = edit.text();
  edited.cursor = edit.clusterStart(edit.cursor());
  return edited;
}

EditKeys keysOf(const CaseFile& cases, std::string_view settings) {
  EditKeys keys;
  std::istringstream words{std::string(settings)};
  std::string word;
  while (words >> word) {
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const auto byte = static_cast<unsigned char>(cases.decode(word.substr(equals + 1)).front());
    if (name == "erase") keys.erase = byte;
    if (name == "kill") keys.kill = byte;
    if (name == "werase") keys.wordErase = byte;
    if (name == "eof") keys.endOfInput = byte;
    if (name == "lnext") keys.literalNext = byte;
  }
  return keys;
}

TEST(LineEdit, EveryRowOfTheSharedTableReadsAndLeavesTheLineAsItSays) {
  const CaseFile cases("line_editing.txt");
  ASSERT_FALSE(cases.lines().empty());
  EditKeys keys;
  for (const auto& row : cases.lines()) {
    if (row.fields.front().rfind("keys", 0) == 0) {
      keys = keysOf(cases, std::string_view(row.fields.front()).substr(4));
      continue;
    }
    ASSERT_EQ(row.fields.size(), 3U) << "line " << row.number;
    LineEdit edit(keys);
    const Edited edited = typeAll(edit, cases.decode(row.fields[0]));
    std::size_t cursor = std::string::npos;
    const std::string line = cases.decode(row.fields[2], '#', &cursor);
    EXPECT_EQ(edited.reads, cases.decode(row.fields[1])) << "line " << row.number << ": " << row.fields[0];
    EXPECT_EQ(edited.line, line) << "line " << row.number << ": " << row.fields[0];
    EXPECT_EQ(edited.cursor, cursor) << "line " << row.number << ": " << row.fields[0];
  }
}

}  // namespace
