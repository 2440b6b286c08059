#pragma once
// The intro's picture: a music player drawn in characters, and the menu that scrolls on its screen.
// Line numbers here count the picture's lines from 1, top to bottom.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace flow {

inline constexpr std::size_t PICTURE_LINE_COUNT = 33;

// The player as the film's first frame shows it, its menu at the top of the list.
extern const std::array<std::string_view, PICTURE_LINE_COUNT> DEVICE_PICTURE;

// The player's screen: lines 4 to 13 of the picture. Each of them is a fixed left edge, a cell that
// changes from frame to frame, and a fixed right edge.
inline constexpr std::size_t WINDOW_FIRST_LINE = 4;
inline constexpr std::size_t WINDOW_LAST_LINE = 13;
inline constexpr std::size_t LEFT_EDGE_WIDTH = 5;
inline constexpr std::size_t CELL_WIDTH = 30;
inline constexpr std::size_t RIGHT_EDGE_WIDTH = 4;

// An entry's cell is two spaces, the label padded to this width, then ">  ".
inline constexpr std::size_t ENTRY_LABEL_WIDTH = 25;

// The menu's entries, top to bottom, as they scroll through the window.
extern const std::array<std::string_view, 6> MENU_STRIP;

// The label on row `row` (from 0) of the column that scrolls through the window: each entry has a
// blank row above it, so entries stand on the odd rows; every row after the last entry is blank.
[[nodiscard]] std::optional<std::string_view> menuStripEntryAt(std::size_t row);

// A whole cell of the opening frame, and the picture line it stands on.
struct WindowText {
  std::size_t line;
  std::string_view cell;
};

// The last frame's window: these two texts, every other cell blank.
extern const std::array<WindowText, 2> OPENING_FRAME_TEXTS;

}  // namespace flow
