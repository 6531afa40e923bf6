// The priority section's update: the feature's switches, tier levels and exclusion rules in the
// settings on show, and the section's own search and folding.

#include <algorithm>
#include <variant>

#include "core/overloaded.h"
#include "core/windows_path.h"
#include "ui/pages/priority/section_fields.h"
#include "ui/pages/priority/state.h"
#include "ui/pages/shared/profile_edit.h"

namespace quellmark::ui {

using namespace priority_fields;
using Message = PriorityPageMessage;

namespace {

bool is_offered(PriorityChoice choice, PriorityFeature feature, const Settings& settings) {
  const auto options =
      priority_choice_options(feature, settings.advanced.expose_all_priority_values);
  return std::find(options.begin(), options.end(), choice) != options.end();
}

}  // namespace

void update_priority_exclusions_section(PriorityPageState& state, Settings& settings,
                                        PriorityFeature feature, PriorityPageMessage message,
                                        platform::PathResolver& paths) {
  auto section = [&](auto change) { with_section(settings, feature, change); };
  std::visit(
      Overloaded{
          [&](Message::SetEnabled& m) { section([&](auto& s) { s.enabled = m.on; }); },
          [&](Message::SetDetection& m) {
            section([&](auto& s) {
              if (m.scope == WindowScope::Foreground) s.foreground_detection_enabled = m.on;
              if (m.scope == WindowScope::VisibleWindow) s.visible_window_detection_enabled = m.on;
            });
          },
          [&](Message::SetPreserve& m) {
            section([&](auto& s) {
              if (bool* flag = preserve_field(s, m.scope)) *flag = m.preserve;
            });
          },
          [&](Message::SetScopePriority& m) {
            if (!is_offered(m.choice, feature, settings)) return;
            section([&](auto& s) {
              auto& field = scope_level_field(s, m.scope);
              using E = std::remove_reference_t<decltype(field)>;
              if (auto v = enum_from_code<E>(m.choice.value)) field = *v;
            });
          },
          [&](Message::SearchChanged& m) { state.search = std::move(m.text); },
          [&](Message::AddExclusion&) {
            if (!can_add_priority_exclusion(paths, state.search, feature, settings)) return;
            ProcessExclusionRule rule;
            rule.enabled = true;
            rule.executable_path = normalize_process_path(state.search);
            section([&](auto& s) { s.exclusions.push_back(std::move(rule)); });
            state.search.clear();
          },
          [&](Message::SetExclusionEnabled& m) {
            section([&](auto& s) {
              if (m.index < s.exclusions.size()) s.exclusions[m.index].enabled = m.on;
            });
          },
          [&](Message::SetExclusionPriority& m) {
            if (!is_offered(m.choice, feature, settings)) return;
            section([&](auto& s) {
              if (m.index >= s.exclusions.size()) return;
              const auto choice_feature = static_cast<PriorityFeature>(m.choice.kind);
              with_rule_field(s.exclusions[m.index], choice_feature, m.scope, [&](auto& field) {
                using E = typename std::remove_reference_t<decltype(field)>::value_type;
                // Default on the outer tiers means unset; an explicit visible-window default
                // stops that column following the background one.
                if (m.choice.value == 0 && m.scope != WindowScope::VisibleWindow) {
                  field.reset();
                } else if (auto v = enum_from_code<E>(m.choice.value)) {
                  field = *v;
                }
              });
            });
          },
          [&](Message::RemoveExclusion& m) {
            section([&](auto& s) {
              std::erase_if(s.exclusions, [&](const ProcessExclusionRule& r) {
                return r.executable_path == m.executable_path;
              });
            });
          },
          [&](Message::ToggleScopeSection& m) {
            const auto kind = static_cast<std::size_t>(feature);
            if (kind < state.expanded.size()) {
              auto& flag = state.expanded[kind][static_cast<std::size_t>(m.scope) % 3];
              flag = !flag;
            }
          },
          // The application shell opens the file dialog.
          [](Message::PickExecutable&) {},
      },
      message.value);
}

PageOutcome update_priority_exclusions_section(PriorityPageState& state, SettingsStore& store,
                                               PriorityFeature feature, PriorityPageMessage message,
                                               platform::PathResolver& paths) {
  const Page page = priority_feature_page(feature);
  return pages::pick_or_edit_profile(store, message, page, [&](Settings& edited) {
    update_priority_exclusions_section(state, edited, feature, std::move(message), paths);
  });
}

}  // namespace quellmark::ui
