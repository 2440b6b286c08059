#pragma once
// The case files under tests/cases/ that the C++ and the JavaScript tests both read: rows of fields
// separated by tabs, in a small escape language (the files' headers describe each): \xHH, \t, \n, \r,
// \\, \#, \< and <Name> for a key named on a `key NAME BYTES` line. Both readers take the same
// fields alike and refuse the same ones (tests/cases/case_escapes.txt holds them to that).

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

inline std::string caseFilePath(std::string_view name) {
  return std::string(CALCULATOR_CASES_DIR "/") + std::string(name);
}

struct CaseLine {
  int number = 0;
  std::vector<std::string> fields;
};

class CaseFile {
 public:
  explicit CaseFile(std::string_view fileName) {
    std::ifstream file(caseFilePath(fileName), std::ios::binary);
    if (!file) ADD_FAILURE() << "cannot read " << caseFilePath(fileName);
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
      ++number;
      if (line.empty() || line.front() == '#') continue;
      if (line.rfind("key ", 0) == 0 && line.find('\t') == std::string::npos) {
        std::istringstream words(line.substr(4));
        std::string name;
        std::string bytes;
        words >> name >> bytes;
        keys_[name] = decode(bytes);
        continue;
      }
      CaseLine row{number, {}};
      std::size_t start = 0;
      for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        row.fields.push_back(line.substr(start, tab - start));
      }
      row.fields.push_back(line.substr(start));
      lines_.push_back(std::move(row));
    }
  }

  [[nodiscard]] const std::vector<CaseLine>& lines() const { return lines_; }

  // A field's bytes. With a `marker`, its one unescaped occurrence is left out and its place given.
  // What is not of the escape language (an unknown escape or key name, a bad \x) fails the test
  // that reads it, as the JavaScript reader throws.
  [[nodiscard]] std::string decode(std::string_view field, char marker = '\0', std::size_t* markerAt = nullptr) const {
    return decoded(field, marker, markerAt, false);
  }
  // A field of what is read, where <end> is the end of the input: END_OF_INPUT, a byte that no line
  // read can hold, for it is not UTF-8.
  static constexpr char END_OF_INPUT = '\xff';
  [[nodiscard]] std::string decodeRead(std::string_view field) const { return decoded(field, '\0', nullptr, true); }

 private:
  [[nodiscard]] std::string decoded(std::string_view field, char marker, std::size_t* markerAt, bool end) const {
    const auto fails = [&](std::string_view what) { ADD_FAILURE() << what << " in \"" << field << '"'; };
    std::string bytes;
    bool marked = false;
    for (std::size_t next = 0; next < field.size(); ++next) {
      const char c = field[next];
      if (c == '\\') {
        const char escaped = next + 1 < field.size() ? field[++next] : '\0';
        const auto simple = ESCAPED.find(escaped);
        if (escaped == 'x') {
          const std::string hex(field.substr(next + 1, 2));
          if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
              !std::isxdigit(static_cast<unsigned char>(hex[1]))) {
            fails("a bad \\x escape");
            return bytes;
          }
          bytes += static_cast<char>(std::stoi(hex, nullptr, 16));
          next += 2;
        } else if (simple != ESCAPED.end()) {
          bytes += simple->second;
        } else {
          fails(std::string("an unknown escape \\") + escaped);
          return bytes;
        }
      } else if (c == '<') {
        const std::size_t close = field.find('>', next);
        const std::string name(close == std::string_view::npos ? "" : field.substr(next + 1, close - next - 1));
        const auto key = keys_.find(name);
        if (end && name == "end") {
          bytes += END_OF_INPUT;
        } else if (key != keys_.end()) {
          bytes += key->second;
        } else {
          fails("an unknown key <" + name + ">");
          return bytes;
        }
        next = close;
      } else if (marker != '\0' && c == marker && markerAt != nullptr) {
        if (marked) fails(std::string("a second ") + marker);
        marked = true;
        *markerAt = bytes.size();
      } else {
        bytes += c;
      }
    }
    return bytes;
  }

  // \t \n \r \\ \# \<: a tab, a line feed, a carriage return, a backslash, a # and a <.
  static inline const std::map<char, char> ESCAPED{{'t', '\t'},  {'n', '\n'}, {'r', '\r'},
                                                   {'\\', '\\'}, {'#', '#'},  {'<', '<'}};

  std::map<std::string, std::string, std::less<>> keys_;
  std::vector<CaseLine> lines_;
};

}  // namespace test_support
