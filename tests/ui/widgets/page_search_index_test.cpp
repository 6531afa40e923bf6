#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/strings/strings.h"
#include "ui/widgets/page_nav.h"

namespace quellmark::ui {
namespace {

class PageSearchIndex : public ::testing::Test {
 protected:
  void SetUp() override { set_current_locale("en"); }
  void TearDown() override { set_current_locale("en"); }
};

TEST_F(PageSearchIndex, TheTextIsLabelsThenKeyTextsThenKeywords) {
  EXPECT_EQ(build_search_index(Page::ByTime),
            nav_label(Page::ByTime) + " " + nav_label(Page::PowerPlanControl) + " " +
                translate_or_key("by_time.intro_1") + " " + translate_or_key("by_time.intro_2") +
                " " + translate_or_key("by_time.enable") +
                " time schedule clock date weekday overnight power plan");
  // A group page and a page that stands alone carry their label twice.
  EXPECT_EQ(build_search_index(Page::LanguageAndAppearance).rfind(
                nav_label(Page::LanguageAndAppearance) + " " + nav_label(Page::Settings) +
                    " language appearance",
                0),
            0u);
  EXPECT_EQ(build_search_index(Page::PriorityControl).rfind(
                nav_label(Page::PriorityControl) + " " + nav_label(Page::PriorityControl) +
                    " priority control process",
                0),
            0u);
  EXPECT_EQ(build_search_index(Page::ActionLog).rfind(
                nav_label(Page::ActionLog) + " " + nav_label(Page::ActionLog) + " " +
                    translate_or_key("action_log.intro_1"),
                0),
            0u);
}

TEST_F(PageSearchIndex, QueriesFindPagesInSearchOrder) {
  struct Case {
    const char* query;
    bool advanced;
    std::vector<Page> found;
  };
  const std::vector<Page> priority_pages = {Page::ProcessPriority, Page::ThreadPriority,
                                            Page::DynamicPriorityBoost, Page::IoPriority,
                                            Page::GpuPriority, Page::MemoryPriority};
  std::vector<Page> registry_with_advanced = priority_pages;
  for (Page p : {Page::AppSuspension, Page::TimerResolution, Page::Win32PrioritySeparation})
    registry_with_advanced.push_back(p);
  const Case cases[] = {
      // Through the keyword strings, the two words far apart.
      {"cpu stutter", false, {Page::AdaptiveEngine, Page::CpuLimiter}},
      {"CPU  Stutter", false, {Page::AdaptiveEngine, Page::CpuLimiter}},
      // Only the group's keywords hold the word; the group admits all six.
      {"ifeo", false, priority_pages},
      {"registry", false, priority_pages},
      {"registry", true, registry_with_advanced},
      // A tab or a no-break space splits the query like a blank.
      {"cpu\tstutter", false, {Page::AdaptiveEngine, Page::CpuLimiter}},
      {"cpu\xC2\xA0stutter", false, {Page::AdaptiveEngine, Page::CpuLimiter}},
      // Home's own texts and keywords find nothing: it is never a result.
      {"overview summary", false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(search_matching_pages(c.query, c.advanced), c.found) << c.query;
  }
  EXPECT_FALSE(page_matches_search(Page::Win32PrioritySeparation, "ntsettimerresolution"));
}

TEST_F(PageSearchIndex, ChineseLabelsAndEnglishKeywordsBothFindAPage) {
  set_current_locale("zh-TW");
  const std::string limiter = nav_label(Page::CpuLimiter);
  ASSERT_NE(limiter, "nav.cpu_limiter");
  // A fragment of the Chinese label, without word boundaries, and an English keyword.
  const std::string fragment = limiter.substr(limiter.size() - 6);  // the last two characters
  for (const std::string& query : {fragment, std::string("duty cycle")}) {
    const std::vector<Page> found = search_matching_pages(query, false);
    EXPECT_NE(std::find(found.begin(), found.end(), Page::CpuLimiter), found.end()) << query;
  }
  // The label text follows the language at the next call.
  EXPECT_NE(build_search_index(Page::CpuLimiter).find(limiter), std::string::npos);
  set_current_locale("en");
  EXPECT_EQ(build_search_index(Page::CpuLimiter).find(limiter), std::string::npos);
}

}  // namespace
}  // namespace quellmark::ui
