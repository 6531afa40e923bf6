#pragma once

// The interface's 34 pages, their navigation groups and breadcrumb paths, the priority pages'
// features, and the history of pages visited.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "observation/settings_candidates.h"

namespace quellmark {

enum class Page : std::uint8_t {
  Home = 0,
  PowerPlanControl = 1,
  QuellmarkFeatures = 2,
  CpuControl = 3,
  PriorityControl = 4,
  Settings = 5,
  Advanced = 6,
  ByActivity = 7,
  ByCpuLoad = 8,
  AdvancedPowerPlanTuning = 9,
  ProcessPriority = 10,
  ThreadPriority = 11,
  DynamicPriorityBoost = 12,
  CpuLimiter = 13,
  CpuSetsSoft = 14,
  ProcessList = 15,
  AdaptiveEngine = 16,
  BackgroundEfficiency = 17,
  AppSuspension = 18,
  ByRunningApp = 19,
  IoPriority = 20,
  GpuPriority = 21,
  MemoryPriority = 22,
  MemoryTrim = 23,
  ProcessorAffinityHard = 24,
  ByForeground = 25,
  ByTime = 26,
  ActionLog = 27,
  QuellmarkBehaviour = 28,
  LanguageAndAppearance = 29,
  ExperimentalFeatures = 30,
  TimerResolution = 31,
  Win32PrioritySeparation = 32,
  About = 33,
};

inline constexpr std::size_t kPageCount = 34;
// The sidebar's stored value for "no group open".
inline constexpr std::uint8_t kNoPage = 255;

constexpr std::uint8_t page_id(Page page) { return static_cast<std::uint8_t>(page); }
// The page of an id; none outside the 34.
std::optional<Page> page_from_id(std::uint8_t id);
// Every page in id order.
const std::vector<Page>& all_pages();

// The navigation label's translation key: "nav." and the page's snake-case name, or the settings
// sub-page keys for pages 28 to 30.
std::string_view page_label_key(Page page);

// The sidebar group a page belongs to; group pages and the lone pages are their own group.
Page page_nav_group(Page page);

// The breadcrumb path, always beginning with Home.
std::vector<Page> page_nav_path(Page page);

// Pages 7, 8, 10 to 14, 16 to 26 and 31: those with a feature switch.
bool is_feature_page(Page page);
// Pages whose rules pick running apps: 7, 8, 10 to 14, 16 to 27 and 31.
bool has_app_picker(Page page);
// Pages that list power plans: 1, 7, 8, 15, 19, 25, 26.
bool lists_power_plans(Page page);

// The priority page that a PriorityPage message or an executable pick belongs to.
std::optional<PriorityFeature> page_priority_feature(Page page);
Page priority_feature_page(PriorityFeature feature);

struct NavigationHistory {
  std::vector<Page> pages{Page::Home};
  std::size_t index = 0;

  Page current() const { return pages[index]; }
  friend bool operator==(const NavigationHistory&, const NavigationHistory&) = default;
};

// Appends `page` after the current entry (dropping what lay ahead) unless it is the current one.
void push_navigation_history(NavigationHistory& history, Page page);

}  // namespace quellmark
