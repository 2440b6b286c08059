// The reader of the case files that the C++ and the JavaScript tests share: it reads each escape as
// the JavaScript reader does, and refuses what that one refuses.

#include "support/case_file.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace {

std::string hexOf(std::string_view bytes) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += HEX[byte >> 4];
    hex += HEX[byte & 0xf];
  }
  return hex;
}

TEST(CaseFile, EveryFieldOfTheTableOfEscapesReadsAsItSaysOrIsRefused) {
  const test_support::CaseFile cases("case_escapes.txt");
  ASSERT_FALSE(cases.lines().empty());
  for (const auto& row : cases.lines()) {
    ASSERT_EQ(row.fields.size(), 2U) << "line " << row.number;
    const std::string& field = row.fields[0];
    if (row.fields[1] == "refused") {
      EXPECT_NONFATAL_FAILURE(static_cast<void>(cases.decode(field)), field);
    } else {
      EXPECT_EQ(hexOf(cases.decode(field)), row.fields[1]) << "line " << row.number << ": " << field;
    }
  }
}

}  // namespace
