#include "ui/pages/priority/state.h"

#include <algorithm>
#include <memory>

#include "core/windows_path.h"
#include "toolkit/controls.h"
#include "toolkit/lazy_column.h"
#include "toolkit/widgets.h"
#include "ui/strings/strings.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/rule_table.h"
#include "ui/widgets/styles.h"

namespace quellmark::ui {

using namespace toolkit;
using Message = PriorityPageMessage;

namespace {

// A tier drop-down's least: "Default" and the short levels whole, the long ones shortened.
constexpr float kLeastTierColumn = 106;

constexpr std::array<WindowScope, 3> kSectionOrder = {WindowScope::Background,
                                                      WindowScope::Foreground,
                                                      WindowScope::VisibleWindow};
constexpr std::array<WindowScope, 3> kColumnOrder = {
    WindowScope::Foreground, WindowScope::VisibleWindow, WindowScope::Background};

AnyMessage wrap(Message::SetEnabled m) { return AnyMessage(Message{m}); }

template <class M>
MessageFn send_page(M m) {
  return [m = std::move(m)] { return AnyMessage(Message{m}); };
}

std::string feature_text(PriorityFeature feature, std::string_view suffix) {
  std::string key = priority_key_prefix(feature);
  key += '.';
  key += suffix;
  return translate_or_key(key);
}

// Calls `visit` with the feature's settings section.
template <class F>
decltype(auto) with_section(Settings& s, PriorityFeature feature, F&& visit) {
  switch (feature) {
    case PriorityFeature::thread_priority:
      return visit(s.thread_priority);
    case PriorityFeature::io_priority:
      return visit(s.io_priority);
    case PriorityFeature::gpu_priority:
      return visit(s.gpu_priority);
    case PriorityFeature::memory_priority:
      return visit(s.memory_priority);
    case PriorityFeature::dynamic_priority_boost:
      return visit(s.dynamic_priority_boost);
    case PriorityFeature::process_priority:
      break;
  }
  return visit(s.process_priority);
}

template <class F>
decltype(auto) with_section(const Settings& s, PriorityFeature feature, F&& visit) {
  return with_section(const_cast<Settings&>(s), feature, [&](const auto& section) -> decltype(auto) {
    return visit(section);
  });
}

template <class Section>
constexpr bool kHasPreserve =
    !std::is_same_v<std::remove_const_t<Section>, DynamicPriorityBoostSettings>;

template <class Section>
auto& scope_level_field(Section& section, WindowScope scope) {
  if constexpr (std::is_same_v<std::remove_const_t<Section>, DynamicPriorityBoostSettings>) {
    if (scope == WindowScope::Foreground) return section.foreground_boost;
    if (scope == WindowScope::VisibleWindow) return section.visible_window_boost;
    return section.background_boost;
  } else {
    if (scope == WindowScope::Foreground) return section.foreground_priority;
    if (scope == WindowScope::VisibleWindow) return section.visible_window_priority;
    return section.background_priority;
  }
}

// The tier's preservation flag; none on the boost section, which has no such flags.
template <class Section>
auto preserve_field(Section& section, WindowScope scope) {
  using Flag = std::conditional_t<std::is_const_v<Section>, const bool*, bool*>;
  if constexpr (kHasPreserve<Section>) {
    if (scope == WindowScope::Foreground) return Flag(&section.preserve_foreground_priority);
    if (scope == WindowScope::VisibleWindow) return Flag(&section.preserve_visible_window_priority);
    return Flag(&section.preserve_background_priority);
  } else {
    (void)section;
    (void)scope;
    return Flag(nullptr);
  }
}

// Calls `visit` with the rule's optional level field of the feature and tier.
template <class Rule, class F>
decltype(auto) with_rule_field(Rule& r, PriorityFeature feature, WindowScope scope, F&& visit) {
  const int tier = static_cast<int>(scope);
  switch (feature) {
    case PriorityFeature::thread_priority:
      return visit(tier == 0   ? r.thread_foreground_priority
                   : tier == 1 ? r.thread_visible_window_priority
                               : r.thread_background_priority);
    case PriorityFeature::io_priority:
      return visit(tier == 0   ? r.io_foreground_priority
                   : tier == 1 ? r.io_visible_window_priority
                               : r.io_background_priority);
    case PriorityFeature::gpu_priority:
      return visit(tier == 0   ? r.gpu_foreground_priority
                   : tier == 1 ? r.gpu_visible_window_priority
                               : r.gpu_background_priority);
    case PriorityFeature::memory_priority:
      return visit(tier == 0   ? r.memory_foreground_priority
                   : tier == 1 ? r.memory_visible_window_priority
                               : r.memory_background_priority);
    case PriorityFeature::dynamic_priority_boost:
      return visit(tier == 0   ? r.dynamic_priority_boost_foreground
                   : tier == 1 ? r.dynamic_priority_boost_visible_window
                               : r.dynamic_priority_boost_background);
    case PriorityFeature::process_priority:
      break;
  }
  return visit(tier == 0   ? r.process_foreground_priority
               : tier == 1 ? r.process_visible_window_priority
                           : r.process_background_priority);
}

bool is_offered(PriorityChoice choice, PriorityFeature feature, const Settings& settings) {
  const auto options =
      priority_choice_options(feature, settings.advanced.expose_all_priority_values);
  return std::find(options.begin(), options.end(), choice) != options.end();
}

// What a rule row shows in a column: the tier's value; the visible-window column falls back to
// the background value; unset is default.
std::uint8_t displayed_rule_level(const ProcessExclusionRule& rule, PriorityFeature feature,
                                  WindowScope scope) {
  if (auto v = rule_level(rule, feature, scope)) return *v;
  if (scope == WindowScope::VisibleWindow) {
    if (auto v = rule_level(rule, feature, WindowScope::Background)) return *v;
  }
  return 0;
}

const char* scope_name(WindowScope scope) {
  switch (scope) {
    case WindowScope::Foreground:
      return "foreground";
    case WindowScope::VisibleWindow:
      return "visible_window";
    case WindowScope::Background:
      break;
  }
  return "background";
}

}  // namespace

std::string priority_switch_id(WindowScope scope) {
  return std::string("priority.switch.") + scope_name(scope);
}

std::string priority_rule_select_id(std::size_t index, WindowScope scope) {
  return "priority.rule." + std::to_string(index) + "." + scope_name(scope);
}

std::uint8_t scope_default_level(const Settings& settings, PriorityFeature feature,
                                 WindowScope scope) {
  return with_section(settings, feature, [scope](const auto& section) {
    return enum_code(scope_level_field(section, scope));
  });
}

std::optional<std::uint8_t> rule_level(const ProcessExclusionRule& rule, PriorityFeature feature,
                                       WindowScope scope) {
  return with_rule_field(rule, feature, scope, [](const auto& field) -> std::optional<std::uint8_t> {
    if (!field) return std::nullopt;
    return enum_code(*field);
  });
}

Select<PriorityChoice> priority_choice_select(std::vector<PriorityChoice> options,
                                              std::optional<PriorityChoice> selected,
                                              std::function<AnyMessage(PriorityChoice)> on_select,
                                              Length width) {
  return color_select_value_priority_choice(
      Select<PriorityChoice>(std::move(options), selected, std::move(on_select)).width(width));
}

Element running_app_picker(Element field, AppCandidates candidates,
                           PathMessageFn on_pick, MessageFn on_browse) {
  return AppPicker(std::move(field), std::move(candidates), std::move(on_pick),
                   std::move(on_browse));
}

Element priority_exclusions_section_view(const PriorityPageState& state, const Settings& settings,
                                         PriorityFeature feature,
                                         std::span<const RunningApp> running_apps,
                                         platform::PathResolver& paths) {
  const auto options = std::make_shared<const std::vector<PriorityChoice>>(
      priority_choice_options(feature, settings.advanced.expose_all_priority_values));
  const auto kind = static_cast<std::uint8_t>(feature);
  const bool boost = feature == PriorityFeature::dynamic_priority_boost;
  const std::string prefix = priority_key_prefix(feature);
  Column column;

  for (WindowScope scope : kSectionOrder) {
    std::string title;
    bool on = false;
    ValueMessageFn<bool> toggled;
    if (scope == WindowScope::Background) {
      title = prefix + ".enable";
      on = with_section(settings, feature, [](const auto& s) { return s.enabled; });
      toggled = [](bool v) { return wrap(Message::SetEnabled{v}); };
    } else {
      title = scope == WindowScope::Foreground ? prefix + ".foreground_detection"
                                               : std::string("common.visible_window_detection");
      on = with_section(settings, feature, [scope](const auto& s) {
        return scope == WindowScope::Foreground ? s.foreground_detection_enabled
                                                : s.visible_window_detection_enabled;
      });
      toggled = [scope](bool v) { return AnyMessage(Message{Message::SetDetection{scope, v}}); };
    }
    Column body;
    const PriorityChoice stored{kind, scope_default_level(settings, feature, scope)};
    body.add(labeled_row("common.default",
                         priority_choice_select(*options, stored,
                                                [scope](PriorityChoice c) {
                                                  return AnyMessage(
                                                      Message{Message::SetScopePriority{scope, c}});
                                                },
                                                Length::fixed(240))));
    if (!boost) {
      const bool preserve = with_section(settings, feature, [scope](const auto& s) {
        const bool* flag = preserve_field(s, scope);
        return flag != nullptr && *flag;
      });
      const char* key = scope == WindowScope::Background ? "common.preserve_background_priority"
                        : scope == WindowScope::Foreground
                            ? "common.preserve_foreground_priority"
                            : "common.preserve_visible_window_priority";
      body.add(AnimatedCheckbox(preserve)
                   .label(translate_or_key(key))
                   .layer_option(1)
                   .on_toggle([scope](bool v) {
                     return AnyMessage(Message{Message::SetPreserve{scope, v}});
                   })
                   .into_element());
    }
    const bool expanded =
        state.expanded[kind < 6 ? kind : 0][static_cast<std::size_t>(scope)];
    Element toggle =
        Container(on_off_toggle(on, std::move(toggled))).id(WidgetId{priority_switch_id(scope)});
    column.add(collapsible_section(title, expanded, send_page(Message::ToggleScopeSection{scope}),
                                   std::move(toggle), std::move(body).width(Length::fill())));
  }

  column.add(Text(feature_text(feature, "exclusions")).size(16));

  // A chosen app reaches the section as its path typed into the field.
  const PathMessageFn search_changed = [](std::string text) {
    return AnyMessage(Message{Message::SearchChanged{std::move(text)}});
  };
  const bool can_add = can_add_priority_exclusion(paths, state.search, feature, settings);
  column.add(rule_search_row(
      state.search, priority_candidates(paths, running_apps, state.search, feature, settings),
      search_changed, send_page(Message::PickExecutable{}),
      can_add ? send_page(Message::AddExclusion{}) : MessageFn(), kPrioritySearchId, kPriorityAddId,
      true));

  // Each tier column has room for the longest level while the page is wide enough.
  const std::vector<std::string> labels = option_labels(*options);
  // Below that they keep a dozen letters' room, and a shortened level shows whole in a tip and
  // in the menu, so the table stays whole on the page at the window's default size.
  std::vector<RuleColumn> tiers;
  for (WindowScope scope : kColumnOrder)
    tiers.push_back({window_scope_label(scope), 0, 0, labels, false, kLeastTierColumn});
  const RuleColumns columns = rule_columns(false, std::move(tiers), true);
  const auto& rules = priority_exclusions(settings, feature);
  RuleRows rows;
  rows.keys.reserve(rules.size());
  for (const auto& rule : rules) rows.keys.push_back(path_row_key(rule.executable_path));
  const Settings* s = &settings;
  platform::PathResolver* files = &paths;
  rows.build = [columns, s, files, feature, running_apps, options](std::size_t i) -> Element {
    const ProcessExclusionRule& rule = priority_exclusions(*s, feature)[i];
    const auto kind = static_cast<std::uint8_t>(feature);
    Element enable = AnimatedCheckbox(rule.enabled)
                         .layer_option(1)
                         .on_toggle([i](bool v) {
                           return AnyMessage(Message{Message::SetExclusionEnabled{i, v}});
                         })
                         .into_element();
    std::vector<Element> tiers;
    for (WindowScope scope : kColumnOrder) {
      const PriorityChoice shown{kind, displayed_rule_level(rule, feature, scope)};
      auto shortened = std::make_shared<bool>(false);
      Element select = priority_choice_select(*options, shown,
                                              [i, scope](PriorityChoice c) {
                                                return AnyMessage(Message{
                                                    Message::SetExclusionPriority{i, scope, c}});
                                              },
                                              Length::fill())
                           .shortened(shortened);
      tiers.push_back(
          Container(whole_text_tip(std::move(select), select_label(shown), std::move(shortened)))
              .id(WidgetId{priority_rule_select_id(i, scope)})
              .width(Length::fill()));
    }
    Element remove =
        Container(remove_button(send_page(Message::RemoveExclusion{rule.executable_path})))
            .width(Length::fixed(kActionsColumn))
            .align_x(Alignment::Center);
    return ruled_row(rule_table_row(columns, *files, rule.executable_path, running_apps,
                                    std::move(enable), std::nullopt, std::move(tiers),
                                    std::move(remove)));
  };
  column.add(rule_table(columns, std::move(rows), feature_text(feature, "no_exclusions")));
  return scrollable_column(std::move(column).spacing(8).width(Length::fill()));
}

void update_priority_exclusions_section(PriorityPageState& state, Settings& settings,
                                        PriorityFeature feature, PriorityPageMessage message,
                                        platform::PathResolver& paths) {
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Message::SetEnabled>) {
          with_section(settings, feature, [&](auto& s) { s.enabled = m.on; });
        } else if constexpr (std::is_same_v<M, Message::SetDetection>) {
          with_section(settings, feature, [&](auto& s) {
            if (m.scope == WindowScope::Foreground) s.foreground_detection_enabled = m.on;
            if (m.scope == WindowScope::VisibleWindow) s.visible_window_detection_enabled = m.on;
          });
        } else if constexpr (std::is_same_v<M, Message::SetPreserve>) {
          with_section(settings, feature, [&](auto& s) {
            if (bool* flag = preserve_field(s, m.scope)) *flag = m.preserve;
          });
        } else if constexpr (std::is_same_v<M, Message::SetScopePriority>) {
          if (!is_offered(m.choice, feature, settings)) return;
          with_section(settings, feature, [&](auto& s) {
            auto& field = scope_level_field(s, m.scope);
            using E = std::remove_reference_t<decltype(field)>;
            if (auto v = enum_from_code<E>(m.choice.value)) field = *v;
          });
        } else if constexpr (std::is_same_v<M, Message::SearchChanged>) {
          state.search = std::move(m.text);
        } else if constexpr (std::is_same_v<M, Message::AddExclusion>) {
          if (!can_add_priority_exclusion(paths, state.search, feature, settings)) return;
          ProcessExclusionRule rule;
          rule.enabled = true;
          rule.executable_path = normalize_process_path(state.search);
          with_section(settings, feature, [&](auto& s) { s.exclusions.push_back(std::move(rule)); });
          state.search.clear();
        } else if constexpr (std::is_same_v<M, Message::SetExclusionEnabled>) {
          with_section(settings, feature, [&](auto& s) {
            if (m.index < s.exclusions.size()) s.exclusions[m.index].enabled = m.on;
          });
        } else if constexpr (std::is_same_v<M, Message::SetExclusionPriority>) {
          if (!is_offered(m.choice, feature, settings)) return;
          with_section(settings, feature, [&](auto& s) {
            if (m.index >= s.exclusions.size()) return;
            const auto choice_feature = static_cast<PriorityFeature>(m.choice.kind);
            with_rule_field(s.exclusions[m.index], choice_feature, m.scope, [&](auto& field) {
              using E = typename std::remove_reference_t<decltype(field)>::value_type;
              // Default on the outer tiers means unset; an explicit visible-window default stops
              // that column following the background one.
              if (m.choice.value == 0 && m.scope != WindowScope::VisibleWindow) {
                field.reset();
              } else if (auto v = enum_from_code<E>(m.choice.value)) {
                field = *v;
              }
            });
          });
        } else if constexpr (std::is_same_v<M, Message::RemoveExclusion>) {
          with_section(settings, feature, [&](auto& s) {
            std::erase_if(s.exclusions, [&](const ProcessExclusionRule& r) {
              return r.executable_path == m.executable_path;
            });
          });
        } else if constexpr (std::is_same_v<M, Message::ToggleScopeSection>) {
          const auto kind = static_cast<std::size_t>(feature);
          if (kind < state.expanded.size()) {
            auto& flag = state.expanded[kind][static_cast<std::size_t>(m.scope) % 3];
            flag = !flag;
          }
        }
        // PickExecutable belongs to the application shell, which opens the file dialog.
      },
      message.value);
}

}  // namespace quellmark::ui
