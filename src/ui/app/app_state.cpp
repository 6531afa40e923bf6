/*
 * Builds the interface's state around the services and the settings store, and takes it apart
 * again in a fixed order. The destructor runs the teardown, which stops the runtime before it lets
 * go of the objects around it. Dropping the power mode watch there withdraws the Windows callback,
 * or keeps its memory alive when that fails.
 */
#include "ui/app/app_state.h"

#include <cinttypes>
#include <cstdio>

#include "core/diagnostics_log.h"

namespace quellmark {

PowerModeWatch::~PowerModeWatch() {
  if (!registration_) return;
  const platform::OsResult<void> result = registration_->unregister();
  if (!result) {
    std::fprintf(stderr,
                 "PowerUnregisterFromEffectivePowerModeNotifications failed with HRESULT 0x%" PRIx32
                 ".\n",
                 result.error().code);
    // Windows may still call back into the cell: it stays for the rest of the process.
    struct Kept {
      std::shared_ptr<platform::PowerModeCell> cell;
      std::unique_ptr<platform::PowerModeRegistration> registration;
    };
    // Allocated with new and never deleted, so no static destructor frees a cell at process exit
    // while a callback could still write it.
    static auto* kept = new std::vector<Kept>();
    kept->push_back(Kept{std::move(cell_), std::move(registration_)});
  }
}

std::optional<std::int32_t> PowerModeWatch::mode() const {
  const std::int32_t value = cell_->load();
  // The boot creates the cell with -1, which reads as no mode until a callback stores one.
  if (value < 0 || value > 6) return std::nullopt;
  return value;
}

RuntimeSnapshot new_runtime_snapshot() {
  RuntimeSnapshot snapshot;
  snapshot.status = std::make_shared<const RuntimeStatus>(initial_runtime_status());
  snapshot.power_plan_status = std::make_shared<const PowerPlanStatus>();
  snapshot.action_log_entries = std::make_shared<const std::vector<ActionLogEntry>>();
  snapshot.action_summaries = std::make_shared<const ActionSummaries>();
  return snapshot;
}

AppState::AppState(UiServices& ui_services, SettingsStore store)
    : services(&ui_services), settings(std::move(store)), paths(ui_services.paths) {
  plan_tuning_page.backend = std::make_shared<SystemPowerPlanBackend>(ui_services.power);
  priority_separation_page.registry =
      std::make_shared<SystemPrioritySeparationRegistry>(ui_services.registry);
}

AppState::~AppState() { teardown_app_state(*this); }

const Settings& shown_settings(const AppState& state) { return state.settings.edited_settings(); }

void teardown_app_state(AppState& state) {
  // The runtime is null in a moved-from state, such as the boot's local one, and after an earlier
  // teardown, so neither stops it again.
  if (state.runtime) {
    // The stop logs its failure itself; a stop that ran before answers with the same text.
    if (auto failure = state.runtime->shutdown_automation_runtime())
      std::fprintf(stderr, "%s\n", failure->c_str());
  }
  state.dashboard.reset();
  state.power_mode.reset();
  state.runtime.reset();
  state.restore_event.reset();
  state.tray_icon.reset();
  state.recovery.reset();
}

}  // namespace quellmark
