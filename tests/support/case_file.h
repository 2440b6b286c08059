#pragma once
// The case files under tests/cases/ that the C++ and the JavaScript tests both read: rows of fields
// separated by tabs, in a small escape language (the files' headers describe each): \xHH, \t, \n, \r,
// \\, \#, \< and <Name> for a key named on a `key NAME BYTES` line.

#include <gtest/gtest.h>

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

  // A field's bytes. With a `marker`, an unescaped occurrence of it is left out and its place given.
  [[nodiscard]] std::string decode(std::string_view field, char marker = '\0', std::size_t* markerAt = nullptr) const {
    std::string bytes;
    for (std::size_t next = 0; next < field.size(); ++next) {
      const char c = field[next];
      if (c == '\\' && next + 1 < field.size()) {
        const char escaped = field[++next];
        switch (escaped) {
          case 'x':
            bytes += static_cast<char>(std::stoi(std::string(field.substr(next + 1, 2)), nullptr, 16));
            next += 2;
            break;
          case 't':
            bytes += '\t';
            break;
          case 'n':
            bytes += '\n';
            break;
          case 'r':
            bytes += '\r';
            break;
          default:
            bytes += escaped;
        }
      } else if (c == '<' && field.find('>', next) != std::string_view::npos) {
        const std::size_t close = field.find('>', next);
        const std::string name(field.substr(next + 1, close - next - 1));
        const auto key = keys_.find(name);
        if (key == keys_.end()) {
          bytes += c;  // not a name: < as itself
          continue;
        }
        bytes += key->second;
        next = close;
      } else if (marker != '\0' && c == marker && markerAt != nullptr) {
        *markerAt = bytes.size();
      } else {
        bytes += c;
      }
    }
    return bytes;
  }

 private:
  std::map<std::string, std::string, std::less<>> keys_;
  std::vector<CaseLine> lines_;
};

}  // namespace test_support
