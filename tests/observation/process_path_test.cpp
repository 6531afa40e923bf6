#include "observation/process_path.h"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

TEST(ProcessPath, NormalizeTrimsUnicodeSpaceAndTurnsSlashes) {
  struct Case {
    std::string input, expected;
  };
  const Case cases[] = {
      {"C:/Games/App.exe", "C:\\Games\\App.exe"},
      {"  C:\\Games\\App.exe\t\r\n", "C:\\Games\\App.exe"},
      {"\xE3\x80\x80" "C:/x.exe" "\xC2\xA0", "C:\\x.exe"},  // U+3000 and U+00A0
      {"C:/a/../b//c.exe", "C:\\a\\..\\b\\\\c.exe"},         // nothing else is resolved
      {"\\\\?\\C:/X.EXE", "\\\\?\\C:\\X.EXE"},               // prefixes and case untouched
      {"\xE5\xBF\xAB.exe", "\xE5\xBF\xAB.exe"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_process_path(c.input), c.expected) << c.input;
}

TEST(ProcessPath, NamesEqualTrimmedIgnoresAsciiCaseOnly) {
  EXPECT_TRUE(names_equal_trimmed(" Notepad.EXE ", "notepad.exe"));
  EXPECT_FALSE(names_equal_trimmed("notepad.exe", "notepad.ex"));
  EXPECT_FALSE(names_equal_trimmed("\xC3\x84.exe", "\xC3\xA4.exe"));  // Ä vs ä
}

}  // namespace
}  // namespace quellmark
