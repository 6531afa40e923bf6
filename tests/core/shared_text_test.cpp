#include "core/shared_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quellmark {
namespace {

TEST(SharedText, CopiesShareOneBufferAndTextsMadeApartCompareByTheirCharacters) {
  const SharedText key("c:\\apps\\sync.exe");
  const SharedText copy = key;
  const SharedText apart(std::string("c:\\apps\\sync.exe"));
  EXPECT_EQ(copy.data(), key.data());
  EXPECT_TRUE(copy.shares_with(key));
  EXPECT_NE(apart.data(), key.data());
  EXPECT_FALSE(apart.shares_with(key));
  EXPECT_EQ(apart, key);
  EXPECT_EQ(copy, key);
  EXPECT_EQ(key, std::string_view(copy));
  EXPECT_EQ(key, "c:\\apps\\sync.exe");
  EXPECT_EQ(std::string(key), "c:\\apps\\sync.exe");
  std::ostringstream out;
  out << key;
  EXPECT_EQ(out.str(), "c:\\apps\\sync.exe");

  const SharedText empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, SharedText(""));
  EXPECT_EQ(empty.view(), "");
}

// It stands in for the std::string it replaced in error messages: a C string, a search and joins.
TEST(SharedText, ReadsAsACStringAndJoinsAsAStdString) {
  const SharedText made = SharedText::make(3, [](char* chars) { std::memcpy(chars, "abc", 3); });
  const SharedText texts[] = {SharedText("Access is denied."), made, SharedText()};
  for (const SharedText& text : texts) {
    SCOPED_TRACE(std::string(text));
    EXPECT_EQ(std::strlen(text.c_str()), text.size());
    EXPECT_EQ(std::string(text.c_str()), text.view());
  }
  const SharedText denied("Access is denied.");
  EXPECT_EQ(denied.find("is"), 7u);
  EXPECT_EQ(denied.find("s", 5), 5u);
  EXPECT_EQ(denied.find("s", 6), 8u);
  EXPECT_EQ(denied.find("absent"), std::string::npos);
  EXPECT_EQ("Open: " + denied, "Open: Access is denied.");
  EXPECT_EQ(std::string("Open: ") + denied, "Open: Access is denied.");
  EXPECT_EQ(denied + " (5)", "Access is denied. (5)");
  EXPECT_EQ(denied + std::string_view(" (5)"), "Access is denied. (5)");
}

// The order is std::string's: bytes compared unsigned, a prefix first.
TEST(SharedText, OrdersAsStdStringDoes) {
  const std::vector<std::string> texts = {"", "a", "ab", "b", "B", "\xC3\x84", "\x7F", "a\xFF"};
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      SCOPED_TRACE(a + " | " + b);
      const SharedText x(a), y(b);
      EXPECT_EQ(x <=> y, a <=> b);
      EXPECT_EQ(x <=> std::string_view(b), a <=> b);
      EXPECT_EQ(std::string_view(a) <=> y, a <=> b);
      EXPECT_EQ(x == y, a == b);
      EXPECT_EQ(x == b, a == b);
    }
  }
}

TEST(SharedText, ACopyOutlivesTheOriginalAndAMovedTextIsEmpty) {
  auto original = std::make_unique<SharedText>(std::string(40, 'x'));
  SharedText copy = *original;
  original.reset();
  EXPECT_EQ(copy, std::string(40, 'x'));

  SharedText moved = std::move(copy);
  EXPECT_TRUE(copy.empty());  // NOLINT: the moved-from state is what is checked
  EXPECT_EQ(moved, std::string(40, 'x'));
  copy = moved;
  EXPECT_TRUE(copy.shares_with(moved));
  const SharedText& same = copy;
  copy = same;  // assigned to itself, it keeps the text
  EXPECT_EQ(copy, moved);
  copy = SharedText("other");
  EXPECT_EQ(copy, "other");
  EXPECT_EQ(moved, std::string(40, 'x'));
  moved = std::move(copy);
  EXPECT_EQ(moved, "other");

  const SharedText made = SharedText::make(3, [](char* out) {
    out[0] = 'a';
    out[1] = 'b';
    out[2] = 'c';
  });
  EXPECT_EQ(made, "abc");
  EXPECT_TRUE(SharedText::make(0, [](char*) { FAIL() << "an empty text has no buffer"; }).empty());
}

// Copies made and dropped on several threads at once leave the count right: the text stays
// readable until the last copy goes (AddressSanitizer would see it freed early or twice).
TEST(SharedText, CopiesOnSeveralThreadsKeepTheCountRight) {
  SharedText text(std::string(64, 'k'));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&text] {
      for (int i = 0; i < 20000; ++i) {
        SharedText copy = text;
        SharedText again = copy;
        if (again.size() != 64) std::abort();
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(text, std::string(64, 'k'));
}

}  // namespace
}  // namespace quellmark
