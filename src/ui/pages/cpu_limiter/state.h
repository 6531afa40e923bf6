#pragma once

// The CPU Limiter page and its rule editor: the feature switch, the three default shares of CPU
// time, and the per-app rules with a mode per tier. Percentages typed anywhere on the page are
// kept as typed, by (rule path, tier), and one that is not a whole number from 1 to 100 blocks
// saving until it is mended. The editor works on a copy of the rules: only its Save writes one
// rule back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "features/cpu_limiter_pass.h"
#include "observation/running_apps.h"
#include "platform/path_resolver.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/widget.h"
#include "ui/page_outcome.h"
#include "ui/widgets/field_drafts.h"

namespace quellmark {

struct CpuLimiterPageState {
  std::string search_text;
  // Meaningful only while `editor_copy` is there.
  std::size_t editing_rule = 0;
  // The whole rule list as it was when the editor opened; absent while it is closed.
  std::optional<std::vector<CpuLimiterRule>> editor_copy;
  // The section's switch and three defaults, taken at the same moment.
  std::array<std::uint8_t, 4> editor_section_values{};
  // Texts typed into percentage fields, keyed by `cpu_limiter_percent_field`.
  ui::FieldDrafts percent_drafts;
  bool defaults_expanded = false;

  bool editor_open() const { return editor_copy.has_value(); }
};

// Tiers: 0 focus, 1 visible window, 2 background.
struct CpuLimiterMessage {
  struct SetEnabled {
    bool on = false;
  };
  struct SearchChanged {
    std::string text;
  };
  struct PickExecutable {};
  // No rule: a section default.
  struct PercentDraftChanged {
    std::optional<std::size_t> rule;
    std::string text;
    std::uint8_t tier = 0;
  };
  struct ToggleDefaultsExpanded {};
  struct OpenRuleEditor {
    std::size_t rule = 0;
  };
  struct SaveRuleEditor {};
  struct CancelRuleEditor {};
  struct AddRule {};
  struct SetDefaultPercent {
    std::uint8_t tier = 0;
    std::uint8_t value = 0;
  };
  struct SetRuleEnabled {
    std::size_t rule = 0;
    bool on = false;
  };
  struct SetRuleTierMode {
    std::size_t rule = 0;
    std::uint8_t tier = 0;
    TriState mode = TriState::Default;
  };
  struct SetRuleTierPercent {
    std::size_t rule = 0;
    std::uint8_t value = 0;
    std::uint8_t tier = 0;
  };
  struct RemoveRule {
    std::size_t rule = 0;
  };
  std::variant<SetEnabled, SearchChanged, PickExecutable, PercentDraftChanged,
               ToggleDefaultsExpanded, OpenRuleEditor, SaveRuleEditor, CancelRuleEditor, AddRule,
               SetDefaultPercent, SetRuleEnabled, SetRuleTierMode, SetRuleTierPercent, RemoveRule>
      value;

};

// The percentage field of a tier of the rule with this path, or of the section's default for the
// empty path: an optional "+" and ASCII digits, from 1 to 100, leading zeros allowed.
ui::DraftField cpu_limiter_percent_field(std::string_view path, std::uint8_t tier);
// Some typed text, under any rule or default, is not a valid percentage.
bool has_invalid_cpu_limit_draft(const ui::FieldDrafts& drafts);

// While the editor is open every message but its own three goes to the working copy.
void update_cpu_limiter(CpuLimiterPageState& page, CpuLimiterSettings& section,
                        const CpuLimiterMessage& message, platform::PathResolver& paths);
// The page's update: Browse asks for the file picker, the rest edits the edited profile.
PageOutcome update_cpu_limiter(CpuLimiterPageState& page, SettingsStore& store,
                               const CpuLimiterMessage& message, platform::PathResolver& paths);

// An edit of a rule's tier from outside the page (the process details panel): it changes the
// live rule whatever the editor holds, and drops only that rule's typed text for that tier.
void edit_cpu_limiter_rule_tier(CpuLimiterPageState& page, CpuLimiterSettings& section,
                                const CpuLimiterMessage& message);

// Follow Default, Custom, Unlimited.
std::string cpu_limiter_mode_label(TriState mode);

// The status key of a rule: "common.inactive", "common.unknown", "common.error",
// "common.applied" or "common.waiting". `switched_on` holds when the switches the caller counts
// (the master switch too on the page, only the copied section switch in the editor) are on.
std::string_view cpu_limiter_rule_status(platform::PathResolver& paths, const CpuLimiterRule& rule,
                                         bool switched_on, const CpuLimiterStatus& status);

// From the settings on show: their `cpu_limiter` section, their master switch and their lists for
// the search.
toolkit::Element cpu_limiter_page_view(const CpuLimiterPageState& page, const Settings& settings,
                                       std::span<const RunningApp> running_apps,
                                       const CpuLimiterStatus& status,
                                       platform::PathResolver& paths);

// The editor's card, while it is open on a rule of its copy.
std::optional<toolkit::Element> cpu_limiter_rule_editor_view(
    const CpuLimiterPageState& page, std::span<const RunningApp> running_apps,
    const CpuLimiterStatus& status, platform::PathResolver& paths);

inline constexpr const char* kCpuLimiterSearchId = "cpu_limiter.search";
inline constexpr const char* kCpuLimiterAddId = "cpu_limiter.add";
inline constexpr const char* kCpuLimiterDefaultsId = "cpu_limiter.defaults";
inline constexpr const char* kCpuLimiterEditorSaveId = "cpu_limiter.editor.save";
// The number field of a tier's stepper: of the defaults (no rule) or of the editor.
std::string cpu_limiter_percent_field_id(bool rule, std::uint8_t tier);
// The edit button of the rule row at this index.
std::string cpu_limiter_edit_id(std::size_t index);

}  // namespace quellmark
