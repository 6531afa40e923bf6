#include "ui/page_slots/power_plan_pages.h"

#include "ui/number_text.h"

namespace quellmark {

bool power_rule_drafts_are_valid(const PowerRulesPage& page) { return !page.drafts_invalid; }

void select_tuning_target_plan(PlanTuningPage& page, const std::vector<PowerPlanInfo>& plans) {
  for (const PowerPlanInfo& plan : plans)
    if (page.target_plan && power_plan_texts_equal(plan.guid, *page.target_plan)) return;
  page.target_plan.reset();
  for (const PowerPlanInfo& plan : plans)
    if (plan.active) page.target_plan = plan.guid;
  if (!page.target_plan && !plans.empty()) page.target_plan = plans.front().guid;
  page.tuning_edits_pending = false;
}

void set_by_activity_timing_draft(ByActivityDrafts& drafts, const ByActivityMessage& message) {
  if (message.kind == ByActivityMessage::Kind::IdleTimeoutText) drafts.idle_timeout = message.text;
  if (message.kind == ByActivityMessage::Kind::CheckIntervalText)
    drafts.check_interval = message.text;
}

bool by_activity_timing_is_valid(const ByActivityDrafts& drafts) {
  auto within = [](const std::optional<std::string>& draft, std::uint64_t low, std::uint64_t high) {
    if (!draft) return true;
    const auto value = parse_plain_unsigned(*draft);
    return value && *value >= low && *value <= high;
  };
  return within(drafts.idle_timeout, 1, 3600) && within(drafts.check_interval, 250, 60000);
}

}  // namespace quellmark
