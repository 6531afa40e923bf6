#pragma once

// The four tabs of the Adaptive Engine page; each pushes its items into the tab column.

#include <span>
#include <string>
#include <string_view>

#include "observation/running_apps.h"
#include "platform/path_resolver.h"
#include "toolkit/widgets.h"
#include "ui/pages/adaptive_engine/rows.h"

namespace quellmark::adaptive_page {

void push_cpu_behaviour_tab(const TabInputs& in, toolkit::Column& column);
void push_processor_power_tab(const TabInputs& in, toolkit::Column& column);
void push_priority_control_tab(const TabInputs& in, toolkit::Column& column);
void push_custom_rules_tab(const TabInputs& in, std::span<const RunningApp> running_apps,
                           platform::PathResolver& paths, toolkit::Column& column);

// A body row of a Priority Control section: its label and the three tier cells under the
// header's columns, or, `narrow`, the label on a line of its own over the three cells. The
// label's box is named `id` + ".label", the cells' `id` + ".0" to ".2".
toolkit::Element priority_control_body_row(const std::string& id, std::string_view label_key,
                                           toolkit::Element focus, toolkit::Element visible,
                                           toolkit::Element background, bool narrow);

// The processor picker of a CPU Behaviour section over its stored list; `zone` chooses the
// Dynamic Resource Zones list and message.
toolkit::Element processor_picker(const TabInputs& in, std::span<const std::uint8_t> stored,
                                  bool zone);

}  // namespace quellmark::adaptive_page
