#include "core/text.h"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

TEST(Utf8, ValidationRejectsMalformedSequences) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xE5\xBF\xAB\xE9\x80\x9F", true},  // 快速
      {"\xF0\x9F\x98\x80", true},          // U+1F600
      {"\xC0\xAF", false},                 // overlong '/'
      {"\xE0\x80\xAF", false},             // overlong
      {"\xED\xA0\x80", false},             // surrogate U+D800
      {"\xF4\x90\x80\x80", false},         // past U+10FFFF
      {"\xE5\xBF", false},                 // truncated
      {"\x80", false},                     // lone continuation
      {"a\xFF", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, AppendEncodesEachLengthAtItsBoundaries) {
  struct Case {
    char32_t cp;
    std::string bytes;
  };
  const Case cases[] = {
      {0x24, "$"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x5FEB, "\xE5\xBF\xAB"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    append_utf8(out, c.cp);
    EXPECT_EQ(out, "x" + c.bytes) << static_cast<unsigned>(c.cp);
    EXPECT_TRUE(is_valid_utf8(out));
  }
}

TEST(Utf8, PrefixNeverSplitsACharacter) {
  const std::string text = "ab\xE5\xBF\xAB";  // "ab快"
  EXPECT_EQ(utf8_prefix_length(text, 10), 5u);
  EXPECT_EQ(utf8_prefix_length(text, 5), 5u);
  EXPECT_EQ(utf8_prefix_length(text, 4), 2u);
  EXPECT_EQ(utf8_prefix_length(text, 3), 2u);
  EXPECT_EQ(utf8_prefix_length(text, 2), 2u);
  EXPECT_EQ(utf8_prefix_length(text, 0), 0u);
}

TEST(AsciiText, CaseInsensitiveHelpersLeaveNonAsciiAlone) {
  EXPECT_EQ(ascii_lowercase("C:\\Program Files\\APP.EXE"), "c:\\program files\\app.exe");
  EXPECT_EQ(ascii_lowercase("\xC3\x84"), "\xC3\x84");  // Ä is not ASCII
  EXPECT_TRUE(ascii_iequals("Notepad.EXE", "notepad.exe"));
  EXPECT_FALSE(ascii_iequals("notepad.exe", "notepad.ex"));
  EXPECT_TRUE(starts_with_ascii_icase("Local\\Quellmark.X", "local\\quellmark."));
  EXPECT_TRUE(ends_with_ascii_icase("GAME.Exe", ".exe"));
  EXPECT_FALSE(ends_with_ascii_icase("exe", ".exe"));
  EXPECT_EQ(trim_ascii("\t  value \r\n"), "value");
  EXPECT_EQ(trim_ascii("   "), "");
}

}  // namespace
}  // namespace quellmark
