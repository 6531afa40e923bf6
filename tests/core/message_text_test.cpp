/*
 * Checks that shorten_for_message keeps 60 characters by default, counts characters rather than
 * bytes, and adds an ellipsis only when something was cut.
 */
#include "core/message_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

namespace quellmark {
namespace {

TEST(MessageText, QuotesAtMostSixtyCharactersOfAValue) {
  const std::string wide = "\xE7\x95\x8C";  // 界, three bytes
  std::string sixty_wide, sixty_one_wide;
  // This makes 180 bytes, so a limit counted in bytes would cut a text that is exactly at the
  // limit.
  for (int i = 0; i < 60; ++i) sixty_wide += wide;
  sixty_one_wide = sixty_wide + wide;
  const struct {
    std::string text;
    std::string shortened;
  } cases[] = {
      {"", ""},
      {"Dark", "Dark"},
      {std::string(60, 'e'), std::string(60, 'e')},
      {std::string(61, 'e'), std::string(60, 'e') + "\u2026"},
      {std::string(10'000'000, 'e'), std::string(60, 'e') + "\u2026"},
      {sixty_wide, sixty_wide},
      {sixty_one_wide, sixty_wide + "\u2026"},
      // A four-byte character as the sixtieth is kept whole.
      {std::string(59, 'a') + "\xF0\x9F\x98\x80" + "b", std::string(59, 'a') + "\xF0\x9F\x98\x80\u2026"},
  };
  for (const auto& c : cases) {
    // Only the first 80 bytes are traced, which keeps the ten-million-character case out of a
    // failure report.
    SCOPED_TRACE(c.text.substr(0, 80));
    const std::string got = shorten_for_message(c.text);
    EXPECT_EQ(got, c.shortened);
    EXPECT_TRUE(is_valid_utf8(got));
  }
  EXPECT_EQ(shorten_for_message("abcdef", 3), "abc\u2026");
}

}  // namespace
}  // namespace quellmark
