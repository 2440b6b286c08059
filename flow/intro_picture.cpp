/*
 * Holds the constant data of the intro film and the lookup that turns a row of the scrolling
 * column into a menu label. The frame composer in flow/intro.cpp copies the picture's lines
 * outside the player's screen whole; from the lines inside it, it takes just the two edges and
 * fills the cell between them from the menu strip or, in the last frame, from the opening texts.
 * The compile-time checks tie this data to the widths in the header, so an edit that breaks the
 * cutting stops the build.
 */
#include "flow/intro_picture.h"

#include <algorithm>

namespace flow {

// The picture is written here as it shows on the screen, one row a line.
// clang-format off
constexpr std::array<std::string_view, PICTURE_LINE_COUNT> DEVICE_PICTURE{
    " /////,^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^   ",
    " o^ %xxxx333333oo33oo3o33333333333oo  / ",
    " u  M             iPod      |||||  M  /",
    " u  M                              N  ,",
    " u  M  Music                    >  H  ,",
    " u^ M                              H  ,",
    " u^ M  Extras                   >  H  ,",
    " u^ M                              H  ,",
    " u^ M  Settings                 >  H  ,",
    " u^^M                              H  ,",
    " u^^M  Shuffle Songs            >  H  ^",
    " u^^M                              H  ^",
    " X^^M  Backlight                >  H  ^",
    " X^^Nyyyyyyyyyyyyyyyy88888888888888M  ^",
    " X,,,^^^^^^^^^                        ^",
    " X,,,,,^^^^^^^^                       ^",
    " X,,,,,^^^^^^^^   ^^^^                ^",
    " X,,,,,,^^^^^^,///,//////,            ^",
    " X,,,,,,,^^,///(<<<<<<<<</(/^         ^",
    " X,,,,,,,,/<<(<<<<<<<<<<<<(<</        ^",
    " X,/,,,,,(&<<<<<&&////<&&<<<&&/       ^",
    " X///,,,/&&&&%%&/      /&&<<&&&^      ^",
    " X//////<(//%%%%        <%%%////      ^",
    " X//////<%ooooo3^       %ooooo%/      ,",
    " X///////o3333333<,^^^/o333oo33,      ,",
    " 8///////<33333333333333333333/^^     ,",
    " 8/////////%333xxxxxxxxxx333%/^^^^^   ,",
    " 8/<<(///////&3xxx%%o%xx3o&/,^^^^^^^  ,",
    " y(<<<</////////(<&&&<<//,,,^^^^^^^^^ /",
    " y<<<<<<//////////////,,,,,,,,^^^^^^^^/",
    " 8(<<<<<(//////////////,,,,,,,,^^^^^^^<",
    "  uu3o%%%&&<<<<<<(/////////////////CJ<^ ",
    "  ^,,/////////////////////////////,,^^ ",
};
// clang-format on

constexpr std::array<std::string_view, 6> MENU_STRIP{
    "Music", "Extras", "Settings", "Shuffle Songs", "Backlight", "Calculator",
};

// The composer appends these cells as they are, without padding, so the spaces on both sides are
// part of the layout and bring each text to the full 30 characters.
constexpr std::array<WindowText, 2> OPENING_FRAME_TEXTS{{
    {5, "  Now Opening Calculator...   "},
    {13, "               Please wait... "},
}};

// The frames are cut from these lines by fixed widths; a line of another shape would shift them.
// (std::all_of rather than the ranges form: the libc++ of LLVM 14 has no ranges algorithms.)
static_assert(std::all_of(DEVICE_PICTURE.begin() + WINDOW_FIRST_LINE - 1, DEVICE_PICTURE.begin() + WINDOW_LAST_LINE,
                          [](std::string_view line) {
                            // 5 + 30 + 4 makes 39 characters. Lines outside the window are copied
                            // whole and may have other widths.
                            return line.size() == LEFT_EDGE_WIDTH + CELL_WIDTH + RIGHT_EDGE_WIDTH;
                          }));
// The composer pads by 25 minus the label's length, in unsigned arithmetic: "Shuffle Songs" gets
// 12 spaces, but a label of 26 characters would wrap to a huge count.
static_assert(std::all_of(MENU_STRIP.begin(), MENU_STRIP.end(),
                          [](std::string_view label) { return label.size() <= ENTRY_LABEL_WIDTH; }));
// A text on a line outside the window would never be drawn, because the composer looks for opening
// texts on window lines only.
static_assert(std::all_of(OPENING_FRAME_TEXTS.begin(), OPENING_FRAME_TEXTS.end(), [](const WindowText& text) {
  return text.cell.size() == CELL_WIDTH && text.line >= WINDOW_FIRST_LINE && text.line <= WINDOW_LAST_LINE;
}));

std::optional<std::string_view> menuStripEntryAt(std::size_t row) {
  // Halving an odd row gives the entry's index: row 1 is Music, row 11 is Calculator. The film
  // does ask beyond the strip: frame 14 starts at row 12, so its bottom line asks for row 21.
  if (row % 2 == 0 || row / 2 >= MENU_STRIP.size()) return std::nullopt;
  return MENU_STRIP[row / 2];
}

}  // namespace flow
