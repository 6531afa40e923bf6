/*
 * Checks Result with a value, with a failure text, with no value to carry, with an error type of
 * its own and with a value that can only be moved.
 */
#include "core/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace quellmark {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return fail(std::string("not a digit: ") + c);
  return c - '0';
}

TEST(Result, CarriesValueOrFailureText) {
  auto ok = parse_digit('7');
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 7);
  EXPECT_EQ(ok.value_or(-1), 7);

  auto bad = parse_digit('x');
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "not a digit: x");
  EXPECT_EQ(failure_text(bad), "not a digit: x");
  EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, VoidFormAndCustomErrors) {
  // With no value to carry, a default-made Result counts as success.
  Result<void> done;
  EXPECT_TRUE(done);
  Result<void> refused = fail("refused");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "refused");

  enum class Kind { Gone, Denied };
  // With Kind as the error type, error() gives back the enum value itself, not a message.
  Result<std::string, Kind> denied = err(Kind::Denied);
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error(), Kind::Denied);
  Result<std::string, Kind> text = std::string("value");
  EXPECT_EQ(text->size(), 5u);
}

TEST(Result, MoveOnlyValues) {
  Result<std::unique_ptr<int>> owned = std::make_unique<int>(3);
  ASSERT_TRUE(owned);
  // A unique_ptr cannot be copied, so value() is called on an rvalue to move it out.
  std::unique_ptr<int> taken = std::move(owned).value();
  EXPECT_EQ(*taken, 3);
}

}  // namespace
}  // namespace quellmark
