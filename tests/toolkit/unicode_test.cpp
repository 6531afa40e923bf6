#include "toolkit/unicode.h"

#include <gtest/gtest.h>

namespace quellmark::toolkit {
namespace {

TEST(ToolkitUnicode, LowerCaseMapsEveryScriptTheTableCovers) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {
           Case{"Quellmark.EXE", "quellmark.exe"},
           Case{"ÄÖÜ Straße", "äöü straße"},
           Case{"ΑΒΓ ΣΊΣΥΦΟΣ", "αβγ σίσυφοσ"},  // final sigma stays unconditional
           Case{"ПРИВЕТ", "привет"},
           Case{"İstanbul", "i\xCC\x87stanbul"},  // one letter becomes two code points
           Case{"ＡＢＣ", "ａｂｃ"},              // full-width forms
           Case{"𐐀𐐁", "𐐨𐐩"},                      // outside the basic plane
           Case{"已經小寫 123", "已經小寫 123"},
           Case{"", ""},
       }) {
    EXPECT_EQ(to_lower(c.in), c.out) << c.in;
  }
}

TEST(ToolkitUnicode, InvalidUtf8PassesThroughUnchanged) {
  std::string bad =
      "A\xFF"
      "B\xC3"
      "C\xED\xA0\x80"
      "D";  // stray, truncated, surrogate
  EXPECT_EQ(to_lower(bad),
            "a\xFF"
            "b\xC3"
            "c\xED\xA0\x80"
            "d");
}

TEST(ToolkitUnicode, TrimRemovesOnlyWhiteSpace) {
  EXPECT_EQ(trim_white_space("  \t\r\n abc \n"), "abc");
  // No-break, ideographic and line separator spaces are White_Space; zero width space is not.
  EXPECT_EQ(trim_white_space("\xC2\xA0\xE3\x80\x80x y\xE2\x80\xA8"), "x y");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx\xE2\x80\x8B"), "\xE2\x80\x8Bx\xE2\x80\x8B");
  EXPECT_EQ(trim_white_space(" \xC2\xA0 "), "");
  EXPECT_EQ(trim_white_space("a\xA0"), "a\xA0") << "a lone continuation byte is not a space";
  EXPECT_TRUE(is_white_space(0x85));
  EXPECT_FALSE(is_white_space(0x1C));
}

TEST(ToolkitUnicode, SplitCutsAtEveryWhiteSpaceAndDropsEmptyPieces) {
  using Words = std::vector<std::string_view>;
  struct Case {
    std::string_view text;
    Words words;
  };
  const Case cases[] = {
      {"", {}},
      {" \t\xE3\x80\x80 ", {}},
      {"one", {"one"}},
      {"  one  two ", {"one", "two"}},
      {"a\xC2\xA0" "b\xE2\x80\xA9" "c\xC2\x85" "d", {"a", "b", "c", "d"}},
      {"a\xE2\x80\x8B" "b", {"a\xE2\x80\x8B" "b"}},  // zero width space joins
      {"\xFF \xC3", {"\xFF", "\xC3"}},                // broken bytes stay in their words
  };
  for (const Case& c : cases) EXPECT_EQ(split_white_space(c.text), c.words) << c.text;
}

TEST(ToolkitUnicode, FirstCharactersNeverSplitASequence) {
  struct Case {
    std::string_view text;
    std::size_t characters;
    std::string_view kept;
  };
  const Case cases[] = {
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"abc", 9, "abc"},
      {"", 2, ""},
      {"\xE5\x84\xAA\xE5\x85\x88\xE9\xA0\x86", 2, "\xE5\x84\xAA\xE5\x85\x88"},
      {"a\xF0\x9F\x98\x80" "b", 2, "a\xF0\x9F\x98\x80"},
      // Continuation bytes with no lead before them go with the first character.
      {"\x80\x80" "a", 1, "\x80\x80" "a"},
      {"abc", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(first_characters(c.text, c.characters), c.kept) << c.text;
}

}  // namespace
}  // namespace quellmark::toolkit
