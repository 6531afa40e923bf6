#pragma once

// The By Time and By CPU Load pages as the shell holds them: their state, their message, the
// rule editor's typed fields, and the calls the shell makes. The pages' own code lives in
// src/ui/pages/power_rules/.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "power/power_plan_records.h"
#include "recovery/power_plans.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/widget.h"
#include "ui/page_outcome.h"
#include "ui/widgets/field_drafts.h"

namespace quellmark {

enum class PowerRuleDraftField : std::uint8_t {
  StartTime = 0,
  EndTime = 1,
  Threshold = 2,
  UpperThreshold = 3,
  Duration = 4,
};

struct PowerRulesPageState {
  // One key per rule of the page's list, so a row's widget state stays with its rule.
  std::vector<std::uint64_t> row_keys;
  // The editor's working copy of the whole edited settings; present while the editor is open.
  std::optional<Settings> editor;
  std::uint64_t next_row_key = 0;
  // Texts typed into the rule editor, valid or not, under the rule's row key
  // (power_rule_draft_field).
  ui::FieldDrafts drafts;
  std::size_t editing_index = 0;
  // Save appends the edited rule instead of replacing the one at `editing_index`.
  bool editing_new_rule = false;
};

// A rule's messages carry its position in the page's list (of the editor's copy while it is open).
struct PowerRulesMessage {
  struct SetEnabled {
    bool on = false;
  };
  struct AddRule {};
  struct SetRuleEnabled {
    std::size_t index = 0;
    bool on = false;
  };
  struct RuleNameChanged {
    std::size_t index = 0;
    std::string text;
  };
  // None for the "None" option.
  struct SelectPowerPlan {
    std::size_t index = 0;
    std::optional<std::string> guid;
  };
  struct RemoveRule {
    std::size_t index = 0;
  };
  struct EditRule {
    std::size_t index = 0;
  };
  struct SaveRule {};
  struct CancelRule {};
  struct SetDay {
    std::size_t index = 0;
    Weekday day = Weekday::Mon;
    bool on = false;
  };
  // A typed time, threshold or duration, as typed.
  struct FieldTextChanged {
    PowerRuleDraftField field = PowerRuleDraftField::Threshold;
    std::size_t index = 0;
    std::string text;
  };
  struct SelectComparison {
    std::size_t index = 0;
    CpuLoadComparison comparison = CpuLoadComparison::AtOrAbove;
  };
  struct SetElseEnabled {
    std::size_t index = 0;
    bool on = false;
  };
  struct SelectElsePowerPlan {
    std::size_t index = 0;
    std::optional<std::string> guid;
  };
  std::variant<SetEnabled, AddRule, SetRuleEnabled, RuleNameChanged, SelectPowerPlan, RemoveRule,
               EditRule, SaveRule, CancelRule, SetDay, FieldTextChanged, SelectComparison,
               SetElseEnabled, SelectElsePowerPlan>
      value;
};

// Applies one message to the page (`by_cpu_load` picks By CPU Load, else By Time) and the edited
// profile's settings; the editor's messages work on its copy until SaveRule.
void update_power_rules(PowerRulesPageState& page, bool by_cpu_load, Settings& settings,
                        std::span<const PowerPlanInfo> plans, const PowerRulesMessage& message);
// The page's update: one edit of the store's edited profile.
PageOutcome update_power_rules(PowerRulesPageState& page, bool by_cpu_load, SettingsStore& store,
                               std::span<const PowerPlanInfo> plans,
                               const PowerRulesMessage& message);
// Every message but EditRule, SaveRule and CancelRule, applied to `settings` (the working copy
// or the edited profile).
void apply_power_rule_edit(PowerRulesPageState& page, bool by_cpu_load, Settings& settings,
                           std::span<const PowerPlanInfo> plans, const PowerRulesMessage& message);
bool power_rule_draft_is_valid(PowerRuleDraftField field, std::string_view text);
// A typed field of the rule under `row_key`: a percentage up to 100, a duration up to a day in
// seconds, or a time of day "HH:MM" (read as its seconds after midnight).
ui::DraftField power_rule_draft_field(std::uint64_t row_key, PowerRuleDraftField field);
bool power_rule_drafts_are_valid(const PowerRulesPageState& page);

toolkit::Element power_rules_page_view(const PowerRulesPageState& page, bool by_cpu_load,
                                       const Settings& settings, const PowerPlanStatus& status);
// The editor's card; none while the editor is closed or its rule is gone.
std::optional<toolkit::Element> power_rule_editor_view(const PowerRulesPageState& page,
                                                       bool by_cpu_load,
                                                       std::span<const PowerPlanInfo> plans);

// Containers of the editor that tests and the window flows find: "power_rules.editor." and the
// field's name ("name", "threshold", "upper_threshold", "duration", "start", "end", "save",
// "cancel").
std::string power_rule_editor_id(std::string_view part);
// A rule row's container, by position, and its Edit button's.
std::string power_rule_row_id(std::size_t index);
std::string power_rule_edit_id(std::size_t index);

}  // namespace quellmark
