#pragma once

// The Rulesets tab: every rule of the settings being edited that names the selected executable,
// shown and edited in place. Built afresh on every view pass; it asks the system nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include <string_view>

#include "observation/processor_topology.h"
#include "platform/path_resolver.h"
#include "settings/settings.h"
#include "toolkit/widget.h"
#include "ui/pages/process_list/state.h"
#include "ui/widgets/steppers.h"

namespace quellmark {

struct ProcessDetailsViewInputs {
  const Settings& settings;
  std::string_view executable_path;
  PowerPlanListView plans;
  platform::PathResolver& paths;
  // Read by the page's update and kept.
  std::span<const LogicalProcessor> processors;
  std::uint32_t processor_groups = 1;
};

// Publishes ProcessDetailsMessage.
toolkit::Element process_details_view(const ProcessDetailsViewInputs& inputs);

// Whether the feature counts the executable in, as the tab shows it.
bool adaptive_engine_includes(platform::PathResolver& paths, const Settings& settings,
                              std::string_view executable_path);
bool background_efficiency_includes(platform::PathResolver& paths, const Settings& settings,
                                    std::string_view executable_path);

// A power plan select's options: Default, the listed plans, and the stored plan no listed plan
// carries; the selected index. A stored GUID finds its listed plan however its letters are cased.
struct AppPowerPlanOptions {
  std::vector<ui::PowerPlanChoice> options;
  std::size_t selected = 0;
};
AppPowerPlanOptions app_power_plan_options(std::span<const PowerPlanInfo> plans,
                                           const std::optional<std::string>& current_guid);

}  // namespace quellmark
