#pragma once

// The interface's state: everything it knows, changed only by the top-level update on the main
// thread. Other threads reach it only through the shared parts it holds and through messages.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "observation/running_apps.h"
#include "platform/appearance.h"
#include "platform/https_client.h"
#include "platform/local_time.h"
#include "platform/path_resolver.h"
#include "platform/power_mode.h"
#include "platform/power_source.h"
#include "platform/process_control.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/self_process.h"
#include "platform/session_objects.h"
#include "platform/shell.h"
#include "platform/system_info.h"
#include "platform/system_metrics.h"
#include "platform/thread.h"
#include "platform/thread_control.h"
#include "platform/tray_shell.h"
#include "platform/window_control.h"
#include "recovery/power_plans.h"
#include "recovery/recovery_helper.h"
#include "runtime/automation_runtime.h"
#include "settings/settings_store.h"
#include "toolkit/task.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "ui/app/page_states.h"
#include "ui/page.h"
#include "ui/shell/tray.h"
#include "ui/tasks/dashboard.h"
#include "ui/widgets/path_cache.h"

namespace quellmark {

// The machine the interface reaches through its jobs and its window calls.
struct UiServices {
  platform::ThreadStarter& threads;
  platform::HttpsClient& https;
  platform::ShellServices& shell;
  platform::WindowControl& windows;
  platform::EffectivePowerModes& power_modes;
  platform::MemoryInformation& memory;
  platform::LocalTime& local_time;
  platform::Processes& processes;
  PowerApi& power;
  platform::PathResolver& paths;
  platform::SelfProcess& self;
  const Clock& clock;
  // Executables' icons; none until the icon set draws them.
  IconExtractor extract_icon;
  MetricsSamplerStart start_metrics_sampler;
  platform::TrayShell& tray;
  platform::AppearanceSource& appearance;
  // The Win32PrioritySeparation page reads and writes the scheduler value through it.
  platform::Registry& registry;
  // Read once per view pass by the window's header and side panel; none reads as unknown.
  platform::PowerSource* power_source = nullptr;
  // The processor topology the Adaptive Engine page's pickers offer; none gives one processor.
  platform::SystemInfo* system_info = nullptr;
  // What the process details job reads a process's values through; without them they stay
  // unknown.
  platform::ProcessControl* process_control = nullptr;
  platform::ThreadControl* thread_control = nullptr;
};

// What the program entry hands the interface, taken by the boot exactly once.
struct BootContext {
  std::unique_ptr<platform::NamedEvent> restore_event;
  std::optional<SettingsStore> settings_store;
  // The start's problems, shown one after another, each until it is dismissed.
  std::vector<std::string> startup_notices;
  std::shared_ptr<AutomationRuntime> runtime;
  // Null when the watchdog never started.
  std::shared_ptr<WatchdogShutdownGuard> recovery_shutdown;
};

// Withdraws the effective power mode registration when it goes. When Windows refuses, the cell
// stays allocated for the rest of the process: the callback may still write it.
class PowerModeWatch {
 public:
  PowerModeWatch(std::shared_ptr<platform::PowerModeCell> cell,
                 std::unique_ptr<platform::PowerModeRegistration> registration)
      : cell_(std::move(cell)), registration_(std::move(registration)) {}
  ~PowerModeWatch();
  PowerModeWatch(const PowerModeWatch&) = delete;
  PowerModeWatch& operator=(const PowerModeWatch&) = delete;
  // 0 to 6, or none while Windows has reported no mode.
  std::optional<std::int32_t> mode() const;

 private:
  std::shared_ptr<platform::PowerModeCell> cell_;
  std::unique_ptr<platform::PowerModeRegistration> registration_;
};

// The interface's copy of the runtime's published records, before the first poll.
RuntimeSnapshot new_runtime_snapshot();

struct AppState {
  AppState(UiServices& services, SettingsStore store);
  ~AppState();
  AppState(AppState&&) = default;
  AppState& operator=(AppState&&) = delete;

  UiServices* services;

  // Window and shell.
  std::optional<toolkit::WindowId> window_id;
  std::optional<void*> window_handle;
  std::unique_ptr<platform::NamedEvent> restore_event;
  bool hidden = false;
  std::optional<TrayIcon> tray_icon;
  std::optional<TrayAddAttempt> tray_add_attempt;
  std::shared_ptr<const toolkit::Theme> theme;
  std::unique_ptr<PowerModeWatch> power_mode;
  std::string status;
  // Start-up problems still to be shown: the next takes the status when it is dismissed.
  std::deque<std::string> queued_notices;
  // Set while the status shows a notice about crash protection rather than an error: the
  // dialog's title (a translation key) and the text it titles. A later crash-protection notice
  // replaces it on screen; once the status shows anything else, the title is "Error" again.
  struct CrashProtectionNotice {
    std::string title_key;
    std::string text;
  };
  std::optional<CrashProtectionNotice> crash_protection_notice;
  bool exit_pending = false;
  bool exiting = false;
  // Whether the exit prompt reports unsaved changes; kept by the update so the view compares no
  // settings.
  bool exit_prompt_unsaved = false;
  // The last update changed nothing the view shows (a Tick that found nothing new).
  bool view_unchanged = false;
  // The window's text measurer, once the interface runs; the process list fits its columns with
  // it.
  toolkit::TextMeasurer* text_measurer = nullptr;

  // Navigation.
  Page current_page = Page::Home;
  std::optional<Page> expanded_group;
  NavigationHistory history;
  std::vector<Page> nav_path{Page::Home};
  std::string page_search;
  bool side_panel_collapsed = false;
  bool feature_info_open = false;
  // The working settings differ from the saved ones; set by the update for the unsaved bar.
  bool settings_differ = false;
  // The store's (persisted revision, draft edit count) when `settings_differ` was last compared:
  // every change of either copy moves one of them, so a tick compares nothing.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> settings_compared_at;

  // Settings: the store's edited profile always equals `profile`.
  SettingsStore settings;
  PowerProfile profile = PowerProfile::PluggedIn;

  // Runtime.
  std::shared_ptr<AutomationRuntime> runtime;
  // Where the process pages queue their actions; none means the runtime itself.
  ProcessCommandQueue* process_commands = nullptr;
  std::shared_ptr<WatchdogShutdownGuard> recovery;
  RuntimeSnapshot snapshot = new_runtime_snapshot();
  std::uint64_t suppressed_generation = 0;
  bool suppressed_retry_pending = false;
  std::shared_ptr<DashboardHandle> dashboard;

  // Loaded data and periodic work.
  std::vector<PowerPlanInfo> power_plans;
  bool power_plans_loading = false;
  bool power_plans_loaded = false;
  std::vector<RunningApp> running_apps;
  // The running apps none of whose processes runs in a user's session: App Suspension never
  // takes them. Rebuilt with every running-app list.
  std::vector<std::string> non_interactive_app_paths;
  // The logical processors the CPU allocation pages offer, read when one of them opens.
  std::vector<LogicalProcessor> cpu_processors{LogicalProcessor{}};
  // Path answers for the views and page updates, which compare rule paths with the running apps
  // on every pass; forgotten when a different running-app list arrives. Only remembers, so a view
  // of a const state may fill it.
  mutable ui::CachedPathResolver paths;
  bool running_apps_loading = false;
  Instant last_running_apps_load{};
  Instant last_process_refresh{};
  Instant last_dashboard_sample{};
  // The last failure of the running-app job since its last success: the same failure again is
  // not reported again.
  std::optional<std::string> last_running_apps_failure;

  // Page states.
  HomePageState home_page;
  ProcessListPageState process_list_page;
  AdaptiveEnginePageState adaptive_engine_page;
  CpuAllocationPageState cpu_sets_page;
  CpuAllocationPageState affinity_page;
  CpuLimiterPageState cpu_limiter_page;
  AppSuspensionPageState app_suspension_page;
  MemoryTrimPageState memory_trim_page;
  TimerResolutionPageState timer_resolution_page;
  BackgroundEfficiencyPageState background_efficiency_page;
  Win32PrioritySeparationPageState priority_separation_page;
  ui::PriorityPageState priority_pages;
  AdvancedPowerPlanTuningPageState plan_tuning_page;
  PowerRulesPageState by_time_page;
  PowerRulesPageState by_cpu_load_page;
  ProcessPowerPlansPageState by_foreground_page;
  ProcessPowerPlansPageState by_running_app_page;
  ByActivityPageState by_activity_drafts;
  ActionLogPageState action_log_page;
  SettingsPageState settings_ui;
  GroupOverviewPageState group_pages;
};

// The settings the feature pages show: the battery profile while it is the edited profile and
// exists, else the main working settings.
const Settings& shown_settings(const AppState& state);

// Puts the next queued start-up problem on the status while it shows nothing.
void show_next_notice(AppState& state);

// Releases the state at the end: stops the runtime first (a failure goes to the diagnostics log
// and standard error), then gives back the power mode registration, the restore event and the
// tray icon. The destructor runs it.
void teardown_app_state(AppState& state);

}  // namespace quellmark
