// By CPU Load's and By Time's update: the list's own switches, and the rule editor, which works on
// a copy of the whole edited settings so that Cancel leaves nothing behind and Save carries back
// the one rule it edited.

#include <algorithm>
#include <limits>
#include <variant>

#include "core/overloaded.h"
#include "power/by_time.h"
#include "settings/settings_compare.h"
#include "ui/number_text.h"
#include "ui/pages/power_rules/state.h"
#include "ui/strings/strings.h"

namespace quellmark {

namespace {

using M = PowerRulesMessage;

// Small enough for the 8-bit threshold members, so the casts in apply_draft lose nothing. A higher
// limit would need wider members.
constexpr std::uint64_t kMaxPercent = 100;
// One day, allowed as a duration. A time of day stops one second earlier.
constexpr std::uint64_t kMaxDurationSeconds = 86400;

std::size_t rule_count(const Settings& settings, bool by_cpu_load) {
  return by_cpu_load ? settings.by_cpu_load.rules.size() : settings.by_time.rules.size();
}

// Makes the keys as many as the rules, by adding fresh ones or cutting from the end. It can't tell
// which rule has gone, so RemoveRule must erase the right key itself: with keys 0, 1, 2 and the
// middle rule removed, cutting here would leave 0, 1 and give the last rule the removed one's
// drafts. The counter only goes up, so a dropped key isn't handed out again.
void sync_row_keys(PowerRulesPageState& page, std::size_t count) {
  while (page.row_keys.size() < count) page.row_keys.push_back(page.next_row_key++);
  if (page.row_keys.size() > count) page.row_keys.resize(count);
}

// The first plan marked active, or none when the list is empty or marks no plan; a new rule then
// starts without a plan.
std::optional<std::string> active_plan(std::span<const PowerPlanInfo> plans) {
  for (const PowerPlanInfo& plan : plans)
    if (plan.active) return plan.guid;
  return std::nullopt;
}

// The first key of a rule's drafts; every field of the rule follows it.
std::string row_key_prefix(std::uint64_t row_key) {
  // The closing dot matters to forget_prefix: "power_rules.rule.1." doesn't match the drafts of
  // rule 12, while the same text without the dot would.
  return "power_rules.rule." + std::to_string(row_key) + ".";
}

// A rule without an upper threshold, as the draft keeps what the field held.
constexpr std::uint64_t kNoUpperThreshold = std::numeric_limits<std::uint64_t>::max();

// The name is translated once and stored as plain text, so a later change of language doesn't
// rename the rule. The else plan is filled in although the branch starts off, so switching it on
// already has a plan to show.
ByCpuLoadRule new_by_cpu_load_rule(std::span<const PowerPlanInfo> plans) {
  ByCpuLoadRule rule;
  rule.enabled = true;
  rule.name = translate_or_key("by_cpu_load.new_rule");
  rule.comparison = CpuLoadComparison::AtOrBelow;
  rule.threshold_percent = 20;
  rule.duration_seconds = 30;
  rule.power_plan_guid = active_plan(plans);
  rule.else_enabled = false;
  rule.else_power_plan_guid = active_plan(plans);
  return rule;
}

// Every day is listed, and the span runs over midnight, from 22:00 to 08:00.
ByTimeRule new_by_time_rule(std::span<const PowerPlanInfo> plans) {
  ByTimeRule rule;
  rule.enabled = true;
  rule.name = translate_or_key("by_time.new_rule");
  rule.days = {Weekday::Mon, Weekday::Tue, Weekday::Wed, Weekday::Thu,
               Weekday::Fri, Weekday::Sat, Weekday::Sun};
  rule.start_time = "22:00";
  rule.end_time = "08:00";
  rule.power_plan_guid = active_plan(plans);
  return rule;
}

// The rule at `index` of a list, or null past its end.
template <class Rule>
Rule* rule_at(std::vector<Rule>& rules, std::size_t index) {
  // The pointer is good only until the list grows or shrinks, so callers use it at once and don't
  // keep it.
  return index < rules.size() ? &rules[index] : nullptr;
}

// Sets the rule's enabled flag, name or plan, whichever list the page edits.
template <class F>
void with_page_rule(Settings& settings, bool by_cpu_load, std::size_t index, F&& change) {
  // `change` is compiled for both rule types, so it may use only members that both have, such as
  // `enabled`, `name` and `power_plan_guid`. A position past the end changes nothing.
  if (by_cpu_load) {
    if (ByCpuLoadRule* rule = rule_at(settings.by_cpu_load.rules, index)) change(*rule);
  } else if (ByTimeRule* rule = rule_at(settings.by_time.rules, index)) {
    change(*rule);
  }
}

// Keeps the typed text as the field's draft; the rule holds the text's value while it is valid
// and what it held before the draft began while it is not, so no keystroke on the way stays.
void apply_draft(PowerRulesPageState& page, Settings& settings, const M::FieldTextChanged& message) {
  const PowerRuleDraftField field = message.field;
  // Drafts are filed under the row key, so without a key there is nowhere to keep the text.
  // apply_power_rule_edit fills the keys before it gets here.
  if (message.index >= page.row_keys.size()) return;
  const ui::DraftField draft = power_rule_draft_field(page.row_keys[message.index], field);
  if (field == PowerRuleDraftField::StartTime || field == PowerRuleDraftField::EndTime) {
    ByTimeRule* rule = rule_at(settings.by_time.rules, message.index);
    // With no rule to write to, the text is still kept as a draft, with an empty fallback, and the
    // returned value is dropped.
    if (rule == nullptr) {
      page.drafts.edit_text(draft, message.text, {});
      return;
    }
    std::string& time = field == PowerRuleDraftField::StartTime ? rule->start_time : rule->end_time;
    // The stored time goes in as the value to fall back on, and the result is written back in
    // every case. With "22:00" stored, typing "2" on the way to "23:00" leaves the rule at
    // "22:00".
    time = page.drafts.edit_text(draft, message.text, time);
    return;
  }
  ByCpuLoadRule* rule = rule_at(settings.by_cpu_load.rules, message.index);
  if (rule == nullptr) {
    page.drafts.edit(draft, message.text, 0);
    return;
  }
  if (field == PowerRuleDraftField::Threshold) {
    rule->threshold_percent =
        static_cast<std::uint8_t>(page.drafts.edit(draft, message.text, rule->threshold_percent));
  } else if (field == PowerRuleDraftField::UpperThreshold) {
    // The drafts deal in plain numbers, so a missing threshold goes in as a number outside the
    // valid range and is turned back when it comes out. With none stored, "abc" returns that
    // number and the threshold stays missing, while "70" returns 70.
    const std::uint64_t value = page.drafts.edit(
        draft, message.text, rule->upper_threshold_percent.value_or(kNoUpperThreshold));
    // Has to come before the cast, which would otherwise turn the marker into 255.
    if (value == kNoUpperThreshold) {
      rule->upper_threshold_percent.reset();
    } else {
      rule->upper_threshold_percent = static_cast<std::uint8_t>(value);
    }
  } else {
    rule->duration_seconds = page.drafts.edit(draft, message.text, rule->duration_seconds);
  }
}

// Assumes that `row_keys` already matches the list, so it is reached through
// apply_power_rule_edit, which sees to that before and after.
void apply_message(PowerRulesPageState& page, bool by_cpu_load, Settings& settings,
                   std::span<const PowerPlanInfo> plans, const PowerRulesMessage& message) {
  auto load_rule = [&](std::size_t index) { return rule_at(settings.by_cpu_load.rules, index); };
  std::visit(
      Overloaded{
          [&](const M::SetEnabled& m) {
            (by_cpu_load ? settings.by_cpu_load.enabled : settings.by_time.enabled) = m.on;
          },
          [&](const M::AddRule&) {
            if (by_cpu_load) {
              settings.by_cpu_load.rules.push_back(new_by_cpu_load_rule(plans));
            } else {
              settings.by_time.rules.push_back(new_by_time_rule(plans));
            }
          },
          [&](const M::SetRuleEnabled& m) {
            with_page_rule(settings, by_cpu_load, m.index, [&](auto& rule) { rule.enabled = m.on; });
          },
          [&](const M::RuleNameChanged& m) {
            // As typed: the editor refuses a blank name, the update does not.
            with_page_rule(settings, by_cpu_load, m.index, [&](auto& rule) { rule.name = m.text; });
          },
          [&](const M::SelectPowerPlan& m) {
            with_page_rule(settings, by_cpu_load, m.index,
                           [&](auto& rule) { rule.power_plan_guid = m.guid; });
          },
          [&](const M::RemoveRule& m) {
            // The rule and its key are erased together or not at all, which keeps the two lists in
            // step.
            if (m.index >= rule_count(settings, by_cpu_load) || m.index >= page.row_keys.size())
              return;
            // The drafts go first, because their prefix is made from the key that the next line
            // erases. Left behind, an invalid text of the removed rule would still count in
            // power_rule_drafts_are_valid.
            page.drafts.forget_prefix(row_key_prefix(page.row_keys[m.index]));
            page.row_keys.erase(page.row_keys.begin() + static_cast<std::ptrdiff_t>(m.index));
            auto erase = [&](auto& rules) {
              rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(m.index));
            };
            if (by_cpu_load) {
              erase(settings.by_cpu_load.rules);
            } else {
              erase(settings.by_time.rules);
            }
          },
          [&](const M::SetDay& m) {
            ByTimeRule* rule = rule_at(settings.by_time.rules, m.index);
            if (rule == nullptr) return;
            if (!m.on) {
              // Takes out every occurrence, so a list that holds a day twice is also left without
              // it. Adding checks for the day first, so asking twice doesn't store it twice.
              std::erase(rule->days, m.day);
            } else if (std::find(rule->days.begin(), rule->days.end(), m.day) == rule->days.end()) {
              rule->days.push_back(m.day);
            }
          },
          [&](const M::FieldTextChanged& m) { apply_draft(page, settings, m); },
          [&](const M::SelectComparison& m) {
            ByCpuLoadRule* rule = load_rule(m.index);
            if (rule == nullptr) return;
            rule->comparison = m.comparison;
            // Only a missing limit is filled in. Switching away from the range leaves the old one
            // in place, so a limit of 70 is there again on return.
            if (m.comparison == CpuLoadComparison::Between && !rule->upper_threshold_percent)
              rule->upper_threshold_percent = 100;
          },
          [&](const M::SetElseEnabled& m) {
            ByCpuLoadRule* rule = load_rule(m.index);
            if (rule == nullptr) return;
            rule->else_enabled = m.on;
            // As with the upper threshold, a plan that was chosen earlier is kept and only a
            // missing one is set to the active plan.
            if (m.on && !rule->else_power_plan_guid) rule->else_power_plan_guid = active_plan(plans);
          },
          [&](const M::SelectElsePowerPlan& m) {
            if (ByCpuLoadRule* rule = load_rule(m.index)) rule->else_power_plan_guid = m.guid;
          },
          // The editor's own messages; update_power_rules handles them.
          [](const M::EditRule&) {},
          [](const M::SaveRule&) {},
          [](const M::CancelRule&) {},
      },
      message.value);
}

// The editor on a copy of the settings: on the rule at `edited`, or on a new rule added to the
// copy when there is none.
void open_editor(PowerRulesPageState& page, bool by_cpu_load, const Settings& settings,
                 std::span<const PowerPlanInfo> plans, std::optional<std::size_t> edited) {
  // Drafts belong to one editing session; texts from an earlier one must not show up in this
  // editor or block its Save.
  page.drafts.clear();
  Settings copy = clone_settings(settings);
  page.editing_new_rule = !edited;
  if (edited) {
    // Taken as given. A position past the end still opens a copy, but the view and
    // PowerRulesFace::editor_open then treat the editor as closed.
    page.editing_index = *edited;
  } else {
    // Read before the rule is added, as the count is then the new rule's position: with three
    // rules in the copy it lands at 3.
    page.editing_index = rule_count(copy, by_cpu_load);
    // Goes to apply_power_rule_edit directly, because update_power_rules answers AddRule by
    // opening an editor and would come back here. The rule is added to the copy, so Cancel leaves
    // no trace of it in the profile.
    apply_power_rule_edit(page, by_cpu_load, copy, plans, {M::AddRule{}});
  }
  sync_row_keys(page, rule_count(copy, by_cpu_load));
  page.editor = std::move(copy);
}

void save_rule(PowerRulesPageState& page, bool by_cpu_load, Settings& settings) {
  // An invalid draft makes Save do nothing: the editor stays open with its texts.
  if (!power_rule_drafts_are_valid(page)) return;
  if (page.editor) {
    // Moving the settings out doesn't empty the optional, so reset() is what closes the editor. It
    // closes even if `carry` then finds nothing to write.
    Settings copy = std::move(*page.editor);
    page.editor.reset();
    const std::size_t at = page.editing_index;
    // Copies a single rule from the working copy into the profile, so the profile's other rules
    // and settings stay as they are now and not as they were when the editor opened.
    auto carry = [&](auto& from, auto& into, auto clone) {
      if (at >= from.size()) return;
      auto rule = clone(from[at]);
      if (page.editing_new_rule) {
        into.push_back(std::move(rule));
      } else if (at < into.size()) {
        // Reached only while the profile still has a rule at that position; if its list has become
        // shorter, the edit is dropped and nothing else is overwritten.
        into[at] = std::move(rule);
      }
    };
    if (by_cpu_load) {
      carry(copy.by_cpu_load.rules, settings.by_cpu_load.rules, clone_by_cpu_load_rule);
    } else {
      carry(copy.by_time.rules, settings.by_time.rules, clone_by_time_rule);
    }
  }
  // The rule now holds the values, so the texts are no longer needed. The keys are then fitted to
  // the profile's list, which may differ in length from the copy's.
  page.drafts.clear();
  sync_row_keys(page, rule_count(settings, by_cpu_load));
}

}  // namespace

// The one place where a field's key, label, limits and parser are set, used by the view, the
// update and the validity test alike. Both tables are indexed by the enum's value and must keep
// its order.
ui::DraftField power_rule_draft_field(std::uint64_t row_key, PowerRuleDraftField field) {
  static constexpr std::string_view kParts[] = {"start", "end", "threshold", "upper_threshold",
                                                "duration"};
  static constexpr std::string_view kLabels[] = {"by_time.start", "by_time.end",
                                                 "by_cpu_load.threshold",
                                                 "by_cpu_load.upper_threshold",
                                                 "by_cpu_load.duration"};
  const auto at = static_cast<std::size_t>(field);
  // Row key 7 and Threshold give "power_rules.rule.7.threshold" with the range 0 to 100, which the
  // duration and the times replace below.
  ui::DraftField draft{row_key_prefix(row_key) + std::string(kParts[at]), kLabels[at], 0,
                       kMaxPercent};
  if (field == PowerRuleDraftField::Duration) draft.max = kMaxDurationSeconds;
  if (field == PowerRuleDraftField::StartTime || field == PowerRuleDraftField::EndTime) {
    // The runtime reads the stored times the same way, so only these are ever stored.
    draft.max = kMaxDurationSeconds - 1;
    // Turns a time into seconds after midnight, so that it can be checked against numeric limits
    // like the other fields: "22:00" becomes 79200, under the maximum of 86399. Unreadable text
    // yields no value and so counts as invalid.
    draft.parse = [](std::string_view text) -> std::optional<std::uint64_t> {
      const auto time = parse_clock_time(text);
      if (!time) return std::nullopt;
      return static_cast<std::uint64_t>(time->count());
    };
    // Replaces the numeric limits in what the user is told, as 0 to 86399 would mean little for a
    // time.
    draft.range_text = "00:00..23:59";
  }
  return draft;
}

bool power_rule_draft_is_valid(PowerRuleDraftField field, std::string_view text) {
  // Row key 0 is just a placeholder: the key names the draft and plays no part in whether the text
  // is valid.
  return ui::draft_value(power_rule_draft_field(0, field), text).has_value();
}

bool power_rule_drafts_are_valid(const PowerRulesPageState& page) {
  return !page.drafts.any_invalid();
}

void apply_power_rule_edit(PowerRulesPageState& page, bool by_cpu_load, Settings& settings,
                           std::span<const PowerPlanInfo> plans, const PowerRulesMessage& message) {
  // Keys are needed before the message, since RemoveRule and typed text are ignored for a rule
  // without one, and again after it, since AddRule makes the list longer.
  sync_row_keys(page, rule_count(settings, by_cpu_load));
  apply_message(page, by_cpu_load, settings, plans, message);
  sync_row_keys(page, rule_count(settings, by_cpu_load));
}

void update_power_rules(PowerRulesPageState& page, bool by_cpu_load, Settings& settings,
                        std::span<const PowerPlanInfo> plans, const PowerRulesMessage& message) {
  auto apply = [&] {
    // While the editor is open the edits go to its copy and `settings` stays untouched. The copy
    // is moved out for the call, so the page and the settings being changed don't overlap, and
    // moved back afterwards; in between, the page's own copy must not be read.
    if (page.editor) {
      Settings copy = std::move(*page.editor);
      apply_power_rule_edit(page, by_cpu_load, copy, plans, message);
      page.editor = std::move(copy);
      return;
    }
    apply_power_rule_edit(page, by_cpu_load, settings, plans, message);
  };
  std::visit(Overloaded{
                 [&](const M::AddRule&) {
                   open_editor(page, by_cpu_load, settings, plans, std::nullopt);
                 },
                 [&](const M::EditRule& m) {
                   open_editor(page, by_cpu_load, settings, plans, m.index);
                 },
                 [&](const M::SaveRule&) { save_rule(page, by_cpu_load, settings); },
                 [&](const M::CancelRule&) {
                   // The profile was never changed by the editor, so dropping the copy and the
                   // texts is all that cancelling takes. A key left over from a new rule is cut by
                   // the next sync_row_keys.
                   page.editor.reset();
                   page.drafts.clear();
                 },
                 [&](const auto&) { apply(); },
             },
             message.value);
}

PageOutcome update_power_rules(PowerRulesPageState& page, bool by_cpu_load, SettingsStore& store,
                               std::span<const PowerPlanInfo> plans,
                               const PowerRulesMessage& message) {
  // Each message passes through the store's edit, even one that only changes the open editor's
  // copy; in that case `edited` comes back as it went in.
  store.edit_profile(
      [&](Settings& edited) { update_power_rules(page, by_cpu_load, edited, plans, message); });
  return PageOutcome::none();
}

}  // namespace quellmark
