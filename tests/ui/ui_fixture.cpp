#include "ui/shell/tray_window.h"
#include "ui/ui_fixture.h"

#include <cstdio>

#include "observation/process_snapshot.h"
#include "support/toolkit/regions.h"
#include "toolkit/operation.h"
#include "toolkit/user_interface.h"


namespace quellmark::testing {

namespace {

// The application with a second way in: messages a test sends.
class Injectable final : public toolkit::Application {
 public:
  Injectable(std::unique_ptr<toolkit::Application> inner, toolkit::Task extra)
      : inner_(std::move(inner)), extra_(std::move(extra)) {}
  toolkit::Task boot() override {
    return toolkit::Task::batch({inner_->boot(), std::move(extra_)});
  }
  toolkit::Task update(toolkit::AnyMessage message) override {
    return inner_->update(std::move(message));
  }
  toolkit::Element view() override { return inner_->view(); }
  toolkit::Subscription subscription() override { return inner_->subscription(); }
  std::shared_ptr<const toolkit::Theme> theme() override { return inner_->theme(); }
  std::string text_locale() override { return inner_->text_locale(); }
  bool view_unchanged() override { return inner_->view_unchanged(); }
  bool opens_hidden() override { return inner_->opens_hidden(); }
  void attach_text_measurer(toolkit::TextMeasurer& text) override {
    inner_->attach_text_measurer(text);
  }
  toolkit::Application& inner() { return *inner_; }

 private:
  std::unique_ptr<toolkit::Application> inner_;
  toolkit::Task extra_;
};

}  // namespace

void RecordingPages::record(std::string page, int kind, std::string path,
                            const Settings* settings) {
  calls.push_back(Call{std::move(page), kind, std::move(path), settings});
  if (settings) last_edited = clone_settings(*settings);
}

namespace {

// Browse asks the shell and touches nothing: the pages' own update answers it.
template <class Message>
bool picks(const Message& m) {
  return std::holds_alternative<typename Message::PickExecutable>(m.value);
}

}  // namespace

PageOutcome RecordingPages::app_suspension(AppSuspensionPageState& page, SettingsStore& store,
                                           const AppSuspensionStatus& status,
                                           const std::vector<std::string>& non_interactive,
                                           const AppSuspensionMessage& m,
                                           platform::PathResolver& paths) {
  if (picks(m)) return PageUpdates::app_suspension(page, store, status, non_interactive, m, paths);
  const auto* search = std::get_if<AppSuspensionMessage::SearchChanged>(&m.value);
  store.edit_profile([&](Settings&) {
    record("app_suspension", static_cast<int>(m.kind()), search ? search->text : "", nullptr);
  });
  if (!suspension_request) return PageOutcome::none();
  return PageOutcome::ask(shell_request::AwaitRunner{shell_request::FreezeOrThaw{
      suspension_request->executable_path, suspension_request->freeze}});
}

PageOutcome RecordingPages::memory_trim(MemoryTrimPageState& page, SettingsStore& store,
                                        const MemoryTrimMessage& m, platform::PathResolver& paths) {
  if (picks(m) || std::holds_alternative<MemoryTrimMessage::TrimNow>(m.value))
    return PageUpdates::memory_trim(page, store, m, paths);
  const auto* search = std::get_if<MemoryTrimMessage::SearchChanged>(&m.value);
  store.edit_profile([&](Settings&) {
    record("memory_trim", static_cast<int>(m.kind()), search ? search->text : "", nullptr);
  });
  return PageOutcome::none();
}

PageOutcome RecordingPages::timer_resolution(TimerResolutionPageState& page, SettingsStore& store,
                                             const TimerResolutionStatus& status,
                                             const TimerResolutionMessage& m,
                                             platform::PathResolver& paths) {
  if (picks(m)) return PageUpdates::timer_resolution(page, store, status, m, paths);
  const auto* path = std::get_if<TimerResolutionMessage::ExecutablePathChanged>(&m.value);
  store.edit_profile([&](Settings&) {
    record("timer_resolution", static_cast<int>(m.kind()), path ? path->text : "", nullptr);
  });
  return PageOutcome::none();
}

PageOutcome RecordingPages::win32_priority_separation(Win32PrioritySeparationPageState&,
                                                      const Win32PrioritySeparationMessage& m) {
  record("win32_priority_separation", static_cast<int>(m.kind()), "", nullptr);
  return PageOutcome::none();
}

void RecordingPages::load_win32_priority_separation(Win32PrioritySeparationPageState&) {
  record("load_win32_priority_separation", -1, "", nullptr);
}

PageOutcome RecordingPages::plan_tuning(SettingsStore&, const AdvancedPowerPlanTuningMessage& m,
                                        AdvancedPowerPlanTuningPageState&,
                                        const std::vector<PowerPlanInfo>&) {
  record("plan_tuning", static_cast<int>(m.value.index()), "", nullptr);
  return PageOutcome::none();
}

void RecordingPages::select_tuning_target_plan(AdvancedPowerPlanTuningPageState&,
                                               const std::vector<PowerPlanInfo>& plans) {
  record("select_tuning_target_plan", static_cast<int>(plans.size()), "", nullptr);
}

bool RecordingPages::apply_processor_tuning(AdvancedPowerPlanTuningPageState& page) {
  record("apply_processor_tuning", -1, "", nullptr);
  if (!tuning_applies) {
    page.status = "The tuning could not be applied.";
    return false;
  }
  page.has_pending_edits = false;
  return true;
}

PageOutcome RecordingPages::power_rules(PowerRulesPageState&, bool by_cpu_load,
                                        SettingsStore& store, const std::vector<PowerPlanInfo>&,
                                        const PowerRulesMessage& m) {
  store.edit_profile([&](Settings& settings) {
    record(by_cpu_load ? "by_cpu_load" : "by_time", static_cast<int>(m.value.index()), "",
           &settings);
  });
  return PageOutcome::none();
}

PageOutcome RecordingPages::priority_section(ui::PriorityPageState& pages, SettingsStore& store,
                                             PriorityFeature feature, ui::PriorityPageMessage m,
                                             platform::PathResolver& paths) {
  if (picks(m)) return PageUpdates::priority_section(pages, store, feature, std::move(m), paths);
  priority_paths = &paths;
  const auto* search = std::get_if<ui::PriorityPageMessage::SearchChanged>(&m.value);
  store.edit_profile([&](Settings& settings) {
    record("priority " + std::to_string(static_cast<int>(feature)),
           static_cast<int>(m.value.index()), search ? search->text : "", &settings);
  });
  return PageOutcome::none();
}

PageOutcome RecordingPages::background_efficiency(BackgroundEfficiencyPageState& page,
                                                  SettingsStore& store,
                                                  const BackgroundEfficiencyMessage& m,
                                                  platform::PathResolver& paths) {
  if (picks(m)) return PageUpdates::background_efficiency(page, store, m, paths);
  const auto* search = std::get_if<BackgroundEfficiencyMessage::SearchChanged>(&m.value);
  store.edit_profile([&](Settings& settings) {
    record("background_efficiency", static_cast<int>(m.kind()), search ? search->text : "",
           &settings);
  });
  return PageOutcome::none();
}

PageOutcome RecordingPages::cpu_allocation(SettingsStore& store, const CpuAllocationMessage& m,
                                           bool hard, CpuAllocationPageState& soft_page,
                                           CpuAllocationPageState& hard_page,
                                           std::span<const LogicalProcessor> processors,
                                           platform::PathResolver& paths) {
  if (picks(m) || std::holds_alternative<CpuAllocationMessage::RelaunchAsAdmin>(m.value)) {
    return PageUpdates::cpu_allocation(store, m, hard, soft_page, hard_page, processors, paths);
  }
  const auto* search = std::get_if<CpuAllocationMessage::ExecutablePathChanged>(&m.value);
  record(hard ? "affinity" : "cpu_sets", static_cast<int>(m.kind()), search ? search->text : "",
         nullptr);
  return PageOutcome::none();
}

PageOutcome RecordingPages::adaptive_engine(SettingsStore& store, const AdaptiveEngineMessage& m,
                                            AdaptiveEnginePageState& page,
                                            platform::PathResolver& paths) {
  if (picks(m) || std::holds_alternative<AdaptiveEngineMessage::RelaunchAsAdministrator>(m.value))
    return PageUpdates::adaptive_engine(store, m, page, paths);
  const std::string* text = std::visit(
      [](const auto& v) -> const std::string* {
        if constexpr (requires { v.text; }) return &v.text;
        return nullptr;
      },
      m.value);
  record("adaptive_engine", static_cast<int>(m.value.index()), text ? *text : "", nullptr);
  return PageOutcome::none();
}

PageOutcome RecordingPages::cpu_limiter(CpuLimiterPageState& page, SettingsStore& store,
                                        const CpuLimiterMessage& m, platform::PathResolver& paths) {
  if (picks(m)) return PageUpdates::cpu_limiter(page, store, m, paths);
  const auto* search = std::get_if<CpuLimiterMessage::SearchChanged>(&m.value);
  store.edit_profile([&](Settings&) {
    record("cpu_limiter", static_cast<int>(m.kind()), search ? search->text : "", nullptr);
  });
  return PageOutcome::none();
}

PageOutcome RecordingPages::app_power_rules(ProcessPowerPlansPageState& page, bool by_running_app,
                                            SettingsStore& store,
                                            const std::vector<PowerPlanInfo>& plans,
                                            const ProcessPowerPlansMessage& m,
                                            platform::PathResolver& paths) {
  if (picks(m)) return PageUpdates::app_power_rules(page, by_running_app, store, plans, m, paths);
  const auto* search = std::get_if<ProcessPowerPlansMessage::SearchChanged>(&m.value);
  store.edit_profile([&](Settings& settings) {
    record(by_running_app ? "by_running_app" : "by_foreground", static_cast<int>(m.value.index()),
           search ? search->text : "", &settings);
  });
  return PageOutcome::none();
}

PageOutcome RecordingPages::process_list(ProcessListPageState& page, ProcessListMessage m,
                                         SettingsStore& settings, ProcessCommandQueue& runtime,
                                         const ProcessListServices& services) {
  // The plan list's request and a paused list's snapshots never reach the page's own work.
  const bool snapshot = std::holds_alternative<ProcessListMessage::Refresh>(m.value) ||
                        std::holds_alternative<ProcessListMessage::SnapshotLoaded>(m.value);
  if (!m.requests_power_plans() && !(snapshot && page.population_paused))
    record("process_list", static_cast<int>(m.value.index()), "", &settings.edited_settings());
  return PageUpdates::process_list(page, std::move(m), settings, runtime, services);
}

UiFixture::UiFixture() {
  // The missing-gate-calls mark is process-wide: an earlier test's machine must not show its
  // notice in this one.
  forget_process_gate_calls_missing();
  // One plan, active, so the power plan list has something to show.
  add_active_balanced_plan(power);
}

UiOptions quiet_ui_options() {
  UiOptions options;
  options.settings.general.check_for_updates = false;
  return options;
}

UiFixture::~UiFixture() {
  headless_.reset();
  threads.join();
}

void UiFixture::start(const UiOptions& options) {
  headless_ = std::make_unique<toolkit::testing::Headless>(build_application(options),
                                                           toolkit::Size{1120, 760});
  if (options.real_pages) {
    state().pages = std::make_shared<PageUpdates>();
  } else {
    state().pages = pages_;
  }
  // The window's id and handle arrive before anything a test sends.
  headless_->process();
}

std::unique_ptr<toolkit::Application> UiFixture::build_application(const UiOptions& options) {
  // The tray subclass is process-wide; an earlier test's window is gone.
  tray_previous_window_proc().store(nullptr);
  taskbar_recreated().store(false);
  tray_active().store(false);
  services_ = std::make_unique<UiServices>(UiServices{
      threads, https, shell, windows, power_modes, memory, local_time, machine.system.processes,
      power, machine.system.paths, self, clock, nullptr, dashboard.starter(), tray, appearance,
      registry});
  // The machine's own power source, which the runtime reads too.
  services_->power_source = &machine.power;
  services_->system_info = &machine.system.system;
  services_->process_control = &machine.control;
  services_->thread_control = &machine.threads;
  pages_ = std::make_shared<RecordingPages>();

  StoreFixture store(options.load_error ? Result<Settings>(fail(*options.load_error))
                                         : Result<Settings>(clone_settings(options.settings)));
  persistence = store.persistence;
  registration = store.registration;

  BootContext context;
  context.settings_store.emplace(std::move(*store.store));
  // The runtime starts from the store's first snapshot, as the program's does.
  const PublishedSettings first = context.settings_store->publish_settings_snapshot();
  shared = std::make_shared<RuntimeShared>(
      RuntimeSharedStart{first.snapshot, first.generation, first.persisted_revision},
      platform::system_wake_words(), clock);
  RunnerServices services =
      machine.services([] { return std::vector<std::unique_ptr<FeaturePass>>(); });
  services.execute_commands = [this](std::vector<RuntimeCommand>& commands, PassCall& call) {
    {
      std::lock_guard lock(seen_mutex_);
      for (const RuntimeCommand& command : commands) {
        const std::string* path = command.executable_path();
        seen_.push_back({command.kind, path ? *path : std::string(), command.level});
      }
    }
    return answer_commands_unavailable(commands, call);
  };
  runtime = std::make_shared<AutomationRuntime>(shared, std::move(services), self_power,
                                                own_power, nullptr);
  context.startup_notices = options.startup_notices;
  context.runtime = runtime;
  if (options.with_watchdog_guard)
    context.recovery_shutdown = std::make_shared<WatchdogShutdownGuard>(machine.client, true);
  if (options.with_restore_event) {
    auto event = std::make_unique<ThreadEvent>();
    restore_event = event.get();
    context.restore_event = std::move(event);
  }

  if (options.before_boot) options.before_boot(*this);
  auto [sender, receiver] = toolkit::bounded_channel<AppMessage>(1024);
  inject_.emplace(std::move(sender));
  return std::make_unique<Injectable>(
      make_application(std::move(context), *services_),
      std::move(receiver).into_stream([](AppMessage m) { return m; }));
}

AppState& UiFixture::state() { return state_of(headless_->runtime().application()); }

AppState& UiFixture::state_of(toolkit::Application& application) {
  auto& injectable = static_cast<Injectable&>(application);
  auto& program = static_cast<toolkit::Program<AppState, AppMessage>&>(injectable.inner());
  return const_cast<AppState&>(program.state());
}

void UiFixture::send(AppMessage message) {
  inject_->try_send(std::move(message));
  headless_->process();
}

void UiFixture::advance(std::chrono::nanoseconds by) {
  clock.advance(by);
  headless_->advance(by);
}

bool UiFixture::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return headless_->process_until(done, timeout);
}

std::vector<UiFixture::SeenCommand> UiFixture::seen_commands() {
  std::lock_guard lock(seen_mutex_);
  return seen_;
}

std::vector<std::string> UiFixture::draw() {
  headless_->renderer.clear();
  headless_->runtime().frame(headless_->renderer);
  headless_->process();
  return headless_->renderer.calls;
}

std::vector<std::string> drawn_texts(const std::vector<std::string>& calls) {
  std::vector<std::string> texts;
  for (const std::string& call : calls) {
    if (call.rfind("text '", 0) != 0) continue;
    const std::size_t end = call.rfind("' ");
    texts.push_back(call.substr(6, end - 6));
  }
  return texts;
}

std::vector<std::string> drawn_texts_within(const std::vector<std::string>& calls,
                                            const toolkit::Rectangle& region) {
  std::vector<std::string> out;
  for (const std::string& call : calls) {
    if (call.rfind("text '", 0) != 0) continue;
    const std::size_t end = call.rfind("' ");
    float x = 0, y = 0;
    if (std::sscanf(call.c_str() + end + 2, "%f,%f", &x, &y) != 2) continue;
    if (region.contains({x + 1, y + 1})) out.push_back(call.substr(6, end - 6));
  }
  return out;
}

}  // namespace quellmark::testing

namespace quellmark::testing {

std::optional<toolkit::Rectangle> region_of(UiFixture& ui, const std::string& id) {
  toolkit::UserInterface* view = ui.harness().runtime().user_interface();
  if (view == nullptr) return std::nullopt;
  Regions regions;
  view->operate(regions);
  auto found = regions.found.find(id);
  if (found == regions.found.end()) return std::nullopt;
  return found->second;
}

namespace {

class FirstScrollerIn final : public toolkit::CollectingOperation {
 public:
  explicit FirstScrollerIn(toolkit::Rectangle area) : area_(area) {}
  void scrollable(toolkit::ScrollableState& state, const toolkit::WidgetId*,
                  const toolkit::Rectangle& bounds, const toolkit::Rectangle& content) override {
    if (!found && area_.contains(bounds.center())) found = PageScroller{&state, bounds, content};
  }
  void finish() override {}
  std::optional<PageScroller> found;

 private:
  toolkit::Rectangle area_;
};

}  // namespace

std::optional<PageScroller> page_scroller(UiFixture& ui) {
  const std::optional<toolkit::Rectangle> page = region_of(ui, "page_content");
  toolkit::UserInterface* view = ui.harness().runtime().user_interface();
  if (!page || view == nullptr) return std::nullopt;
  FirstScrollerIn first(*page);
  view->operate(first);
  return first.found;
}

void click(UiFixture& ui, const toolkit::Rectangle& region) {
  ui.harness().send({toolkit::CursorMoved{region.center()},
                     toolkit::ButtonPressed{toolkit::MouseButton::Left},
                     toolkit::ButtonReleased{toolkit::MouseButton::Left}});
}

std::vector<std::string> texts_in(UiFixture& ui, const std::string& id) {
  const std::optional<toolkit::Rectangle> region = region_of(ui, id);
  if (!region) return {};
  return drawn_texts_within(ui.draw(), *region);
}

}  // namespace quellmark::testing
