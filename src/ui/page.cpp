/*
 * Answers questions about pages by numeric id, from constant tables and id ranges, and keeps the
 * visited-page list in order. The label and group tables are indexed directly by page id, so their
 * order has to follow the Page enumeration. Breadcrumb paths are derived from the group table, and
 * the priority lookups translate in both directions between a page and its feature. A page added
 * or renumbered therefore has to be carried through the tables, the id ranges and the switches
 * together.
 */
#include "ui/page.h"

#include <array>

namespace quellmark {

namespace {

// Position is the page id: entry 10 labels ProcessPriority. Too many entries fail to compile, but
// too few leave empty keys at the end without an error.
constexpr std::array<std::string_view, kPageCount> kLabelKeys = {
    "nav.home",
    "nav.power_plan_control",
    "nav.quellmark_features",
    "nav.cpu_control",
    "nav.priority_control",
    "nav.settings",
    "nav.advanced",
    "nav.by_activity",
    "nav.by_cpu_load",
    "nav.advanced_power_plan_tuning",
    "nav.process_priority",
    "nav.thread_priority",
    "nav.dynamic_priority_boost",
    "nav.cpu_limiter",
    "nav.cpu_sets_soft",
    "nav.process_list",
    "nav.adaptive_engine",
    "nav.background_efficiency",
    "nav.app_suspension",
    "nav.by_running_app",
    "nav.io_priority",
    "nav.gpu_priority",
    "nav.memory_priority",
    "nav.memory_trim",
    "nav.processor_affinity_hard",
    "nav.by_foreground",
    "nav.by_time",
    "nav.action_log",
    "settings.quellmark_behaviour",
    "settings.language_and_appearance",
    "settings.experimental_features",
    "nav.timer_resolution",
    "nav.win32_priority_separation",
    "nav.about",
};

// Indexed by page id.
constexpr std::array<std::uint8_t, kPageCount> kGroups = {
    0,  1,  2,  3,  4,  5,  6,   // the group pages and Home stand alone
    1,  1,  1,                   // 7 By Activity, 8 By CPU Load, 9 Advanced Power Plan Tuning
    4,  4,  4,                   // 10 to 12
    3,  3,                       // 13 CPU Limiter, 14 CPU Sets
    15,                          // Process List
    2,  2,                       // 16 Adaptive Engine, 17 Background Efficiency
    6,                           // 18 App Suspension
    1,                           // 19 By Running App
    4,  4,  4,                   // 20 to 22
    2,                           // 23 Memory Trim
    3,                           // 24 Processor Affinity
    1,  1,                       // 25 By Foreground, 26 By Time
    27,                          // Log
    5,  5,  5,                   // the settings pages
    6,  6,                       // 31 Timer Resolution, 32 Win32PrioritySeparation
    33,                          // About
};

// page - 10 for pages 10 to 22; 255 for none.
constexpr std::array<std::uint8_t, 13> kPriorityFeatures = {0,   1,   5,   255, 255, 255, 255,
                                                            255, 255, 255, 2,   3,   4};

}  // namespace

std::optional<Page> page_from_id(std::uint8_t id) {
  // Checked before the cast, because the other functions index their tables with the page's id and
  // don't check it again.
  if (id >= kPageCount) return std::nullopt;
  return static_cast<Page>(id);
}

const std::vector<Page>& all_pages() {
  // Built once, on the first call; later calls return a reference to the same list, which lives
  // until the program ends.
  static const std::vector<Page> pages = [] {
    std::vector<Page> list;
    for (std::uint8_t id = 0; id < kPageCount; ++id)
      list.push_back(static_cast<Page>(id));
    return list;
  }();
  return pages;
}

std::string_view page_label_key(Page page) { return kLabelKeys[page_id(page)]; }

Page page_nav_group(Page page) { return static_cast<Page>(kGroups[page_id(page)]); }

// One to three entries, without repeats. ProcessPriority (10) has group 4, so its path is Home,
// PriorityControl, ProcessPriority; About is its own group and gives Home, About.
std::vector<Page> page_nav_path(Page page) {
  if (page == Page::Home) return {Page::Home};
  const Page group = page_nav_group(page);
  if (group == page) return {Page::Home, page};
  return {Page::Home, group, page};
}

bool is_feature_page(Page page) {
  const std::uint8_t id = page_id(page);
  // Inside the span 7 to 26, ids 9 (AdvancedPowerPlanTuning) and 15 (ProcessList) are left out.
  return id == 7 || id == 8 || (id >= 10 && id <= 14) || (id >= 16 && id <= 26) || id == 31;
}

bool has_app_picker(Page page) {
  const std::uint8_t id = page_id(page);
  // Differs from is_feature_page only in reaching 27, so ActionLog has a picker but no feature
  // switch.
  return id == 7 || id == 8 || (id >= 10 && id <= 14) || (id >= 16 && id <= 27) || id == 31;
}

bool lists_power_plans(Page page) {
  // Names each page and has no default, so a compiler that warns about unhandled enumerators
  // points here when a page is added.
  switch (page) {
    case Page::PowerPlanControl:
    case Page::ByActivity:
    case Page::ByCpuLoad:
    case Page::ProcessList:
    case Page::ByRunningApp:
    case Page::ByForeground:
    case Page::ByTime:
      return true;
    case Page::Home:
    case Page::QuellmarkFeatures:
    case Page::CpuControl:
    case Page::PriorityControl:
    case Page::Settings:
    case Page::Advanced:
    case Page::AdvancedPowerPlanTuning:
    case Page::ProcessPriority:
    case Page::ThreadPriority:
    case Page::DynamicPriorityBoost:
    case Page::CpuLimiter:
    case Page::CpuSetsSoft:
    case Page::AdaptiveEngine:
    case Page::BackgroundEfficiency:
    case Page::AppSuspension:
    case Page::IoPriority:
    case Page::GpuPriority:
    case Page::MemoryPriority:
    case Page::MemoryTrim:
    case Page::ProcessorAffinityHard:
    case Page::ActionLog:
    case Page::QuellmarkBehaviour:
    case Page::LanguageAndAppearance:
    case Page::ExperimentalFeatures:
    case Page::TimerResolution:
    case Page::Win32PrioritySeparation:
    case Page::About:
      break;
  }
  return false;
}

std::optional<PriorityFeature> page_priority_feature(Page page) {
  const std::uint8_t id = page_id(page);
  // The lower bound is tested first; the upper one keeps the index within the table's 13 entries.
  if (id < 10 || id - 10 > 12) return std::nullopt;
  const std::uint8_t feature = kPriorityFeatures[id - 10];
  // Pages between the two priority runs land here: CpuLimiter is 13, index 3, which holds 255.
  if (feature == 255) return std::nullopt;
  // The table's number is cast straight to the enumeration, so renumbering PriorityFeature means
  // changing the table too. MemoryPriority is 22, index 12, feature 4.
  return static_cast<PriorityFeature>(feature);
}

Page priority_feature_page(PriorityFeature feature) {
  switch (feature) {
    case PriorityFeature::process_priority:
      return Page::ProcessPriority;
    case PriorityFeature::thread_priority:
      return Page::ThreadPriority;
    case PriorityFeature::io_priority:
      return Page::IoPriority;
    case PriorityFeature::gpu_priority:
      return Page::GpuPriority;
    case PriorityFeature::memory_priority:
      return Page::MemoryPriority;
    case PriorityFeature::dynamic_priority_boost:
      break;
  }
  // Reached by dynamic_priority_boost, and by a value outside the enumeration, so the function
  // returns a page in each case.
  return Page::DynamicPriorityBoost;
}

void push_navigation_history(NavigationHistory& history, Page page) {
  // Expects index to point at an existing entry; the starting history holds Home at index 0.
  // Visiting the current page again keeps the entries ahead.
  if (history.pages[history.index] == page) return;
  // Going to ByTime from index 1 of Home, Settings, About drops About and leaves Home, Settings,
  // ByTime with index 2.
  history.pages.resize(history.index + 1);
  history.pages.push_back(page);
  history.index = history.pages.size() - 1;
}

}  // namespace quellmark
