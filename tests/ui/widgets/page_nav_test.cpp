#include "ui/widgets/page_nav.h"

#include <gtest/gtest.h>

#include <bitset>

#include "ui/widgets/icons.h"
#include "ui/widgets/widget_fixture.h"

namespace quellmark::ui {
namespace {

using testing::Mounted;

class PageNav : public testing::WidgetTest {};

std::vector<Page> pages_of(const std::vector<const NavSection*>& sections) {
  std::vector<Page> out;
  for (const NavSection* s : sections) out.push_back(s->page);
  return out;
}

TEST_F(PageNav, HistoryVisitsAndStepsAsAUserMovesThroughPages) {
  // '+X' visits X, '<' steps back, '>' steps forward; a step that moves reports the page.
  struct Step {
    char op;
    Page page;
    std::optional<Page> reached;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Page> pages;
    std::size_t index;
  };
  const Page A = Page::Home, B = Page::ByTime, C = Page::About, D = Page::MemoryTrim;
  const Case cases[] = {
      {"back twice then a new page drops what lay ahead",
       {{'+', B, {}}, {'+', C, {}}, {'<', {}, B}, {'<', {}, A}, {'+', D, {}}, {'>', {}, std::nullopt}},
       {A, D},
       1},
      {"the current page again changes nothing", {{'+', B, {}}, {'+', B, {}}}, {A, B}, 1},
      {"back at the first entry does nothing", {{'<', {}, std::nullopt}}, {A}, 0},
      {"forward after back returns, and the visit that follows keeps the list",
       {{'+', B, {}}, {'+', C, {}}, {'<', {}, B}, {'>', {}, C}, {'+', C, {}}},
       {A, B, C},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavigationHistory history;
    for (const Step& step : c.steps) {
      if (step.op == '+') {
        push_navigation_history(history, step.page);
      } else {
        EXPECT_EQ(step_navigation_history(history, step.op == '>'), step.reached);
      }
    }
    EXPECT_EQ(history.pages, c.pages);
    EXPECT_EQ(history.index, c.index);
  }
}

TEST_F(PageNav, SectionsAgreeWithEachPagesTopLevelEntryAndListEveryPageOnce) {
  std::bitset<kPageCount> listed;
  for (const NavSection& section : NAV_SECTIONS) {
    EXPECT_EQ(page_nav_group(section.page), section.page);
    for (Page page : section.pages) {
      SCOPED_TRACE(page_label_key(page));
      EXPECT_EQ(page_nav_group(page), section.page);
      EXPECT_FALSE(listed[page_id(page)]);
      listed[page_id(page)] = true;
    }
  }
  // Only the six group pages are never listed under a section.
  for (Page page : all_pages()) {
    const bool group = page_id(page) >= 1 && page_id(page) <= 6;
    EXPECT_EQ(listed[page_id(page)], !group) << page_label_key(page);
  }
  EXPECT_EQ(PAGE_ICONS[page_id(Page::Settings)], PAGE_ICONS[page_id(Page::QuellmarkBehaviour)]);
}

TEST_F(PageNav, EveryPageIconIsBundledAndDrawnAtEighteenPixels) {
  for (Page page : all_pages()) {
    SCOPED_TRACE(PAGE_ICONS[page_id(page)]);
    EXPECT_TRUE(bundled_icon(PAGE_ICONS[page_id(page)]).has_value());
    for (bool current : {false, true}) {
      Mounted m(current ? nav_icon(page, true) : inactive_page_icon(page), {100, 100}, text);
      m.draw(renderer);
      ASSERT_EQ(renderer.calls.size(), 1u);
      EXPECT_EQ(renderer.calls[0].rfind("image 18x18", 0), 0u) << renderer.calls[0];
    }
  }
}

TEST_F(PageNav, SearchableSectionsMoveTheFixedOnesToTheEndAndShowAdvancedOnlyWhenAsked) {
  const std::vector<Page> without = {Page::ProcessList, Page::QuellmarkFeatures,
                                     Page::PowerPlanControl, Page::PriorityControl,
                                     Page::CpuControl, Page::ActionLog, Page::Settings,
                                     Page::About};
  std::vector<Page> with = without;
  with.insert(with.begin() + 5, Page::Advanced);
  EXPECT_EQ(pages_of(searchable_page_list(false)), without);
  EXPECT_EQ(pages_of(searchable_page_list(true)), with);
  EXPECT_EQ(searchable_page_list(true)[0], &NAV_SECTIONS[1]);  // the rows themselves, not copies
}

TEST_F(PageNav, LabelsFollowTheLocaleAtEachCall) {
  EXPECT_EQ(nav_label(Page::ActionLog), "Log");
  EXPECT_EQ(nav_label(Page::QuellmarkBehaviour), "Quellmark Behaviour");
  set_current_locale("zh-TW");
  EXPECT_EQ(nav_label(Page::Advanced), "\xE9\x80\xB2\xE9\x9A\x8E\xE6\x8E\xA7\xE5\x88\xB6");
  set_current_locale("en");
  EXPECT_EQ(nav_label(Page::Advanced), "Advanced Controls");
}

TEST_F(PageNav, SearchWordsMustAllOccurInThePagesLoweredText) {
  struct Case {
    const char* query;
    Page page;
    bool matches;
  };
  const Case cases[] = {
      {"", Page::ByTime, true},
      {"", Page::About, true},
      {"\xE3\x80\x80", Page::MemoryTrim, true},  // blanks only
      {"power plan", Page::ByTime, true},        // both from the top-level entry
      {"plan power", Page::ByTime, true},        // in any order
      {"time plan", Page::ByTime, true},         // not next to each other
      {"power plan", Page::AdvancedPowerPlanTuning, true},
      {"power plan", Page::ProcessPriority, false},
      {"power plan", Page::CpuControl, false},
      {"prio", Page::ThreadPriority, true},      // inside a longer word
      {"Power", Page::ByTime, false},            // the query is not lower-cased here
      {"by\xE3\x80\x80time", Page::ByTime, true},  // U+3000 separates words
      {"by\xC2\xA0time", Page::ByTime, true},      // so does U+00A0
      {"by\xE2\x80\x8Btime", Page::ByTime, false}, // U+200B does not
      {"by time", Page::ByCpuLoad, false},
      {"limiter cpu", Page::CpuLimiter, true},
      {"control", Page::Home, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_matches_search(c.page, c.query), c.matches)
        << "'" << c.query << "' on " << page_label_key(c.page);
  }
}

TEST_F(PageNav, TheSidebarFollowsTheSearchBox) {
  using S = SidebarSection;
  std::vector<S> everything;
  for (const NavSection& row : NAV_SECTIONS)
    if (row.page != Page::Advanced) everything.push_back({row.page, {row.pages.begin(), row.pages.end()}});
  struct Case {
    const char* search;
    bool advanced;
    std::vector<S> sections;
  };
  const Case cases[] = {
      {"", false, everything},
      {"  \t", false, everything},
      {" Duty Cycle ", false, {{Page::CpuControl, {Page::CpuLimiter}}}},
      // A section whose own page matches lists every page under it.
      {"ifeo", false,
       {{Page::PriorityControl,
         {Page::ProcessPriority, Page::ThreadPriority, Page::DynamicPriorityBoost,
          Page::IoPriority, Page::GpuPriority, Page::MemoryPriority}}}},
      // Home is never searched, but its label still shows it.
      {"home", false, {{Page::Home, {Page::Home}}}},
      {"timer", false, {}},
      {"timer", true, {{Page::Advanced, {Page::TimerResolution}}}},
      {"no such page", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(sidebar_sections(c.search, c.advanced), c.sections);
  }
  // With Advanced on, the sidebar puts it last, after About.
  const auto all = sidebar_sections("", true);
  ASSERT_EQ(all.size(), 10u);
  EXPECT_EQ(all[8].page, Page::About);
  EXPECT_EQ(all[9].page, Page::Advanced);
}

TEST_F(PageNav, SearchResultsFollowTheSearchableOrderWithoutRepeats) {
  // "a" is in nearly every label: the list runs in searchable order, Advanced's pages before the
  // log, and never holds Home or a page twice.
  const std::vector<Page> found = search_matching_pages("A", true);
  std::bitset<kPageCount> seen;
  for (Page page : found) {
    EXPECT_NE(page, Page::Home);
    EXPECT_FALSE(seen[page_id(page)]) << page_label_key(page);
    seen[page_id(page)] = true;
  }
  auto position = [&](Page page) { return std::find(found.begin(), found.end(), page) - found.begin(); };
  ASSERT_TRUE(seen[page_id(Page::AppSuspension)] && seen[page_id(Page::About)]);
  EXPECT_LT(position(Page::AdaptiveEngine), position(Page::ByForeground));
  EXPECT_LT(position(Page::AppSuspension), position(Page::QuellmarkBehaviour));
  EXPECT_LT(position(Page::QuellmarkBehaviour), position(Page::About));
  EXPECT_TRUE(search_matching_pages("", true).empty());
}

}  // namespace
}  // namespace quellmark::ui
