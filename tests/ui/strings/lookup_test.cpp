// The lookup: the fallback chain of a locale, the key shown when nothing holds it, the current
// locale, and placeholder filling.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/strings/strings.h"

namespace quellmark {
namespace {

// Restores the process-wide locale, which other tests expect to be "en".
class CurrentLocale : public ::testing::Test {
 protected:
  // Runs after the body even when a fatal assertion returned early, so a failing test does not
  // leave its locale to the next one.
  void TearDown() override { set_current_locale("en"); }
};

// These lookups name their locale as an argument and never touch the current one, so the test
// needs no fixture.
TEST(Translate, FollowsTheFallbackChainOfTheLocale) {
  // A table under a made-up locale would show which step found the text; with only "en" and
  // "zh-TW" the chain shows in which table answers.
  struct Case {
    const char* locale;
    const char* key;
    // Empty means the key was found at no step of the chain, English included; it is a different
    // answer from a key whose text is empty.
    std::optional<std::string_view> text;
  };
  const Case cases[] = {
      {"zh-TW", "common.none", "無"},
      {"en", "common.none", "None"},
      {"zh-TW-x-test", "common.none", "無"},      // cut to zh-TW-x, "-x" trimmed: zh-TW
      {"zh-TW-x-x-test", "common.none", "無"},    // "-x" trimmed as often as it ends so
      {"zh-TW-Hant", "common.none", "無"},        // cut once: zh-TW
      {"zh", "common.none", "None"},              // no table: English
      {"", "common.none", "None"},
      {"fr-CA-x-abc", "common.none", "None"},
      {"zh-tw", "common.none", "None"},           // locale names count case
      {"ZH-TW", "common.none", "None"},
      {"zh-TW", "_version", "1"},
      {"en", "_version", "1"},
      {"zh-TW", "common.None", std::nullopt},     // keys count case
      {"zh-TW", "settings.expose_all_priority_values_help_help", std::nullopt},
      {"en", "", std::nullopt},
      {"zh-TW", "common", std::nullopt},
      {"zh-TW", "common.none ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.key);
    // The three entry points get the same arguments and must agree on each row, so a change to the
    // chain in one of them alone shows up here.
    EXPECT_EQ(translate(c.locale, c.key), c.text);
    EXPECT_EQ(translate_borrowed_key(c.locale, c.key), c.text);
    EXPECT_EQ(translate_literal_key(c.locale, c.key), c.text);
  }
}

// Compares addresses, not characters. The second call passes temporary strings that die at the end
// of the statement, so a view into the arguments or into a fresh copy could not share the first
// call's address. The ASSERT comes first because dereferencing an empty optional is undefined.
TEST(Translate, GivesViewsIntoTheTablesThatStayTheSame) {
  const auto first = translate("zh-TW", "tray.exit");
  const auto second = translate(std::string("zh-TW"), std::string("tray.exit"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->data(), second->data());
}

TEST_F(CurrentLocale, StartsEnglishAndIsReplacedWhole) {
  EXPECT_EQ(*current_locale(), "en");
  // The shared pointer owns the string it was given, so the change below has to install a new
  // string and leave this one as it was.
  const std::shared_ptr<const std::string> held = current_locale();
  set_current_locale("zh-TW");
  EXPECT_EQ(*current_locale(), "zh-TW");
  EXPECT_EQ(*held, "en");  // a reader keeps the string it took
  // The view covers 5 characters of a longer literal with no terminator after them. Reading up to
  // the terminator would store "fr-CA-x-abc" instead of "fr-CA".
  set_current_locale(std::string_view("fr-CA-x-abc", 5));
  EXPECT_EQ(*current_locale(), "fr-CA");
}

// The locale is stored as written and resolved at lookup: "fr-CA-x-abc" has no table and shows the
// English "Exit". A key that no table holds comes back unchanged, the empty key included.
TEST_F(CurrentLocale, TranslateOrKeyFollowsItAndShowsMissingKeysAsWritten) {
  struct Case {
    const char* locale;
    const char* key;
    const char* shown;
  };
  const Case cases[] = {
      {"zh-TW", "common.none", "無"},
      {"en", "common.none", "None"},
      {"zh", "common.none", "None"},
      {"", "tray.exit", "Exit"},
      {"fr-CA-x-abc", "tray.exit", "Exit"},
      {"zh-TW", "tray.exit", "結束"},
      {"zh-TW", "about.version_help", "about.version_help"},
      {"en", "Common.None", "Common.None"},
      {"zh-TW", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.key);
    set_current_locale(c.locale);
    EXPECT_EQ(translate_or_key(c.key), c.shown);
  }
}

// Callers may fill the result without asking whether the key was found: a key contains no "%{", so
// there is nothing to replace and the pair for "count" goes unused.
TEST_F(CurrentLocale, AMissingKeyFilledWithPlaceholdersStaysTheKey) {
  set_current_locale("zh-TW");
  EXPECT_EQ(fill_placeholders(translate_or_key("status.no_such_message"), {"count"}, {"3"}),
            "status.no_such_message");
  EXPECT_EQ(fill_placeholders(translate_or_key("common.seconds_ago"), {"count"}, {"5"}), "5 秒前");
  set_current_locale("en");
  EXPECT_EQ(fill_placeholders(translate_or_key("common.seconds_ago"), {"count"}, {"5"}), "5s ago");
}

TEST(FillPlaceholders, FillsNamedPlaceholdersOnly) {
  struct Case {
    const char* name;
    std::string_view text;
    std::vector<std::string_view> names;
    // Names and values pair up by index, and the shorter list sets how many pairs there are. With
    // names a, b and the single value 1, "%{a} %{b}" becomes "1 %{b}", because b has no partner.
    std::vector<std::string_view> values;
    std::string_view filled;
  };
  const Case cases[] = {
      {"percent after a placeholder is kept",
       "Memory Trim waiting for system memory load >= %{threshold}%.",
       {"threshold"},
       {"80"},
       "Memory Trim waiting for system memory load >= 80%."},
      {"plain percent signs are kept", "from 1% to 100%", {"count"}, {"5"}, "from 1% to 100%"},
      {"unknown name stays as written", "%{name} at %{path}", {"name"}, {"a.exe"},
       "a.exe at %{path}"},
      {"unused pair is ignored", "Loaded.", {"count"}, {"4"}, "Loaded."},
      {"values are not scanned again", "%{name} and %{x}", {"name", "x"}, {"%{x}", "y"},
       "%{x} and y"},
      {"a repeated name is filled each time", "%{count}/%{count}", {"count"}, {"7"}, "7/7"},
      {"more names than values", "%{a} %{b}", {"a", "b"}, {"1"}, "1 %{b}"},
      {"more values than names", "%{a} %{b}", {"a"}, {"1", "2"}, "1 %{b}"},
      {"the first pair of a name wins", "%{a}", {"a", "a"}, {"1", "2"}, "1"},
      {"names match exactly", "%{Count} %{count}", {"count"}, {"2"}, "%{Count} 2"},
      {"order in the sentence is free", "已儲存 %{name} 的 %{priority} 優先順序規則。",
       {"priority", "name"},
       {"High", "game.exe"},
       "已儲存 game.exe 的 High 優先順序規則。"},
      {"an unclosed placeholder is text", "50%{ of %{count", {"count"}, {"1"},
       "50%{ of %{count"},
      {"percent then brace elsewhere", "%%{count}", {"count"}, {"3"}, "%3"},
      {"empty template", "", {"a"}, {"1"}, ""},
      {"empty value", "[%{a}]", {"a"}, {""}, "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The spans only look at the vectors of the row, which outlive the call.
    EXPECT_EQ(fill_placeholders(c.text, std::span(c.names), std::span(c.values)), c.filled);
  }
  // The initializer-list form is the same call.
  EXPECT_EQ(fill_placeholders("%{action} for %{name}", {"action", "name"}, {"Kill", "x.exe"}),
            "Kill for x.exe");
}

}  // namespace
}  // namespace quellmark
