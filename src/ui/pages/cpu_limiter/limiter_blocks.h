#pragma once

// What the CPU Limiter page and its editor both show: a tier's percentage stepper and mode select.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "toolkit/widget.h"
#include "ui/widgets/steppers.h"

namespace quellmark::limiter {

// The stepper of a section default (no rule, empty path) or of a rule's tier.
toolkit::Element percent_stepper(const ui::FieldDrafts& drafts, std::optional<std::size_t> rule,
                                 const std::string& path, std::uint8_t tier, std::uint8_t value);
// The modes' labels in the order a tier's select offers them.
std::vector<std::string> mode_labels();
// Follow Default, Custom, Unlimited for one tier of the rule at `index`.
toolkit::Element mode_select(std::size_t index, std::uint8_t tier, const CpuLimiterRule& rule,
                             toolkit::Length width);

}  // namespace quellmark::limiter
