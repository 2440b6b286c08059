#include "calculator/operations_menu.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace calculator {

namespace {

// The box is drawn once, at compile time: the menu writes it before every question.
constexpr std::string_view BOX_TOP = "________________________\n";
constexpr std::string_view BOX_HEADING = "|       OPTIONS        |\n";
constexpr std::string_view BOX_BOTTOM = "|______________________|\n";
constexpr std::size_t BOX_LINE_SIZE = BOX_TOP.size();  // the line end included
constexpr std::string_view ROW_START = "|[";           // then the key
constexpr std::string_view KEY_END = "] ";             // then the label, padded with spaces
constexpr std::string_view ROW_END = "|\n";
constexpr std::size_t LABEL_WIDTH = BOX_LINE_SIZE - ROW_START.size() - 1 - KEY_END.size() - ROW_END.size();

// The help's row; the box shows only the first of its keys.
constexpr std::string_view HELP_KEYS = "hH";
constexpr std::string_view HELP_LABEL = "for definitions";

// The classic algorithms rather than std::ranges, which the libc++ of LLVM 14 and of Emscripten
// lack; they are constexpr in C++20.
constexpr std::array<char, OPERATIONS.size()> TOPIC_KEYS = [] {
  std::array<char, OPERATIONS.size()> keys{};
  std::transform(OPERATIONS.begin(), OPERATIONS.end(), keys.begin(),
                 [](const Operation& operation) { return operation.key; });
  return keys;
}();

constexpr std::array<char, OPERATIONS.size() + HELP_KEYS.size()> MENU_KEYS = [] {
  std::array<char, OPERATIONS.size() + HELP_KEYS.size()> keys{};
  std::copy(HELP_KEYS.begin(), HELP_KEYS.end(), std::copy(TOPIC_KEYS.begin(), TOPIC_KEYS.end(), keys.begin()));
  return keys;
}();

constexpr bool keysAreDistinct() {
  for (auto key = MENU_KEYS.begin(); key != MENU_KEYS.end(); ++key) {
    if (std::find(key + 1, MENU_KEYS.end(), *key) != MENU_KEYS.end()) return false;
  }
  return true;
}
static_assert(keysAreDistinct(), "each operation needs a key of its own, and none of the help's");
static_assert(std::all_of(OPERATIONS.begin(), OPERATIONS.end(),
                          [](const Operation& operation) { return operation.menuLabel.size() <= LABEL_WIDTH; }) &&
                  HELP_LABEL.size() <= LABEL_WIDTH,
              "every label fits the operations box");

constexpr std::size_t BOX_LINE_COUNT = OPERATIONS.size() + 4;  // top, heading, the help's row, bottom

constexpr std::array<char, BOX_LINE_COUNT * BOX_LINE_SIZE> drawOperationsBox() {
  std::array<char, BOX_LINE_COUNT * BOX_LINE_SIZE> box{};
  char* end = box.data();
  const auto append = [&end](std::string_view text) { end = std::copy(text.begin(), text.end(), end); };
  const auto appendRow = [&](char key, std::string_view label) {
    append(ROW_START);
    *end++ = key;
    append(KEY_END);
    append(label);
    end = std::fill_n(end, LABEL_WIDTH - label.size(), ' ');
    append(ROW_END);
  };
  append(BOX_TOP);
  append(BOX_HEADING);
  for (const Operation& operation : OPERATIONS) appendRow(operation.key, operation.menuLabel);
  appendRow(HELP_KEYS.front(), HELP_LABEL);
  append(BOX_BOTTOM);
  return box;
}

constexpr std::array<char, BOX_LINE_COUNT* BOX_LINE_SIZE> OPERATIONS_BOX = drawOperationsBox();

constexpr std::string_view viewOf(const auto& characters) { return {characters.data(), characters.size()}; }

}  // namespace

constinit const console::ChoicePrompt OPERATION_CHOICE{
    viewOf(OPERATIONS_BOX), "Please enter an option or operation from above: ", viewOf(MENU_KEYS)};
constinit const console::ChoicePrompt HELP_TOPIC_CHOICE{
    {},
    "Please enter a number corresponding to the operation which you would like to know about from above: ",
    viewOf(TOPIC_KEYS)};

}  // namespace calculator
