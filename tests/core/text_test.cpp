#include "core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The trim decodes only where a boundary byte is not plain ASCII; every mix of plain bytes,
// ASCII and Unicode white space, other non-ASCII characters and malformed bytes at either end
// trims exactly as the text's characters say.
TEST(UnicodeTrim, EveryMixOfBoundaryCharactersTrimsByTheWhiteSpaceProperty) {
  struct Piece {
    std::string bytes;
    bool space;
  };
  const std::vector<Piece> pieces = {
      {"a", false},           {"\\", false},        {" ", true},
      {"\t", true},          {"\r\n", true},       {"\x0B\x0C", true},
      {"\x1F", false},       {"\x7F", false},       {"\xC2\x85", true},      // U+0085
      {"\xC2\xA0", true},   {"\xE1\x9A\x80", true},                        // U+1680
      {"\xE2\x80\x8A", true},                                            // U+200A
      {"\xE2\x80\x8B", false},                                           // U+200B
      {"\xE3\x80\x80", true},                                            // U+3000
      {"\xC3\xA9", false},  {"\xF0\x9F\x98\x80", false},                 // é, U+1F600
      {"\x80", false},       {"\xF0\x9F", false},  {"\xFF", false},      // malformed
  };
  const std::string middle = "C:\\App\\x.exe";
  for (const Piece& left : pieces) {
    for (const Piece& right : pieces) {
      for (const Piece& inner : pieces) {
        // left + inner + middle + inner + right: the inner pieces go only when both the outer
        // one and they are white space.
        const std::string text = left.bytes + inner.bytes + middle + inner.bytes + right.bytes;
        std::string expected = middle;
        if (!inner.space || !left.space) expected = inner.bytes + expected;
        if (!left.space) expected = left.bytes + expected;
        if (!inner.space || !right.space) expected += inner.bytes;
        if (!right.space) expected += right.bytes;
        EXPECT_EQ(trim_unicode_white_space(text), expected) << text;
      }
    }
  }
  EXPECT_EQ(trim_unicode_white_space(""), "");
  EXPECT_EQ(trim_unicode_white_space(" \xE3\x80\x80\t"), "");
  EXPECT_EQ(trim_unicode_white_space("x"), "x");
}

TEST(AsciiText, CaseInsensitiveEqualityFoldsOnlyAsciiLetters) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"C:\\APP.exe", "c:\\app.EXE", true},
      {"app.exe", "app.exf", false},
      {"[", "{", false},  // 0x5B and 0x7B differ by the case bit but are not letters
      {"@", "`", false},
      {"\xC3\x84", "\xC3\xA4", false},  // Ä, ä
      {"\xC3\x84", "\xC3\x84", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(ascii_iequals(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace quellmark
