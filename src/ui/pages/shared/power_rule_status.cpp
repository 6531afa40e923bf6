#include "ui/pages/shared/power_rule_status.h"

#include "core/text.h"

namespace quellmark {

namespace {

bool names_plan(const std::optional<std::string>& guid) {
  return guid && !trim_unicode_white_space(*guid).empty();
}

// Whether the text names the rule's plan (ASCII case aside, of the same length: braces or not
// make another text); an absent or blank plan names nothing.
bool same_plan(const std::optional<std::string>& text, const std::optional<std::string>& plan) {
  return text && names_plan(plan) && ascii_iequals(*text, *plan);
}

}  // namespace

std::string_view power_rule_status_label(bool live, bool well_formed, bool current,
                                         std::uint8_t source,
                                         const std::optional<std::string>& first_plan,
                                         const std::optional<std::string>& second_plan,
                                         const PowerPlanStatus& status) {
  if (!live) return "common.inactive";
  if (!well_formed) return "common.unknown";
  if (!names_plan(first_plan) && !names_plan(second_plan)) return "common.unknown";
  // The runtime reports the plans as it read them; a rule's text counts as the same plan when it
  // differs only in ASCII case, so one in braces or with other spacing does not.
  if (current && status.target_kind == PowerPlanTargetKind::DecisionPlan &&
      status.source == source) {
    if (status.switch_failed && (same_plan(status.target_plan_guid, first_plan) ||
                                 same_plan(status.target_plan_guid, second_plan)))
      return "common.error";
    for (const auto* plan : {&first_plan, &second_plan}) {
      if (same_plan(status.target_plan_guid, *plan) && same_plan(status.active_plan_guid, *plan))
        return "common.applied";
    }
  }
  return status.active_plan_guid ? "common.waiting" : "common.unknown";
}

}  // namespace quellmark
