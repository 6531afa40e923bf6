// Lookups on several threads while another keeps switching the language: every text comes whole
// from one locale. Built with ThreadSanitizer in the tsan configuration, where the first lookups
// also race to build the tables.

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ui/strings/strings.h"

namespace quellmark {
namespace {

TEST(LocaleRace, LookupsDuringLanguageChangesUseOneWholeLocale) {
  constexpr int kReaders = 4;
  constexpr int kLookups = 20000;
  // Keys whose English and Chinese texts differ, with and without placeholders.
  const std::vector<std::string_view> keys = {"common.none", "tray.exit", "exit_prompt.title",
                                              "runtime_status.memory_trim_waiting",
                                              "about.update_check_failed", "nav.adaptive_engine"};
  const char* const locales[] = {"zh-TW", "en", "zh-TW-x-race", "fr-CA-x-abc", ""};
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::atomic<long> lookups{0};
  std::barrier start(kReaders + 1);

  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      start.arrive_and_wait();
      for (int i = 0; i < kLookups; ++i) {
        const std::string_view key = keys[static_cast<std::size_t>(i + r) % keys.size()];
        const std::string text = translate_or_key(key);
        const std::shared_ptr<const std::string> locale = current_locale();
        const auto english = translate("en", key);
        const auto chinese = translate("zh-TW", key);
        if (!english || !chinese || (text != *english && text != *chinese)) ++mixed;
        // A locale read is one of the names written, never a torn string.
        bool known = false;
        for (const char* name : locales) known = known || *locale == name;
        if (!known) ++mixed;
        ++lookups;
      }
    });
  }
  std::thread writer([&] {
    start.arrive_and_wait();
    for (int i = 0; !done.load(); ++i) set_current_locale(locales[i % std::size(locales)]);
  });
  for (auto& t : readers) t.join();
  done = true;
  writer.join();
  set_current_locale("en");

  EXPECT_EQ(mixed.load(), 0);
  EXPECT_EQ(lookups.load(), static_cast<long>(kReaders) * kLookups);
}

}  // namespace
}  // namespace quellmark
