#pragma once

// What is fixed about the pages beyond their ids: each page's icon, the sidebar's ten sections,
// the page search, the labels and icons every list of pages shows, and the step through the
// history of visited pages.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/widget.h"
#include "ui/page.h"

namespace quellmark::ui {

// Icon paths of the built-in set, indexed by page id.
inline constexpr std::array<std::string_view, kPageCount> PAGE_ICONS = {
    "icons/house.svg",
    "icons/zap.svg",
    "icons/computer.svg",
    "icons/cpu.svg",
    "icons/circle-fading-arrow-up.svg",
    "icons/settings.svg",
    "icons/cog.svg",
    "icons/square-activity.svg",
    "icons/chart-column.svg",
    "icons/drill.svg",
    "icons/panels-top-left.svg",
    "icons/spline.svg",
    "icons/trending-up-down.svg",
    "icons/octagon-minus.svg",
    "icons/life-buoy.svg",
    "icons/list.svg",
    "icons/brain-circuit.svg",
    "icons/leaf.svg",
    "icons/monitor-pause.svg",
    "icons/footprints.svg",
    "icons/rotate-3d.svg",
    "icons/gpu.svg",
    "icons/memory-stick.svg",
    "icons/scissors.svg",
    "icons/monitor-x.svg",
    "icons/bring-to-front.svg",
    "icons/calendar-days.svg",
    "icons/square-menu.svg",
    "icons/settings.svg",
    "icons/palette.svg",
    "icons/flask-conical.svg",
    "icons/hourglass.svg",
    "icons/wrench.svg",
    "icons/info.svg",
};

// One sidebar section: its own top-level page and the pages listed under it, in display order.
struct NavSection {
  Page page;
  std::span<const Page> pages;
};

namespace nav_rows {
inline constexpr Page kHome[] = {Page::Home};
inline constexpr Page kProcessList[] = {Page::ProcessList};
inline constexpr Page kFeatures[] = {Page::AdaptiveEngine, Page::BackgroundEfficiency,
                                     Page::MemoryTrim};
inline constexpr Page kPowerPlans[] = {Page::ByForeground, Page::ByRunningApp,
                                       Page::ByCpuLoad,    Page::ByActivity,
                                       Page::ByTime,       Page::AdvancedPowerPlanTuning};
inline constexpr Page kPriorities[] = {Page::ProcessPriority, Page::ThreadPriority,
                                       Page::DynamicPriorityBoost, Page::IoPriority,
                                       Page::GpuPriority, Page::MemoryPriority};
inline constexpr Page kCpu[] = {Page::CpuLimiter, Page::CpuSetsSoft, Page::ProcessorAffinityHard};
inline constexpr Page kActionLog[] = {Page::ActionLog};
inline constexpr Page kSettings[] = {Page::QuellmarkBehaviour, Page::LanguageAndAppearance,
                                     Page::ExperimentalFeatures};
inline constexpr Page kAbout[] = {Page::About};
inline constexpr Page kAdvanced[] = {Page::AppSuspension, Page::TimerResolution,
                                     Page::Win32PrioritySeparation};
}  // namespace nav_rows

// The sidebar's rows in sidebar order; Advanced comes last.
inline constexpr std::array<NavSection, 10> NAV_SECTIONS = {{
    {Page::Home, nav_rows::kHome},
    {Page::ProcessList, nav_rows::kProcessList},
    {Page::QuellmarkFeatures, nav_rows::kFeatures},
    {Page::PowerPlanControl, nav_rows::kPowerPlans},
    {Page::PriorityControl, nav_rows::kPriorities},
    {Page::CpuControl, nav_rows::kCpu},
    {Page::ActionLog, nav_rows::kActionLog},
    {Page::Settings, nav_rows::kSettings},
    {Page::About, nav_rows::kAbout},
    {Page::Advanced, nav_rows::kAdvanced},
}};

// The page's navigation label in the current locale, or its key when no table has it; looked up
// on every call so a change of language shows at the next view.
std::string nav_label(Page page);

// The page's icon, 18 by 18, in the primary colour for the current page and the secondary one
// otherwise; `inactive_page_icon` is always the secondary one.
toolkit::Element nav_icon(Page page, bool is_current);
toolkit::Element inactive_page_icon(Page page);

// The sections the home page and the sidebar search offer: every row but Home, with Action Log,
// Settings and About moved to the end and Advanced only while `show_advanced` is on.
std::vector<const NavSection*> searchable_page_list(bool show_advanced);

// The text a page is found by, composed afresh in the current language: its label, its group's
// label, the texts of its chosen keys and its English keywords, each after one blank.
std::string build_search_index(Page page);

// Whether every white-space-separated word of `query` (already trimmed and lower-cased) occurs
// in the page's lower-cased search text; true for a query without words.
bool page_matches_search(Page page, std::string_view query);

// The sidebar under a search box's text: the sections in sidebar order (Advanced only while
// `show_advanced` is on) that show, each with the pages under it that show.
struct SidebarSection {
  Page page;
  std::vector<Page> pages;
  friend bool operator==(const SidebarSection&, const SidebarSection&) = default;
};
// Pages found by the search, in the order of `searchable_page_list`; empty for a blank search.
std::vector<Page> search_matching_pages(std::string_view search, bool show_advanced);
// The main window's sidebar test, unlike the trimmed one above: an empty text shows all, a found
// page shows, else the lower-cased label must hold the lower-cased text untrimmed, blanks and all.
bool nav_entry_matches_search(Page page, std::string_view search, std::span<const Page> found);
std::vector<SidebarSection> sidebar_sections(std::string_view search, bool show_advanced);

// One step back or forward: the page now under the cursor, or none at either end.
std::optional<Page> step_navigation_history(NavigationHistory& history, bool forward);

}  // namespace quellmark::ui
