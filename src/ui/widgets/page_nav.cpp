/*
 * Turns the fixed section table into the lists the interface shows and searches. A search text is
 * trimmed and lower-cased, split into words and tested against each page's search text; the
 * sidebar also accepts a match in the label alone. Nothing is cached, so each call follows the
 * current language, and the only state changed is the history passed in.
 */
#include "ui/widgets/page_nav.h"

#include <algorithm>
#include <bitset>

#include "toolkit/unicode.h"
#include "ui/strings/strings.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/styles.h"

namespace quellmark::ui {

std::string nav_label(Page page) { return translate_or_key(page_label_key(page)); }

toolkit::Element nav_icon(Page page, bool is_current) {
  // The flag is captured by value, while the theme arrives when the style runs, so the colour
  // follows a theme change.
  return SvgView(required_icon(PAGE_ICONS[page_id(page)], "Every UI icon is bundled"), 18, 18,
                 [is_current](const Theme& theme) { return nav_icon_color(theme, is_current); });
}

toolkit::Element inactive_page_icon(Page page) { return nav_icon(page, false); }

std::vector<const NavSection*> searchable_page_list(bool show_advanced) {
  std::vector<const NavSection*> list;
  // Fixed slots give these three rows their closing order wherever the table lists them.
  const NavSection* tail[3] = {};
  for (const NavSection& row : NAV_SECTIONS) {
    switch (row.page) {
      case Page::Home:
        break;
      case Page::ActionLog:
        tail[0] = &row;
        break;
      case Page::Settings:
        tail[1] = &row;
        break;
      case Page::About:
        tail[2] = &row;
        break;
      case Page::Advanced:
        if (show_advanced) list.push_back(&row);
        break;
      case Page::PowerPlanControl:
      case Page::QuellmarkFeatures:
      case Page::CpuControl:
      case Page::PriorityControl:
      case Page::ByActivity:
      case Page::ByCpuLoad:
      case Page::AdvancedPowerPlanTuning:
      case Page::ProcessPriority:
      case Page::ThreadPriority:
      case Page::DynamicPriorityBoost:
      case Page::CpuLimiter:
      case Page::CpuSetsSoft:
      case Page::ProcessList:
      case Page::AdaptiveEngine:
      case Page::BackgroundEfficiency:
      case Page::AppSuspension:
      case Page::ByRunningApp:
      case Page::IoPriority:
      case Page::GpuPriority:
      case Page::MemoryPriority:
      case Page::MemoryTrim:
      case Page::ProcessorAffinityHard:
      case Page::ByForeground:
      case Page::ByTime:
      case Page::QuellmarkBehaviour:
      case Page::LanguageAndAppearance:
      case Page::ExperimentalFeatures:
      case Page::TimerResolution:
      case Page::Win32PrioritySeparation:
        list.push_back(&row);
    }
  }
  // NAV_SECTIONS must hold all three rows: a missing one would leave a null here, which
  // matching_pages dereferences.
  list.insert(list.end(), std::begin(tail), std::end(tail));
  return list;
}

bool page_matches_search(Page page, std::string_view query) {
  const std::vector<std::string_view> words = toolkit::split_white_space(query);
  if (words.empty()) return true;
  const std::string text = toolkit::to_lower(build_search_index(page));
  // Words match as substrings in any order, so "lim cpu" finds a text holding "cpu limiter".
  return std::all_of(words.begin(), words.end(), [&text](std::string_view word) {
    return text.find(word) != std::string::npos;
  });
}

namespace {

std::string lowered_search(std::string_view search) {
  return toolkit::to_lower(toolkit::trim_white_space(search));
}

std::vector<Page> matching_pages(const std::string& query, bool show_advanced) {
  std::vector<Page> found;
  // Needed because page_matches_search accepts a query without words, which would make every page
  // a hit.
  if (query.empty()) return found;
  std::bitset<kPageCount> seen;
  for (const NavSection* section : searchable_page_list(show_advanced)) {
    // A match on the section's own page brings in all the pages under it. The section page itself
    // is reported only if it is also listed in `pages`, so Advanced never is.
    const bool section_matched = page_matches_search(section->page, query);
    for (Page page : section->pages) {
      if (page == Page::Home || seen[page_id(page)]) continue;
      // Marked before the test, so a page listed under two sections would be judged with the first
      // one only.
      seen[page_id(page)] = true;
      if (section_matched || page_matches_search(page, query)) found.push_back(page);
    }
  }
  return found;
}

}  // namespace

std::vector<Page> search_matching_pages(std::string_view search, bool show_advanced) {
  return matching_pages(lowered_search(search), show_advanced);
}

bool nav_entry_matches_search(Page page, std::string_view search, std::span<const Page> found) {
  if (search.empty()) return true;
  if (std::find(found.begin(), found.end(), page) != found.end()) return true;
  return toolkit::to_lower(nav_label(page)).find(toolkit::to_lower(search)) != std::string::npos;
}

std::vector<SidebarSection> sidebar_sections(std::string_view search, bool show_advanced) {
  const std::string query = lowered_search(search);
  const std::vector<Page> found = matching_pages(query, show_advanced);
  auto shows = [&](Page page) {
    // Home is never among the found pages, so under a search it can show only through its label.
    return query.empty() || std::find(found.begin(), found.end(), page) != found.end() ||
           toolkit::to_lower(nav_label(page)).find(query) != std::string::npos;
  };
  std::vector<SidebarSection> sections;
  for (const NavSection& row : NAV_SECTIONS) {
    if (row.page == Page::Advanced && !show_advanced) continue;
    SidebarSection section{row.page, {}};
    for (Page page : row.pages)
      if (shows(page)) section.pages.push_back(page);
    // A section stays as the heading of its matching pages even when its own page does not match.
    if (shows(row.page) || !section.pages.empty()) sections.push_back(std::move(section));
  }
  return sections;
}

std::optional<Page> step_navigation_history(NavigationHistory& history, bool forward) {
  // Adding 1 to the index, rather than subtracting 1 from the size, keeps an empty history from
  // wrapping around. With three pages and index 2, forward tests 3 >= 3 and returns none, leaving
  // the cursor alone; back moves to index 1.
  if (forward ? history.index + 1 >= history.pages.size() : history.index == 0) return std::nullopt;
  history.index = forward ? history.index + 1 : history.index - 1;
  return history.pages[history.index];
}

}  // namespace quellmark::ui
