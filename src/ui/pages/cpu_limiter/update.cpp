// The CPU Limiter page's edits, its editor's open, save and cancel, and the typed percentages.

#include <algorithm>

#include "core/text.h"
#include "core/windows_path.h"
#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "ui/pages/cpu_limiter/state.h"
#include "ui/pages/cpu_limiter/rule_tier_edits.h"
#include "ui/pages/shared/profile_edit.h"
#include "ui/strings/strings.h"

namespace quellmark {

namespace {

using Message = CpuLimiterMessage;

// Returns a reference so that callers write the section in place. Every tier other than 0 and 1
// lands on the background value, which is why callers refuse tiers above 2 first.
std::uint8_t& default_percent(CpuLimiterSettings& section, std::uint8_t tier) {
  if (tier == 0) return section.focus_allowed_cpu_time_percent;
  if (tier == 1) return section.visible_window_allowed_cpu_time_percent;
  return section.background_allowed_cpu_time_percent;
}

// The cap keeps the cast inside the enum's three values: 7 would become 2, the background tier.
CpuLimiterTier tier_of(std::uint8_t tier) {
  return static_cast<CpuLimiterTier>(std::min<std::uint8_t>(tier, 2));
}

std::uint8_t& rule_percent(CpuLimiterRule& rule, std::uint8_t tier) {
  if (tier == 0) return rule.focus_allowed_cpu_time_percent;
  if (tier == 1) return rule.visible_window_allowed_cpu_time_percent;
  return rule.background_allowed_cpu_time_percent;
}

// A path holds no "|", so the key of one rule's field never starts with another rule's prefix.
std::string rule_draft_prefix(std::string_view path) {
  return "cpu_limiter.percent|" + std::string(path) + "|";
}

// An empty path addresses the draft of a section default, since its key is built with nothing
// between the two bars.
void drop_draft(CpuLimiterPageState& page, const std::string& path, std::uint8_t tier) {
  page.percent_drafts.forget(cpu_limiter_percent_field(path, tier).key);
}

// The prefix ends before the tier number, so one call forgets the texts of all three tiers of the
// rule.
void drop_rule_drafts(CpuLimiterPageState& page, const std::string& path) {
  page.percent_drafts.forget_prefix(rule_draft_prefix(path));
}

void set_default_percent(CpuLimiterPageState& page, CpuLimiterSettings& section, std::uint8_t tier,
                         std::uint8_t value) {
  if (tier > 2) return;
  // The typed text goes first, so that the field shows the stored number and not the older text. A
  // value of 0 is then stored as 1, and 130 as 100.
  drop_draft(page, std::string(), tier);
  default_percent(section, tier) = std::clamp<std::uint8_t>(value, 1, 100);
}

// The two tier edits of a rule; outside the list nothing changes, its drafts included.
void set_rule_mode(CpuLimiterPageState& page, CpuLimiterSettings& section,
                   const Message::SetRuleTierMode& m) {
  // The index must be checked before the next line, which reads the rule's path to find its draft.
  if (m.rule >= section.rules.size() || m.tier > 2) return;
  drop_draft(page, section.rules[m.rule].executable_path, m.tier);
  set_rule_tier_mode(section, m.rule, tier_of(m.tier), m.mode);
}

void set_rule_percent(CpuLimiterPageState& page, CpuLimiterSettings& section,
                      const Message::SetRuleTierPercent& m) {
  if (m.rule >= section.rules.size() || m.tier > 2) return;
  drop_draft(page, section.rules[m.rule].executable_path, m.tier);
  set_rule_tier_percent(section, m.rule, m.value, tier_of(m.tier));
}

void apply_cpu_limiter_message(CpuLimiterPageState& page, CpuLimiterSettings& section,
                               const CpuLimiterMessage& message, platform::PathResolver& paths) {
  // A `return` inside the visitor leaves only the lambda, so the caller still runs what follows
  // this call; the editor branch of `update_cpu_limiter` relies on that to put its copy back.
  // PickExecutable matches no branch and changes nothing here.
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Message::SetEnabled>) {
          section.enabled = m.on;
          // A feature switched off keeps no half-typed value that would block saving.
          if (!m.on) page.percent_drafts.clear();
        } else if constexpr (std::is_same_v<M, Message::SearchChanged>) {
          page.search_text = m.text;
        } else if constexpr (std::is_same_v<M, Message::PercentDraftChanged>) {
          if (m.tier > 2) return;
          // An absent rule means a section default and passes; a rule index past the list is
          // dropped before the pointer below is formed.
          if (m.rule && *m.rule >= section.rules.size()) return;
          CpuLimiterRule* rule = m.rule ? &section.rules[*m.rule] : nullptr;
          std::uint8_t& percent =
              rule ? rule_percent(*rule, m.tier) : default_percent(section, m.tier);
          // Kept after a valid value too, so the field shows exactly what was typed; a text that
          // is not a percentage puts back what the field held before its draft began.
          percent = static_cast<std::uint8_t>(page.percent_drafts.edit(
              cpu_limiter_percent_field(rule ? rule->executable_path : std::string(), m.tier),
              m.text, percent));
        } else if constexpr (std::is_same_v<M, Message::ToggleDefaultsExpanded>) {
          page.defaults_expanded = !page.defaults_expanded;
        } else if constexpr (std::is_same_v<M, Message::AddRule>) {
          // The check is repeated here, not left to the button's state. While the editor is open,
          // `section` is the working copy, so the paths compared are those of the copy.
          if (!can_add_cpu_limiter_rule(paths, page.search_text, rule_paths(section.rules)))
            return;
          // The rule stores the normalized path, not the text as typed. The search is emptied only
          // after a rule was really added, so a refused text stays for correction.
          section.rules.push_back(new_cpu_limiter_rule(normalize_process_path(page.search_text)));
          page.search_text.clear();
        } else if constexpr (std::is_same_v<M, Message::SetDefaultPercent>) {
          set_default_percent(page, section, m.tier, m.value);
        } else if constexpr (std::is_same_v<M, Message::SetRuleEnabled>) {
          if (m.rule < section.rules.size()) section.rules[m.rule].enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::SetRuleTierMode>) {
          set_rule_mode(page, section, m);
        } else if constexpr (std::is_same_v<M, Message::SetRuleTierPercent>) {
          set_rule_percent(page, section, m);
        } else if constexpr (std::is_same_v<M, Message::RemoveRule>) {
          if (m.rule >= section.rules.size()) return;
          // The path has to be read before the erase, which destroys the rule. Drafts are keyed by
          // path and not by index, so the texts of later rules still match after those rules move
          // up by one.
          drop_rule_drafts(page, section.rules[m.rule].executable_path);
          section.rules.erase(section.rules.begin() + static_cast<std::ptrdiff_t>(m.rule));
        }
        // The editor's own three never come here.
      },
      message.value);
}

// Copies the whole list, not just one rule, so that the indexes carried by messages mean the same
// in the copy as on the page. An index past the list leaves the state as it was, including an
// editor already open.
void open_editor(CpuLimiterPageState& page, const CpuLimiterSettings& section, std::size_t rule) {
  if (rule >= section.rules.size()) return;
  page.editor_copy = section.rules;
  page.editor_section_values = {static_cast<std::uint8_t>(section.enabled),
                                section.focus_allowed_cpu_time_percent,
                                section.visible_window_allowed_cpu_time_percent,
                                section.background_allowed_cpu_time_percent};
  page.editing_rule = rule;
}

// Any invalid typed text, even one under a default or another rule, refuses the save and leaves
// the editor open. Past that check the editor closes whether or not a rule is written. Only the
// edited rule goes back; the copied switch, defaults and other rules are discarded.
void save_editor(CpuLimiterPageState& page, CpuLimiterSettings& section) {
  if (has_invalid_cpu_limit_draft(page.percent_drafts) || !page.editor_copy) return;
  std::vector<CpuLimiterRule> copy = std::move(*page.editor_copy);
  page.editor_copy.reset();
  // Both lists are checked because each can have become shorter since opening: the copy through a
  // RemoveRule sent to it, the live list through edits made elsewhere.
  if (page.editing_rule >= copy.size() || page.editing_rule >= section.rules.size()) return;
  // The list may have changed under the editor (the process details panel removes rules): the
  // copy goes only onto the rule it was taken from.
  CpuLimiterRule& live = section.rules[page.editing_rule];
  const CpuLimiterRule& edited = copy[page.editing_rule];
  // Say the editor opened on index 2 and live rule 0 was then removed: index 2 now holds another
  // path, or none, and nothing is overwritten.
  if (live.executable_path != edited.executable_path) return;
  live = edited;
}

void cancel_editor(CpuLimiterPageState& page) {
  if (!page.editor_copy) return;
  // The path comes from the copy, so the drafts are dropped before the copy is reset. The live
  // section needs no undoing, as the editor never wrote to it.
  if (page.editing_rule < page.editor_copy->size())
    drop_rule_drafts(page, (*page.editor_copy)[page.editing_rule].executable_path);
  page.editor_copy.reset();
}

}  // namespace

ui::DraftField cpu_limiter_percent_field(std::string_view path, std::uint8_t tier) {
  static constexpr const char* kLabels[] = {"cpu_limiter.focus_allowed_cpu_time",
                                            "cpu_limiter.visible_window_allowed_cpu_time",
                                            "cpu_limiter.background_allowed_cpu_time"};
  const std::uint8_t shown = std::min<std::uint8_t>(tier, 2);
  // Tier 1 of the rule `C:\a.exe` gets the key `cpu_limiter.percent|C:\a.exe|1`, and the
  // background default gets `cpu_limiter.percent||2`. The last two values are the bounds a typed
  // number must keep.
  return {rule_draft_prefix(path) + std::to_string(shown), kLabels[shown], 1, 100};
}

bool has_invalid_cpu_limit_draft(const ui::FieldDrafts& drafts) { return drafts.any_invalid(); }

void update_cpu_limiter(CpuLimiterPageState& page, CpuLimiterSettings& section,
                        const CpuLimiterMessage& message, platform::PathResolver& paths) {
  // The three editor messages are taken out first because they need both the live section and the
  // copy, while `apply_cpu_limiter_message` sees a single section.
  if (const auto* open = std::get_if<Message::OpenRuleEditor>(&message.value)) {
    open_editor(page, section, open->rule);
    return;
  }
  if (std::holds_alternative<Message::SaveRuleEditor>(message.value)) {
    save_editor(page, section);
    return;
  }
  if (std::holds_alternative<Message::CancelRuleEditor>(message.value)) {
    cancel_editor(page);
    return;
  }
  if (!page.editor_copy) {
    apply_cpu_limiter_message(page, section, message, paths);
    return;
  }
  // While the editor is open nothing reaches the live settings: the message edits a section
  // made of the working copy and the values copied with it.
  CpuLimiterSettings copy;
  // The four bytes are in the order `open_editor` wrote them: switch, focus, visible window,
  // background. The same order is used again when they are stored below.
  copy.enabled = page.editor_section_values[0] != 0;
  copy.focus_allowed_cpu_time_percent = page.editor_section_values[1];
  copy.visible_window_allowed_cpu_time_percent = page.editor_section_values[2];
  copy.background_allowed_cpu_time_percent = page.editor_section_values[3];
  // Moving out the list leaves the optional engaged, so the editor still counts as open while the
  // message is applied. The list must be moved back at the end, or the editor would be left with a
  // moved-from one.
  copy.rules = std::move(*page.editor_copy);
  apply_cpu_limiter_message(page, copy, message, paths);
  page.editor_section_values = {static_cast<std::uint8_t>(copy.enabled),
                                copy.focus_allowed_cpu_time_percent,
                                copy.visible_window_allowed_cpu_time_percent,
                                copy.background_allowed_cpu_time_percent};
  page.editor_copy = std::move(copy.rules);
}

// Takes the live section and never looks at `editor_copy`, so an open editor neither receives nor
// blocks the edit. Messages other than the two tier edits are ignored.
void edit_cpu_limiter_rule_tier(CpuLimiterPageState& page, CpuLimiterSettings& section,
                                const CpuLimiterMessage& message) {
  if (const auto* mode = std::get_if<Message::SetRuleTierMode>(&message.value)) {
    set_rule_mode(page, section, *mode);
  } else if (const auto* percent = std::get_if<Message::SetRuleTierPercent>(&message.value)) {
    set_rule_percent(page, section, *percent);
  }
}

std::string cpu_limiter_mode_label(TriState mode) {
  switch (mode) {
    case TriState::Enabled:
      return translate_or_key("cpu_limiter.custom");
    case TriState::Disabled:
      return translate_or_key("cpu_limiter.unlimited");
    case TriState::Default:
      break;
  }
  return translate_or_key("cpu_limiter.follow_default");
}

std::string_view cpu_limiter_rule_status(platform::PathResolver& paths, const CpuLimiterRule& rule,
                                         bool switched_on, const CpuLimiterStatus& status) {
  // The first match wins, so the order is the priority. A rule whose path is in both the failed
  // and the limited list reads as an error, and a failure is reported even when the status says
  // the limiter is not enabled. Waiting is what remains when no list names the path.
  if (!switched_on || !rule.enabled) return "common.inactive";
  if (trim_unicode_white_space(rule.executable_path).empty()) return "common.unknown";
  if (is_listed_path(paths, rule.executable_path, status.failed_paths)) return "common.error";
  if (!status.enabled) return "common.unknown";
  if (is_listed_path(paths, rule.executable_path, status.limited_paths)) return "common.applied";
  if (auto refused = refusal_key_of_executable(status.refused_paths, rule.executable_path))
    return *refused;
  return "common.waiting";
}

PageOutcome update_cpu_limiter(CpuLimiterPageState& page, SettingsStore& store,
                               const CpuLimiterMessage& message, platform::PathResolver& paths) {
  return pages::pick_or_edit_profile(store, message, Page::CpuLimiter, [&](Settings& edited) {
    // The section argument selects the other overload, the one that edits settings, so this call
    // does not recurse.
    update_cpu_limiter(page, edited.cpu_limiter, message, paths);
  });
}

}  // namespace quellmark
