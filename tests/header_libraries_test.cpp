// The two header-only libraries reach both builds.

#include <gtest/gtest.h>

#include <toml++/toml.h>
#include <nlohmann/json.hpp>

namespace {

// Without exceptions toml::parse returns a parse_result that may hold an error; with them it would
// return a plain table, and succeeded() would not compile.
TEST(HeaderLibraries, TomlPlusPlusParsesWithoutExceptions) {
  toml::parse_result parsed = toml::parse("[general]\nenabled = true\nname = 'x'\n");
  ASSERT_TRUE(parsed.succeeded());
  EXPECT_EQ(parsed.table()["general"]["enabled"].value<bool>(), true);
  EXPECT_EQ(parsed.table()["general"]["name"].value<std::string>(), "x");
  EXPECT_FALSE(toml::parse("[").succeeded());
}

TEST(HeaderLibraries, NlohmannJsonRoundTrips) {
  // The last argument turns exceptions off, so malformed text gives a discarded value.
  const auto value = nlohmann::json::parse(R"({"id":7,"kind":"begin"})", nullptr, false);
  ASSERT_FALSE(value.is_discarded());
  EXPECT_EQ(value.at("id").get<int>(), 7);
  EXPECT_EQ(value.dump(), R"({"id":7,"kind":"begin"})");
  EXPECT_TRUE(nlohmann::json::parse("{", nullptr, false).is_discarded());
}

}  // namespace
