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
#include "ui/tasks/dashboard.h"

namespace quellmark {

namespace msg {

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
struct Settings {
  SettingsMessage message;
};
struct ColorPicked {
  std::shared_ptr<const Result<std::optional<std::uint32_t>, std::string>> result;
  bool palette_slot = false;
  std::uint32_t edited_color = 0;
};
struct RelaunchAsAdmin {};
struct Home {
  HomeMessage message;
};
struct DashboardSampled {
  Result<SystemMetricsSample, std::string> result = SystemMetricsSample{};
};
struct ActionLog {
  ActionLogMessage message;
};
struct ActionLogExportPathChosen {
  std::optional<std::string> path;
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
struct PlanTuning {
  PlanTuningMessage message;
};
struct ShowStatus {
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
struct SetPausePlanSwitchingWhilePluggedIn {
  bool value = false;
};
struct OpenSettingsFileDialog {
  bool export_file = false;
};
struct SettingsFileChosen {
  std::optional<std::string> path;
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
struct AppPowerRules {
  bool by_running_app = false;
  AppPowerRulesMessage message;
};
struct PowerPlansLoaded {
  std::shared_ptr<const Result<std::vector<PowerPlanInfo>, std::string>> result;
};

}  // namespace msg

using AppMessage = std::variant<
    msg::Wake, msg::PageSearchChanged, msg::DismissStatus, msg::HistoryStep,
    msg::ToggleNavigationCollapsed, msg::NavItemPressed, msg::ToggleFeatureInfo,
    msg::ToggleSidePanel, msg::Settings, msg::ColorPicked, msg::RelaunchAsAdmin, msg::Home,
    msg::DashboardSampled, msg::ActionLog, msg::ActionLogExportPathChosen, msg::AppSuspension,
    msg::MemoryTrim, msg::TimerResolution, msg::Win32PrioritySeparation, msg::PlanTuning,
    msg::ShowStatus, msg::PowerRules, msg::PriorityPage, msg::BackgroundEfficiency,
    msg::CpuAllocation, msg::AdaptiveEngine, msg::RunningAppsLoaded, msg::ExecutablePicked,
    msg::NavigateTo, msg::Tick, msg::MainWindowId, msg::WindowHandle, msg::CloseRequested,
    msg::ExitRequested, msg::Save, msg::Discard, msg::SetPausePlanSwitchingWhilePluggedIn,
    msg::OpenSettingsFileDialog, msg::SettingsFileChosen, msg::CancelExit,
    msg::ExitWithoutSaving, msg::ShutdownFinished, msg::ProcessList, msg::CpuLimiter,
    msg::SelectProfile, msg::ByActivity, msg::AppPowerRules, msg::PowerPlansLoaded>;

static_assert(std::variant_size_v<AppMessage> == 48);

}  // namespace quellmark
