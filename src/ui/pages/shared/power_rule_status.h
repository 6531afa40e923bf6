#pragma once

// The status badge of a power plan rule, which the By Time, By CPU Load, By Running App and By
// Foreground pages all show.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "power/power_plan_records.h"

namespace quellmark {

// The translation key of a rule's status badge: "common.inactive", "common.unknown",
// "common.error", "common.applied" or "common.waiting".
std::string_view power_rule_status_label(bool live, bool well_formed, bool current,
                                         std::uint8_t source,
                                         const std::optional<std::string>& first_plan,
                                         const std::optional<std::string>& second_plan,
                                         const PowerPlanStatus& status);

}  // namespace quellmark
