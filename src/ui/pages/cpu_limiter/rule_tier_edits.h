#pragma once

// The two per-tier edits of a CPU Limiter rule: its mode, and its own share of CPU time. The page
// forgets the typed text of that rule's tier around them; the process details panel calls them
// directly for the first rule that names its executable.

#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/settings.h"

namespace quellmark {

// 0 focus, 1 visible window, 2 background: the order of a rule's modes and percents.
enum class CpuLimiterTier : std::uint8_t { Focus = 0, VisibleWindow = 1, Background = 2 };

// Index past the list: nothing changes. The rule's percent for the tier stays as it is.
void set_rule_tier_mode(CpuLimiterSettings& section, std::size_t rule, CpuLimiterTier tier,
                        TriState mode);
// Stored clamped to 1..100: 0 becomes 1, anything above 100 becomes 100.
void set_rule_tier_percent(CpuLimiterSettings& section, std::size_t rule, std::uint8_t percent,
                           CpuLimiterTier tier);

// A mode as the process details panel's selects name it: default, custom, unlimited.
std::string cpu_limiter_mode_choice_label(TriState mode);

}  // namespace quellmark
