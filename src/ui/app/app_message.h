/*
 * Defines the closed set of events the application reacts to, as small plain structs gathered into
 * one variant that app_update visits. Some carry nothing or a few plain values; the page ones wrap
 * a page's own message in a member called message, which is what PageMessageCarrier detects. Lists
 * loaded in the background travel as shared pointers to constant data, so copying such a message
 * copies no list. Once listed in the variant, a new alternative must also be counted in the
 * assertion and be handled or routed by the update, or the build fails.
 */
#pragma once

// The interface's one message type: every page, the notification area, the window, the tick and
// the background jobs act only by producing one of these. The variant's order is its numbering.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/result.h"
#include "observation/running_apps.h"
#include "recovery/power_plans.h"
#include "settings/settings_store.h"
#include "toolkit/task.h"
#include "ui/app/page_states.h"
#include "ui/page.h"

namespace quellmark {

namespace msg {

// One Wake may stand for several signals: the boot's channel holds a single pending one and drops
// the rest, so a handler cannot count on one message per event.
struct Wake {};
struct PageSearchChanged {
  std::string text;
};
struct DismissStatus {};
struct HistoryStep {
  bool forward = false;
};
struct ToggleNavigationCollapsed {};
struct NavItemPressed {
  Page page = Page::Home;
};
struct ToggleFeatureInfo {};
struct ToggleSidePanel {};
// Within msg this name hides quellmark::Settings, the settings data itself.
struct Settings {
  SettingsMessage message;
};
struct RelaunchAsAdmin {};
struct Home {
  HomeMessage message;
};
struct ActionLog {
  ActionLogMessage message;
};
struct AppSuspension {
  AppSuspensionMessage message;
};
struct MemoryTrim {
  MemoryTrimMessage message;
};
struct TimerResolution {
  TimerResolutionMessage message;
};
struct Win32PrioritySeparation {
  Win32PrioritySeparationMessage message;
};
struct AdvancedPowerPlanTuning {
  AdvancedPowerPlanTuningMessage message;
};
struct ShowStatus {
  // Without a value the status stays as it is; an empty string is a value and clears it.
  std::optional<std::string> text;
};
struct PowerRules {
  bool by_cpu_load = false;
  PowerRulesMessage message;
};
struct PriorityPage {
  PriorityFeature feature = PriorityFeature::process_priority;
  ui::PriorityPageMessage message;
};
struct BackgroundEfficiency {
  BackgroundEfficiencyMessage message;
};
struct CpuAllocation {
  bool hard = false;
  CpuAllocationMessage message;
};
struct AdaptiveEngine {
  AdaptiveEngineMessage message;
};
struct RunningAppsLoaded {
  // The pointer may be null, and the update then ignores the message; a failed load arrives as the
  // error inside the Result.
  std::shared_ptr<const Result<std::vector<RunningApp>, std::string>> result;
};
struct ExecutablePicked {
  std::optional<std::string> path;
  PowerProfile profile = PowerProfile::PluggedIn;
  Page page = Page::Home;
};
struct NavigateTo {
  Page page = Page::Home;
};
struct Tick {};
struct MainWindowId {
  std::optional<toolkit::WindowId> id;
};
struct WindowHandle {
  std::optional<void*> handle;
};
struct CloseRequested {};
struct ExitRequested {};
struct Save {};
struct Discard {};
struct GroupOverview {
  GroupOverviewMessage message;
};
struct OpenSettingsFileDialog {
  bool export_file = false;
};
struct CancelExit {};
struct ExitWithoutSaving {};
struct ShutdownFinished {
  std::optional<std::string> failure;
};
struct ProcessList {
  ProcessListMessage message;
};
struct CpuLimiter {
  CpuLimiterMessage message;
};
struct SelectProfile {
  PowerProfile profile = PowerProfile::PluggedIn;
};
struct ByActivity {
  ByActivityMessage message;
};
struct ProcessPowerPlans {
  bool by_running_app = false;
  ProcessPowerPlansMessage message;
};
struct PowerPlansLoaded {
  std::shared_ptr<const Result<std::vector<PowerPlanInfo>, std::string>> result;
};

}  // namespace msg

using AppMessage = std::variant<
    msg::Wake, msg::PageSearchChanged, msg::DismissStatus, msg::HistoryStep,
    msg::ToggleNavigationCollapsed, msg::NavItemPressed, msg::ToggleFeatureInfo,
    msg::ToggleSidePanel, msg::Settings, msg::RelaunchAsAdmin, msg::Home, msg::ActionLog,
    msg::AppSuspension, msg::MemoryTrim, msg::TimerResolution, msg::Win32PrioritySeparation,
    msg::AdvancedPowerPlanTuning, msg::ShowStatus, msg::PowerRules, msg::PriorityPage,
    msg::BackgroundEfficiency, msg::CpuAllocation, msg::AdaptiveEngine, msg::RunningAppsLoaded,
    msg::ExecutablePicked, msg::NavigateTo, msg::Tick, msg::MainWindowId, msg::WindowHandle,
    msg::CloseRequested, msg::ExitRequested, msg::Save, msg::Discard, msg::GroupOverview,
    msg::OpenSettingsFileDialog, msg::CancelExit, msg::ExitWithoutSaving, msg::ShutdownFinished,
    msg::ProcessList, msg::CpuLimiter, msg::SelectProfile, msg::ByActivity, msg::ProcessPowerPlans,
    msg::PowerPlansLoaded>;

// Guards the count alone: swapping two alternatives still passes, though it changes their index().
static_assert(std::variant_size_v<AppMessage> == 44);

// A page's message: the application message that carries a page's own message to the router.
template <class M>
concept PageMessageCarrier = requires(M carrier) {
  // Only the member's presence is tested: msg::PowerRules qualifies despite its extra flag,
  // msg::ShowStatus does not.
  carrier.message;
};

}  // namespace quellmark
