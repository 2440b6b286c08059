// The terminal's edit model as a filter, for the run that feeds the same random keys to it and to
// the page's (web/test/line_edit_differential.mjs). One sequence a line on standard input:
//   <keys>\t<the typed bytes in hex>      keys: - for the defaults, or erase=08,kill=15,werase=17,
//                                         eof=04,lnext=16 (any of them, in hex)
// and a line of results for each on standard output:
//   <reads>\t<the line left, in hex>\t<the cursor, as a byte offset into the line>\t<what a search
//   of the earlier lines shows before the line, in hex: empty when none>
// where reads is - for none, or, space-separated: L<hex> for a line handed over by Enter (without its
// line end), D<hex> for one handed over without one, E for the end of the input.

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "console/line_edit.h"

namespace {

std::string hex(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  for (const char byte : bytes) {
    text += DIGITS[static_cast<unsigned char>(byte) >> 4];
    text += DIGITS[static_cast<unsigned char>(byte) & 0xf];
  }
  return text;
}

std::string unhex(std::string_view text) {
  std::string bytes;
  for (std::size_t next = 0; next + 1 < text.size(); next += 2) {
    bytes += static_cast<char>(std::stoi(std::string(text.substr(next, 2)), nullptr, 16));
  }
  return bytes;
}

console::EditKeys keysOf(std::string_view settings) {
  console::EditKeys keys;
  while (!settings.empty() && settings != "-") {
    const std::size_t comma = settings.find(',');
    const std::string_view setting = settings.substr(0, comma);
    const std::size_t equals = setting.find('=');
    const std::string_view name = setting.substr(0, equals);
    const auto byte = static_cast<unsigned char>(std::stoi(std::string(setting.substr(equals + 1)), nullptr, 16));
    if (name == "erase") keys.erase = byte;
    if (name == "kill") keys.kill = byte;
    if (name == "werase") keys.werase = byte;
    if (name == "eof") keys.eof = byte;
    if (name == "lnext") keys.lnext = byte;
    settings = comma == std::string_view::npos ? std::string_view() : settings.substr(comma + 1);
  }
  return keys;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::size_t tab = line.find('\t');
    console::LineEdit edit(keysOf(std::string_view(line).substr(0, tab)));
    const std::string typed = unhex(std::string_view(line).substr(tab + 1));
    std::string_view keys = typed;
    std::string reads;
    while (!keys.empty()) {
      const console::Typed result = edit.type(keys);
      keys.remove_prefix(result.end);
      if (!result.handedOver) continue;
      if (!reads.empty()) reads += ' ';
      const console::HandedOver& read = *result.handedOver;
      if (read.endsInput) {
        reads += 'E';
      } else {
        reads += read.lineEnd ? 'L' : 'D';
        reads += hex(read.text);
      }
    }
    std::cout << (reads.empty() ? "-" : reads) << '\t' << hex(edit.text()) << '\t' << edit.clusterStart(edit.cursor())
              << '\t' << hex(edit.searchPrompt()) << '\n';
  }
}
