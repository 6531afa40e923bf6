// The Background Efficiency page's edits of the settings on show.

#include "core/windows_path.h"
#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "ui/pages/background_efficiency/state.h"
#include "ui/pages/shared/profile_edit.h"

namespace quellmark {

namespace {

using Message = BackgroundEfficiencyMessage;

// The flag of a window scope; none for a scope past the three.
template <class Record, class Field>
Field* by_scope(Record& record, std::uint8_t scope, Field Record::*foreground,
                Field Record::*visible_window, Field Record::*background) {
  switch (scope) {
    case 0:
      return &(record.*foreground);
    case 1:
      return &(record.*visible_window);
    case 2:
      return &(record.*background);
    default:
      return nullptr;
  }
}

}  // namespace

void update_background_efficiency(BackgroundEfficiencyPageState& page, Settings& settings,
                                  const BackgroundEfficiencyMessage& message,
                                  platform::PathResolver& paths) {
  BackgroundEfficiencySettings& section = settings.background_efficiency;
  using S = BackgroundEfficiencySettings;
  using R = BackgroundEfficiencyRule;
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Message::SetEnabled>) {
          section.enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::SetDetection>) {
          if (m.kind == 0) section.foreground_detection_enabled = m.on;
          if (m.kind == 1) section.visible_window_detection_enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::SetEfficiencyMode>) {
          // A scope byte past the three names no flag.
          if (bool* mode = by_scope(section, m.scope, &S::foreground_efficiency_mode,
                                    &S::visible_window_efficiency_mode,
                                    &S::background_efficiency_mode))
            *mode = m.on;
        } else if constexpr (std::is_same_v<M, Message::SetAggressiveness>) {
          section.aggressiveness = m.value;
        } else if constexpr (std::is_same_v<M, Message::SearchChanged>) {
          page.search_text = m.text;
        } else if constexpr (std::is_same_v<M, Message::AddRule>) {
          if (!can_add_background_efficiency_rule(paths, page.search_text,
                                                  rule_paths(section.custom_rules)))
            return;
          section.custom_rules.push_back(BackgroundEfficiencyRule{
              true, normalize_process_path(page.search_text), TriState::Default,
              TriState::Default, TriState::Default});
          page.search_text.clear();
        } else if constexpr (std::is_same_v<M, Message::SetRuleEnabled>) {
          if (m.index < section.custom_rules.size()) section.custom_rules[m.index].enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::SetRuleMode>) {
          if (m.index >= section.custom_rules.size()) return;
          if (TriState* mode = by_scope(section.custom_rules[m.index], m.scope,
                                        &R::focus_efficiency_mode,
                                        &R::visible_window_efficiency_mode,
                                        &R::background_efficiency_mode))
            *mode = m.mode;
        } else if constexpr (std::is_same_v<M, Message::RemoveRule>) {
          std::erase_if(section.custom_rules, [&](const BackgroundEfficiencyRule& rule) {
            return rule.executable_path == m.executable_path;
          });
        } else if constexpr (std::is_same_v<M, Message::ToggleSection>) {
          if (m.scope < page.expanded.size()) page.expanded[m.scope] = !page.expanded[m.scope];
        }
      },
      message.value);
}

PageOutcome update_background_efficiency(BackgroundEfficiencyPageState& page, SettingsStore& store,
                                         const BackgroundEfficiencyMessage& message,
                                         platform::PathResolver& paths) {
  return pages::pick_or_edit_profile(
      store, message, Page::BackgroundEfficiency,
      [&](Settings& edited) { update_background_efficiency(page, edited, message, paths); });
}

}  // namespace quellmark
