/*
 * Checks the navigation rules of the pages against values written out by hand: the group a page
 * belongs to, its priority feature, its breadcrumbs, its label key and the history of visited
 * pages. The first two tests walk all_pages() and look their expectations up by page_id, so
 * renumbering a page breaks them. The history test works on a NavigationHistory of its own and
 * sets its index directly.
 */
#include "ui/page.h"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

TEST(Page, GroupsOfEveryPage) {
  // Indexed by page id, with the id of the page's group as the value: entry 7 is 1, so page 7 lies
  // under page 1. Ids 15, 27 and 33 are groups of their own.
  const std::uint8_t groups[kPageCount] = {0,  1, 2, 3, 4, 5, 6, 1, 1, 1, 4,  4, 4, 3, 3, 15, 2,
                                           2,  6, 1, 4, 4, 4, 2, 3, 1, 1, 27, 5, 5, 5, 6, 6, 33};
  for (Page page : all_pages()) {
    SCOPED_TRACE(static_cast<int>(page_id(page)));
    EXPECT_EQ(page_id(page_nav_group(page)), groups[page_id(page)]);
  }
}

TEST(Page, PriorityFeaturesBelongToTheirPagesOnly) {
  for (Page page : all_pages()) {
    const auto feature = page_priority_feature(page);
    switch (page_id(page)) {
      case 10:
      case 11:
      case 12:
      case 20:
      case 21:
      case 22:
        ASSERT_TRUE(feature);
        EXPECT_EQ(priority_feature_page(*feature), page);
        break;
      default:
        EXPECT_FALSE(feature) << static_cast<int>(page_id(page));
    }
  }
  EXPECT_EQ(page_priority_feature(Page::DynamicPriorityBoost), PriorityFeature::dynamic_priority_boost);
  EXPECT_EQ(page_priority_feature(Page::IoPriority), PriorityFeature::io_priority);
}

TEST(Page, BreadcrumbsBeginWithHome) {
  EXPECT_EQ(page_nav_path(Page::Home), std::vector<Page>{Page::Home});
  EXPECT_EQ(page_nav_path(Page::ProcessList), (std::vector<Page>{Page::Home, Page::ProcessList}));
  EXPECT_EQ(page_nav_path(Page::CpuControl), (std::vector<Page>{Page::Home, Page::CpuControl}));
  EXPECT_EQ(page_nav_path(Page::ByTime),
            (std::vector<Page>{Page::Home, Page::PowerPlanControl, Page::ByTime}));
  EXPECT_EQ(page_nav_path(Page::LanguageAndAppearance),
            (std::vector<Page>{Page::Home, Page::Settings, Page::LanguageAndAppearance}));
}

TEST(Page, LabelKeys) {
  EXPECT_EQ(page_label_key(Page::Home), "nav.home");
  EXPECT_EQ(page_label_key(Page::Win32PrioritySeparation), "nav.win32_priority_separation");
  EXPECT_EQ(page_label_key(Page::QuellmarkBehaviour), "settings.quellmark_behaviour");
  EXPECT_EQ(page_label_key(Page::ExperimentalFeatures), "settings.experimental_features");
  EXPECT_EQ(page_label_key(Page::About), "nav.about");
}

TEST(Page, HistoryAppendsOnlyNewPagesAndDropsWhatLayAhead) {
  NavigationHistory history;
  push_navigation_history(history, Page::Home);
  EXPECT_EQ(history.pages.size(), 1u);
  push_navigation_history(history, Page::ByCpuLoad);
  push_navigation_history(history, Page::ByTime);
  // Stands for having gone back to Home with ByCpuLoad and ByTime still ahead. The push must cut
  // both before it appends, which leaves two pages and index 1.
  history.index = 0;
  push_navigation_history(history, Page::ByActivity);
  EXPECT_EQ(history.pages, (std::vector<Page>{Page::Home, Page::ByActivity}));
  EXPECT_EQ(history.index, 1u);
}

}  // namespace
}  // namespace quellmark
