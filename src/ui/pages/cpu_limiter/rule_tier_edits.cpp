/*
 * Writes one tier's mode or percent into a rule of a section, and words a mode for display. Each
 * edit checks the index before it touches the list, then gets a reference to the field of that
 * tier and assigns through it. Nothing here knows about typed text, so a caller that keeps drafts
 * has to drop them itself.
 */
#include "ui/pages/cpu_limiter/rule_tier_edits.h"

#include <algorithm>

#include "ui/strings/strings.h"

namespace quellmark {

namespace {

TriState& mode_of(CpuLimiterRule& rule, CpuLimiterTier tier) {
  switch (tier) {
    case CpuLimiterTier::Focus:
      return rule.focus_mode;
    case CpuLimiterTier::VisibleWindow:
      return rule.visible_window_mode;
    case CpuLimiterTier::Background:
      break;
  }
  return rule.background_mode;
}

std::uint8_t& percent_of(CpuLimiterRule& rule, CpuLimiterTier tier) {
  switch (tier) {
    case CpuLimiterTier::Focus:
      return rule.focus_allowed_cpu_time_percent;
    case CpuLimiterTier::VisibleWindow:
      return rule.visible_window_allowed_cpu_time_percent;
    case CpuLimiterTier::Background:
      break;
  }
  return rule.background_allowed_cpu_time_percent;
}

}  // namespace

void set_rule_tier_mode(CpuLimiterSettings& section, std::size_t rule, CpuLimiterTier tier,
                        TriState mode) {
  if (rule < section.rules.size()) mode_of(section.rules[rule], tier) = mode;
}

void set_rule_tier_percent(CpuLimiterSettings& section, std::size_t rule, std::uint8_t percent,
                           CpuLimiterTier tier) {
  if (rule >= section.rules.size()) return;
  // The clamp runs before the value is stored: 0 is kept as 1, 250 as 100, and 40 stays 40.
  percent_of(section.rules[rule], tier) = std::clamp<std::uint8_t>(percent, 1, 100);
}

std::string cpu_limiter_mode_choice_label(TriState mode) {
  switch (mode) {
    case TriState::Enabled:
      return translate_or_key("common.custom");
    case TriState::Disabled:
      return translate_or_key("cpu_limiter.unlimited");
    case TriState::Default:
      break;
  }
  return translate_or_key("common.default");
}

}  // namespace quellmark
