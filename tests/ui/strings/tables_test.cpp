// The two compiled-in string tables: the same keys in the same order, the same placeholders, and
// Traditional Chinese texts that follow the tables' rules (Taiwan terms, full-width punctuation,
// Latin names kept, Big5-safe characters). Runs in both builds.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>

#include "core/text.h"
#include "ui/strings/locale_data.h"
#include "ui/strings/strings.h"
#include "ui/strings/table_text.h"

namespace quellmark {
namespace {

using testing::code_points;
using testing::entries_of;
using testing::is_cjk_ideograph;
using testing::placeholder_names;

// Rows in each locale, "_version" included. The area counts in the key test add up to 1098, and
// the version row makes 1099, so adding or removing a text changes this number and the count of
// its area together.
constexpr std::size_t kEntries = 1099;

// Holds views, not copies, of the entries. Of two rows with the same key emplace keeps the first,
// and a locale without a source gives an empty map.
std::map<std::string_view, std::string_view> as_map(std::string_view locale) {
  std::map<std::string_view, std::string_view> out;
  for (const LocaleEntry& e : entries_of(locale)) out.emplace(e.key, e.text);
  return out;
}

// A key without a dot is its own area: find gives npos and substr then takes the whole key.
// "process_list.pid" gives "process_list".
std::string_view area_of(std::string_view key) { return key.substr(0, key.find('.')); }

TEST(StringTables, BothLocalesHoldTheSameKeysInByteOrderAfterTheVersion) {
  const auto sources = locale_sources();
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].locale, "en");
  EXPECT_EQ(sources[1].locale, "zh-TW");
  for (const LocaleSource& source : sources) {
    SCOPED_TRACE(std::string(source.locale));
    // Fatal, because the loop that compares the two locales indexes both entry lists up to
    // kEntries.
    ASSERT_EQ(source.entries.size(), kEntries);
    EXPECT_EQ(source.entries[0].key, "_version");
    EXPECT_EQ(source.entries[0].text, "1");
    // Strictly less, so a repeated key fails as well as a misplaced one. "_version" can stand
    // first because '_' (0x5F) sorts before 'a' (0x61) in byte order.
    for (std::size_t i = 1; i < source.entries.size(); ++i)
      EXPECT_LT(source.entries[i - 1].key, source.entries[i].key) << source.entries[i].key;
  }
  // Stops at the first difference: one row missing from a locale shifts all rows after it, and
  // each of them would fail as well.
  for (std::size_t i = 0; i < kEntries; ++i)
    ASSERT_EQ(sources[0].entries[i].key, sources[1].entries[i].key) << i;

  // The built tables hold exactly these entries.
  const LocaleTables& tables = locale_tables();
  ASSERT_EQ(tables.size(), 2u);
  for (const LocaleSource& source : sources) {
    ASSERT_TRUE(tables.contains(source.locale));
    const LocaleTable& table = tables.at(source.locale);
    // The size is what rules out extra rows. The keys were shown to be distinct above, so with
    // equal sizes and each source entry found, nothing else can be in the table.
    EXPECT_EQ(table.size(), kEntries);
    for (const LocaleEntry& e : source.entries) EXPECT_EQ(table.at(e.key), e.text);
  }
}

// Reads only the English keys, as the test above holds both locales to the same ones.
TEST(StringTables, KeysAreDottedLowerCaseComponentsInTheirAreas) {
  const std::map<std::string_view, int> areas = {
      {"about", 24},
      {"accent", 9},
      {"action_log", 23},
      {"adaptive_engine", 64},
      {"adaptive_engine_process", 65},
      {"admin_rights", 1},
      {"app", 3},
      {"app_suspension", 54},
      {"background_efficiency", 25},
      {"by_activity", 12},
      {"by_cpu_load", 18},
      {"by_foreground", 7},
      {"by_running_app", 14},
      {"by_time", 11},
      {"common", 98},
      {"cpu_allocation", 34},
      {"cpu_limiter", 18},
      {"cpu_sets_soft", 4},
      {"dynamic_priority_boost", 18},
      {"exit_prompt", 6},
      {"gpu_priority", 27},
      {"home", 49},
      {"io_priority", 17},
      {"language", 2},
      {"memory_priority", 18},
      {"memory_trim", 27},
      {"nav", 39},
      {"power_plan_control", 2},
      {"power_source", 2},
      {"process_list", 88},
      {"process_priority", 22},
      {"processor_affinity_hard", 4},
      {"processor_power", 61},
      {"runtime_status", 45},
      {"settings", 95},
      {"settings_io_toast", 4},
      {"sidebar_status", 9},
      {"status", 27},
      {"theme", 3},
      {"thread_priority", 22},
      {"timer_resolution", 14},
      {"tray", 2},
      {"unsaved", 2},
      {"update_channel", 2},
      {"weekday", 7},
  };
  // A map built from a list silently drops a repeated key, so an area written twice above would
  // lose one of its counts. The size check notices that.
  ASSERT_EQ(areas.size(), 45u);
  std::map<std::string_view, int> counted;
  std::size_t longest = 0;
  // Leaves out "_version" in the first row, which has no dot and would fail the component count.
  for (const LocaleEntry& e : entries_of("en").subspan(1)) {
    ++counted[area_of(e.key)];
    longest = std::max(longest, e.key.size());
    int components = 1;
    // A component is empty when a dot starts or ends the key, or when two dots meet, as in "a..b";
    // the loop looks for the last case.
    bool empty_component = e.key.front() == '.' || e.key.back() == '.';
    for (std::size_t i = 0; i < e.key.size(); ++i) {
      const char c = e.key[i];
      if (c == '.') {
        ++components;
        if (i + 1 < e.key.size() && e.key[i + 1] == '.') empty_component = true;
      } else {
        EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') << e.key;
      }
    }
    EXPECT_FALSE(empty_component) << e.key;
    // One more than the number of dots: "tray.exit" has 2 components,
    // "app_suspension.indicator.waiting" has 3.
    EXPECT_TRUE(components == 2 || components == 3) << e.key;
  }
  // Compares whole maps, so a new area, a vanished one and a changed count all fail.
  EXPECT_EQ(counted, areas);
  EXPECT_EQ(longest, 63u);
}

TEST(StringTables, EveryTextIsOneLineOfUtf8WithTheSamePlaceholdersInBothLocales) {
  const auto en = as_map("en");
  const auto zh = as_map("zh-TW");
  std::set<std::string_view> names;
  int keys_with_placeholders = 0;
  std::size_t longest_english = 0;
  for (const auto& [key, english] : en) {
    SCOPED_TRACE(std::string(key));
    // Throws for a key missing from the Chinese table, which ends the test as a failure.
    const std::string_view chinese = zh.at(key);
    for (std::string_view text : {english, chinese}) {
      EXPECT_FALSE(text.empty());
      EXPECT_TRUE(is_valid_utf8(text)) << text;
      // The backslash is refused so that an escape sequence left undecoded, such as a literal "\n"
      // of two characters, is caught along with real line breaks.
      EXPECT_EQ(text.find_first_of("\t\r\n\\"), std::string_view::npos) << text;
      // Braces belong to placeholders only.
      std::string rest(text);
      // Cuts out each placeholder and searches again from the start; the text shrinks on each
      // pass, so the loop ends. "Queued %{action} for %{name}." is left as "Queued  for .", and a
      // brace that survives belongs to no placeholder. The ASSERT must come before the erase,
      // whose length is computed from the closing brace.
      for (std::size_t at = rest.find("%{"); at != std::string::npos; at = rest.find("%{")) {
        const std::size_t close = rest.find('}', at);
        ASSERT_NE(close, std::string::npos) << text;
        rest.erase(at, close - at + 1);
      }
      EXPECT_EQ(rest.find_first_of("{}"), std::string::npos) << text;
    }
    // Length in code points, not bytes: "Loading…" counts 8 although it takes 10 bytes.
    longest_english = std::max(longest_english, code_points(english).size());
    // The names come sorted, so each language may order its sentence freely: the saved priority
    // rule has priority before name in English and the reverse in Chinese. Repeats are kept, so a
    // placeholder used twice in one language and once in the other fails.
    const auto english_names = placeholder_names(english);
    EXPECT_EQ(placeholder_names(chinese), english_names) << chinese;
    // Counts keys, not placeholders: a text with both %{priority} and %{name} adds one.
    if (!english_names.empty()) ++keys_with_placeholders;
    names.insert(english_names.begin(), english_names.end());
  }
  EXPECT_EQ(keys_with_placeholders, 72);
  // The complete set of names in use. A text with a new placeholder name has to extend this list,
  // which also exposes a misspelled name made in both languages alike.
  const std::set<std::string_view> expected = {
      "count",   "name",    "error",  "priority", "value", "plan",      "message", "action", "process",
      "preset",  "version", "number", "pid",      "mode",  "threshold", "path",    "reason",
      "code",    "length",  "limit"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(longest_english, 333u);
}

TEST(StringTables, GivenRowsReadExactly) {
  struct Row {
    const char* key;
    const char* english;
    // Null where only the English text is pinned.
    const char* chinese;
  };
  const Row rows[] = {
      {"language.english", "English", "英文"},
      {"language.zh_tw", "Chinese (Traditional, Taiwan)", "繁體中文（台灣）"},
      {"common.none", "None", "無"},
      {"common.on", "On", "開啟"},
      {"common.off", "Off", "關閉"},
      {"weekday.mon", "Mon", "週一"},
      {"exit_prompt.title", "Exit Quellmark?", "結束 Quellmark？"},
      {"common.seconds_ago", "%{count}s ago", "%{count} 秒前"},
      {"common.minutes_long", "%{count} mins", "%{count} 分鐘"},
      {"process_list.saved_priority_rule", "Saved %{priority} priority rule for %{name}.",
       "已儲存 %{name} 的 %{priority} 優先順序規則。"},
      {"process_list.quick_action_queued", "Queued %{action} for %{name}.",
       "已排程對 %{name} 執行「%{action}」。"},
      {"runtime_status.memory_trim_waiting",
       "Memory Trim waiting for system memory load >= %{threshold}%.",
       "記憶體修剪正在等待系統記憶體負載達到 %{threshold}% 以上。"},
      {"nav.adaptive_engine", "Adaptive Engine", "調適型引擎"},
      {"exit_prompt.exiting", "Exiting...", "正在結束……"},
      {"exit_prompt.message", "Are you sure you want to exit Quellmark?",
       "確定要結束 Quellmark 嗎？"},
      {"exit_prompt.unsaved",
       "You have unsaved changes. Save them before exiting, or exit without saving.",
       "您有尚未儲存的變更。您可以儲存後結束，或不儲存直接結束。"},
      {"exit_prompt.save_and_exit", "Save and exit", "儲存並結束"},
      {"exit_prompt.without_saving", "Exit without saving", "不儲存並結束"},
      {"common.cancel", "Cancel", "取消"},
      {"common.done", "Done", "確定"},
      {"common.error", "Error", "錯誤"},
      {"tray.exit", "Exit", "結束"},
      // English rows that read differently from their neighbours.
      {"common.adjusted_processes", "Adjusted process", nullptr},
      {"common.protected_or_denied_processes", "Protected or denied process", nullptr},
      {"process_priority.adjusted_processes", "Adjusted processes", nullptr},
      {"nav.action_log", "Log", nullptr},
      {"nav.advanced", "Advanced Controls", nullptr},
      {"settings.win32_priority_separation_foreground_boost_none", "No", nullptr},
      {"action_log.sequence", "#", "#"},
      {"common.loading", "Loading…", "正在載入……"},
      {"common.search_running_apps", "Search running apps...", "搜尋執行中的應用程式……"},
      {"home.home", "Overview", nullptr},
      {"processor_power.mode_max_performance", "Best performance", nullptr},
      {"adaptive_engine_process.enable", "Adaptive Engine", "調適型引擎"},
      {"app_suspension.indicator.waiting", "Grace", nullptr},
      {"about.check_for_updates", "Check for updates", nullptr},
      {"cpu_allocation.indicator.off", "Off", nullptr},
      {"io_priority.background_default_help",
       "Applied to eligible same-session background apps unless a custom rule overrides or skips "
       "them. Choose Default to leave them unchanged.",
       nullptr},
      {"app.description", "Windows Performance & Power Manager", "Windows 效能與電源管理工具"},
      {"unsaved.message", "Save these changes before leaving them in draft state.",
       "您有尚未儲存的變更，請儲存或捨棄。"},
      {"nav.cpu_sets_soft", "CPU Sets (Soft)", "CPU 集合（軟性）"},
      {"sidebar_status.blocked", "Blocked", "已封鎖"},
      {"sidebar_status.error_help", "Runtime reported a failure. Check the failure details below.",
       "執行階段發生錯誤。請查看下方的失敗詳細資料。"},
      {"status.adaptive_power_plan_recovery_failed",
       "Adaptive power-plan recovery failed: %{error}", "調適型電源計劃復原失敗：%{error}"},
      // Units and the brackets around them, as each language writes them.
      {"common.unit_seconds", "s", "秒"},
      {"common.unit_milliseconds", "ms", "毫秒"},
      {"common.label_with_unit", "%{name} (%{value})", "%{name}（%{value}）"},
      {"_version", "1", "1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    // Wrapped in an optional so that a key that is not found compares unequal and is reported,
    // with no empty result dereferenced.
    EXPECT_EQ(translate("en", row.key), std::optional<std::string_view>(row.english));
    // Building a string_view from a null pointer is undefined, so these rows must skip the
    // comparison.
    if (row.chinese != nullptr) {
      EXPECT_EQ(translate("zh-TW", row.key), std::optional<std::string_view>(row.chinese));
    }
  }
}

// The rules for the Traditional Chinese texts, checked on every one of them.
class ChineseTexts : public ::testing::Test {
 protected:
  // The test framework builds a new fixture object for each test, so each one starts from its own
  // maps. They are const, which leaves at() for lookups and keeps a mistyped key from being
  // inserted.
  const std::map<std::string_view, std::string_view> en_ = as_map("en");
  const std::map<std::string_view, std::string_view> zh_ = as_map("zh-TW");
};

TEST_F(ChineseTexts, UseFullWidthPunctuationAfterChinese) {
  for (const auto& [key, text] : zh_) {
    const std::u32string cps = code_points(text);
    for (std::size_t i = 0; i < cps.size(); ++i) {
      // Only ASCII marks are of interest here. One of them is allowed after a Latin letter, a
      // digit or a placeholder, and refused when the nearest character before it, spaces skipped,
      // is an ideograph. Both "集合(" and "集合 (" fail, while "%{count}." passes.
      if (std::u32string_view(U",.:;?!()").find(cps[i]) == std::u32string_view::npos) continue;
      std::size_t before = i;
      while (before > 0 && cps[before - 1] == U' ') --before;
      EXPECT_FALSE(before > 0 && is_cjk_ideograph(cps[before - 1])) << key << ": " << text;
    }
    // Refused after Latin text too, which the loop above would let through: in "CPU..." no
    // ideograph comes before the dots.
    EXPECT_EQ(text.find("..."), std::string_view::npos) << key << ": " << text;
    // Units are Chinese too: 秒 and 毫秒, not s and ms after a number or a placeholder.
    static const std::regex latin_unit(R"(([0-9]|\}) ?(ms|s|sec|min)([^A-Za-z]|$))");
    // The last group of the pattern demands a non-letter or the end after the unit, so "5 s" and
    // "%{count} ms" match but "5 services" does not. The text is copied because regex_search takes
    // a std::string and not a view.
    EXPECT_FALSE(std::regex_search(std::string(text), latin_unit)) << key << ": " << text;
    // An ellipsis is two of "…", never one or three.
    for (std::size_t i = 0; i < cps.size();) {
      std::size_t run = 0;
      while (i + run < cps.size() && cps[i + run] == U'\u2026') ++run;
      EXPECT_TRUE(run == 0 || run == 2) << key << ": " << text;
      // Steps over the whole run so that it is judged once; advancing by one would see the second
      // "…" of a correct pair as a run of one. Without a run the step is 1, or the loop would
      // never end.
      i += run == 0 ? 1 : run;
    }
    // No space before full-width punctuation, and none after it either.
    for (std::string_view mark : {"，", "。", "：", "；", "？", "！", "、", "（", "）", "「", "」"}) {
      const std::string spaced_before = " " + std::string(mark);
      const std::string spaced_after = std::string(mark) + " ";
      // A byte search is enough: in well-formed UTF-8 the bytes of one character never match in
      // the middle of another.
      EXPECT_EQ(text.find(spaced_before), std::string_view::npos) << key << ": " << text;
      EXPECT_EQ(text.find(spaced_after), std::string_view::npos) << key << ": " << text;
    }
  }
}

TEST_F(ChineseTexts, SpaceChineseFromLatinNumbersAndPlaceholders) {
  for (const auto& [key, text] : zh_) {
    const std::u32string cps = code_points(text);
    // '%' and the braces count as Latin so that placeholders need the space as well: "%{count} 秒前"
    // passes and "%{count}秒前" fails. Full-width punctuation belongs to neither group, so
    // "：%{error}" needs no space.
    auto latin = [](char32_t c) {
      return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
             c == U'%' || c == U'{' || c == U'}';
    };
    for (std::size_t i = 1; i < cps.size(); ++i) {
      const bool touching = (is_cjk_ideograph(cps[i - 1]) && latin(cps[i])) ||
                            (latin(cps[i - 1]) && is_cjk_ideograph(cps[i]));
      EXPECT_FALSE(touching) << key << ": " << text;
    }
  }
}

TEST_F(ChineseTexts, KeepTheLatinNamesOfTheirEnglishText) {
  const std::string_view terms[] = {
      "Quellmark",       "SetPriorityClass", "SetProcessPriorityBoost",
      "SetThreadPriority", "Win32PrioritySeparation", "EcoQoS",
      "HH:MM",           "CPU",              "GPU",
      "I/O",             "Windows",
  };
  for (const auto& [key, english] : en_) {
    for (std::string_view term : terms) {
      // A term is required only where the English text has it. The search is by substring and
      // counts case, and one occurrence in the Chinese text is enough however often the English
      // repeats it.
      if (english.find(term) == std::string_view::npos) continue;
      EXPECT_NE(zh_.at(key).find(term), std::string_view::npos)
          << key << " drops " << term << ": " << zh_.at(key);
    }
  }
}

TEST_F(ChineseTexts, AreChineseExceptForNamesKeptInLatin) {
  const std::set<std::string_view> latin_only = {
      "_version",
      "app.name",
      "common.label_with_unit",
      "action_log.sequence",
      "action_log.pid",
      "process_list.pid",
      "home.by_cpu_load",
      "process_list.cpu_usage",
      "nav.win32_priority_separation",
      "settings.advanced_tab_win32_priority_separation",
      "about.github",
      "about.discord",
  };
  std::set<std::string_view> found;
  for (const auto& [key, text] : zh_) {
    const std::u32string cps = code_points(text);
    const bool has_chinese = std::any_of(cps.begin(), cps.end(), is_cjk_ideograph);
    // Two ways to count as untranslated: no ideograph at all, or the same text as English.
    // "%{name}（%{value}）" differs from its English row by the brackets, yet is listed because it
    // has no ideograph.
    if (!has_chinese || text == en_.at(key)) found.insert(key);
  }
  // Works in both directions: a text left in English shows up as an extra key, and a listed key
  // that gains a Chinese text has to leave the list.
  EXPECT_EQ(found, latin_only);
}

TEST_F(ChineseTexts, UseTaiwanTermsAndBig5Characters) {
  struct Refused {
    std::string_view term;
    // Compared with the whole key, so an exemption covers one text and not its area.
    std::string_view allowed_in;  // a key where the word means something else
  };
  const Refused refused[] = {
      {"設置", ""}, {"文件", "about.documentation"},  // documentation is 文件; a file is 檔案
      {"內存", ""}, {"默認", ""},
      {"窗口", ""}, {"菜單", ""},
      {"網絡", ""}, {"支持", ""},
      {"進程", ""}, {"線程", ""},
      {"優先級", ""}, {"用戶", ""},
      {"軟件", ""}, {"鼠標", ""},
      {"屏幕", ""}, {"視頻", ""},
      {"音頻", ""}, {"信息", ""},
      // One word per concept: adaptive is 調適型, blocked 已封鎖.
      {"自適應", ""}, {"受阻", ""},
  };
  for (const auto& [key, text] : zh_) {
    for (const Refused& r : refused) {
      if (key == r.allowed_in) continue;
      EXPECT_EQ(text.find(r.term), std::string_view::npos) << key << " uses " << r.term;
    }
    // 程序 alone is the mainland word for a program; 處理程序 (a process) is right.
    std::string rest(text);
    // Removes the right term first, since it contains the refused one. "結束處理程序" shrinks to "結束"
    // and passes, while "執行程序" keeps its 程序 and fails.
    for (std::size_t at = rest.find("處理程序"); at != std::string::npos;
         at = rest.find("處理程序"))
      rest.erase(at, std::string_view("處理程序").size());
    EXPECT_EQ(rest.find("程序"), std::string::npos) << key << ": " << text;
    // A CPU set is a CPU 集合.
    for (std::size_t at = text.find("CPU 集"); at != std::string_view::npos;
         at = text.find("CPU 集", at + 1))
      EXPECT_EQ(text.substr(at, std::string_view("CPU 集合").size()), "CPU 集合") << key;
    // Compared with an empty string instead of tested for emptiness, so that a failure prints the
    // offending characters.
    EXPECT_EQ(testing::characters_outside_cp950(text), "") << key << ": " << text;
  }
}

// 定 and 存 are written the same in both scripts and encode, so only the other four characters come
// back, in their order. A converter that reported nothing would fail the first check, and one that
// reported too much would fail the second.
TEST(CodePage950, RejectsSimplifiedOnlyFormsAndKeepsTraditionalOnes) {
  // The check itself, so a silent converter cannot pass the table.
  EXPECT_EQ(testing::characters_outside_cp950("设定内存联络"), "设内联络");
  EXPECT_EQ(testing::characters_outside_cp950("設定記憶體，「網路」…"), "");
}

}  // namespace
}  // namespace quellmark
