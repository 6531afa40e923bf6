// The priority section's view: the feature and detection switches, each tier's default level and
// preservation flag, and the exclusion rules with the running-app search that adds them.

#include "ui/pages/priority/state.h"

#include <algorithm>
#include <memory>

#include "toolkit/controls.h"
#include "toolkit/lazy_column.h"
#include "toolkit/widgets.h"
#include "ui/pages/priority/section_fields.h"
#include "ui/strings/strings.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/rule_table.h"
#include "ui/widgets/styles.h"

namespace quellmark::ui {

using namespace toolkit;
using namespace priority_fields;
using Message = PriorityPageMessage;

namespace {

// A tier drop-down's least: "Default" and the short levels whole, the long ones shortened.
constexpr float kLeastTierColumn = 106;

// The order the sections stand down the page. Background comes first because its section carries
// the feature's own on/off switch.
constexpr std::array<WindowScope, 3> kSectionOrder = {WindowScope::Background,
                                                      WindowScope::Foreground,
                                                      WindowScope::VisibleWindow};
// The left-to-right order of the tier columns. The table's headers and each row's selects both
// loop over this one array, which is what keeps a select under its own header.
constexpr std::array<WindowScope, 3> kColumnOrder = {
    WindowScope::Foreground, WindowScope::VisibleWindow, WindowScope::Background};

AnyMessage wrap(Message::SetEnabled m) { return AnyMessage(Message{m}); }

// Makes a handler for controls that pass no value. The message is held by value and copied on each
// call, so the handler can fire repeatedly and doesn't depend on the code that made it.
template <class M>
MessageFn send_page(M m) {
  return [m = std::move(m)] { return AnyMessage(Message{m}); };
}

// Joins the feature's key prefix and the suffix with a dot, so callers pass the suffix without
// one, as in "exclusions".
std::string feature_text(PriorityFeature feature, std::string_view suffix) {
  std::string key = priority_key_prefix(feature);
  key += '.';
  key += suffix;
  return translate_or_key(key);
}

// What a rule row shows in a column: the tier's value; the visible-window column falls back to
// the background value; unset is default.
std::uint8_t displayed_rule_level(const ProcessExclusionRule& rule, PriorityFeature feature,
                                  WindowScope scope) {
  // The test is whether a value is present, not whether it is nonzero: an explicit 0 in the
  // visible-window tier is shown as 0 and doesn't fall back to the background.
  if (auto v = rule_level(rule, feature, scope)) return *v;
  if (scope == WindowScope::VisibleWindow) {
    // A rule with only its background level set, to 3, shows 0 under foreground and 3 under both
    // visible window and background. The fallback is for display alone; the rule's own field stays
    // unset.
    if (auto v = rule_level(rule, feature, WindowScope::Background)) return *v;
  }
  return 0;
}

// These words become part of widget ids and aren't shown to the user. A change here changes the
// ids of both the header switches and the rule selects.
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

// The index counts from zero, so the third row's foreground select is
// "priority.rule.2.foreground". The id follows the place, not the executable: once a row is
// removed, the rows after it take over lower numbers.
std::string priority_rule_select_id(std::size_t index, WindowScope scope) {
  return "priority.rule." + std::to_string(index) + "." + scope_name(scope);
}

// The lambda is generic because each feature's section is a type of its own. Turning the level
// into its number gives every section the same return type, which with_section needs.
std::uint8_t scope_default_level(const Settings& settings, PriorityFeature feature,
                                 WindowScope scope) {
  return with_section(settings, feature, [scope](const auto& section) {
    return enum_code(scope_level_field(section, scope));
  });
}

std::optional<std::uint8_t> rule_level(const ProcessExclusionRule& rule, PriorityFeature feature,
                                       WindowScope scope) {
  // The return type is spelled out because the two returns differ in type. An unset level stays
  // nullopt here, so callers can tell it from a stored 0.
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

namespace {

using ChoiceOptions = std::shared_ptr<const std::vector<PriorityChoice>>;

// One tier's section: its switch, its default level and, but for the boost, its preservation flag.
Element scope_section(const PriorityPageState& state, const Settings& settings,
                      PriorityFeature feature, WindowScope scope,
                      const std::vector<PriorityChoice>& options) {
  // Each PriorityChoice pairs the feature's number with a level, so the same level number under
  // two features makes two different choices.
  const auto kind = static_cast<std::uint8_t>(feature);
  const std::string prefix = priority_key_prefix(feature);
  std::string title;
  bool on = false;
  ValueMessageFn<bool> toggled;
  // The background section's header switch turns the whole feature on or off; the other two
  // sections switch the detection of their own tier.
  if (scope == WindowScope::Background) {
    title = prefix + ".enable";
    on = with_section(settings, feature, [](const auto& s) { return s.enabled; });
    toggled = [](bool v) { return wrap(Message::SetEnabled{v}); };
  } else {
    // The foreground title is translated per feature through the prefix, while the visible-window
    // title is one key common to all the features.
    title = scope == WindowScope::Foreground ? prefix + ".foreground_detection"
                                             : std::string("common.visible_window_detection");
    on = with_section(settings, feature, [scope](const auto& s) {
      return scope == WindowScope::Foreground ? s.foreground_detection_enabled
                                              : s.visible_window_detection_enabled;
    });
    toggled = [scope](bool v) { return AnyMessage(Message{Message::SetDetection{scope, v}}); };
  }
  Column body;
  // Built from the settings and not looked up in the options, so a stored level that the current
  // options leave out is still handed to the select.
  const PriorityChoice stored{kind, scope_default_level(settings, feature, scope)};
  body.add(labeled_row("common.default",
                       priority_choice_select(options, stored,
                                              [scope](PriorityChoice c) {
                                                return AnyMessage(
                                                    Message{Message::SetScopePriority{scope, c}});
                                              },
                                              Length::fixed(240))));
  // This check is made at run time, but the lambda below is compiled for every section type, the
  // boost's included. That is why preserve_field has to answer for the boost too, with a null
  // pointer, and why the flag is tested before it is read.
  if (feature != PriorityFeature::dynamic_priority_boost) {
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
  // The state has one row of flags for each of six features, so a feature number outside 0 to 5
  // would read row 0. The tier is used as an index unchecked, so its values must stay within 0 to
  // 2.
  const bool expanded = state.expanded[kind < 6 ? kind : 0][static_cast<std::size_t>(scope)];
  // The id sits on a container around the switch, so the tier's switch can be found by scope
  // whatever its state.
  Element toggle =
      Container(on_off_toggle(on, std::move(toggled))).id(WidgetId{priority_switch_id(scope)});
  return collapsible_section(title, expanded, send_page(Message::ToggleScopeSection{scope}),
                             std::move(toggle), std::move(body).width(Length::fill()));
}

// The search for a running app or a typed path, and the button that adds it as an exclusion.
Element exclusion_search_row(const PriorityPageState& state, const Settings& settings,
                             PriorityFeature feature, std::span<const RunningApp> running_apps,
                             platform::PathResolver& paths) {
  // A chosen app reaches the section as its path typed into the field.
  const PathMessageFn search_changed = [](std::string text) {
    return AnyMessage(Message{Message::SearchChanged{std::move(text)}});
  };
  // Worked out again for each view from the current search text and rules. When the search can't
  // be added, the row gets an empty MessageFn in place of a handler.
  const bool can_add = can_add_priority_exclusion(paths, state.search, feature, settings);
  return rule_search_row(
      state.search, priority_candidates(paths, running_apps, state.search, feature, settings),
      search_changed, send_page(Message::PickExecutable{}),
      can_add ? send_page(Message::AddExclusion{}) : MessageFn(), kPrioritySearchId, kPriorityAddId);
}

// One exclusion's row: its switch, a level for each tier and its remove button.
Element exclusion_rule_row(const RuleColumns& columns, const Settings& settings,
                           platform::PathResolver& paths, PriorityFeature feature,
                           std::span<const RunningApp> running_apps,
                           const std::vector<PriorityChoice>& options, std::size_t i) {
  // The index must be a valid place in this feature's list. The table meets this by making one row
  // key per rule.
  const ProcessExclusionRule& rule = priority_exclusions(settings, feature)[i];
  const auto kind = static_cast<std::uint8_t>(feature);
  Element enable = AnimatedCheckbox(rule.enabled)
                       .layer_option(1)
                       .on_toggle([i](bool v) {
                         // The switch and the tier selects name their rule by its place in the
                         // list, while the remove button names it by path. Handlers hold the index
                         // by value, so they are right only while the list keeps its order.
                         return AnyMessage(Message{Message::SetExclusionEnabled{i, v}});
                       })
                       .into_element();
  std::vector<Element> tiers;
  for (WindowScope scope : kColumnOrder) {
    const PriorityChoice shown{kind, displayed_rule_level(rule, feature, scope)};
    // One flag shared by the select and the tip wrapped around it, which is how the tip learns
    // that the label was cut. It is held by shared_ptr because both elements keep it after this
    // function returns.
    auto shortened = std::make_shared<bool>(false);
    Element select = priority_choice_select(options, shown,
                                            [i, scope](PriorityChoice c) {
                                              return AnyMessage(Message{
                                                  Message::SetExclusionPriority{i, scope, c}});
                                            },
                                            Length::fill())
                         .shortened(shortened);
    // The tip's text comes from the value shown, so a visible-window cell that fell back to the
    // background level names that level.
    tiers.push_back(
        Container(whole_text_tip(std::move(select), select_label(shown), std::move(shortened)))
            .id(WidgetId{priority_rule_select_id(i, scope)})
            .width(Length::fill()));
  }
  Element remove =
      Container(remove_button(send_page(Message::RemoveExclusion{rule.executable_path})))
          .width(Length::fixed(kActionsColumn))
          .align_x(Alignment::Center);
  return ruled_row(rule_table_row(columns, paths, rule.executable_path, running_apps,
                                  std::move(enable), std::nullopt, std::move(tiers),
                                  std::move(remove)));
}

// The exclusions' table, a row built only when it scrolls into view.
Element exclusion_rule_table(const Settings& settings, PriorityFeature feature,
                             std::span<const RunningApp> running_apps,
                             platform::PathResolver& paths, const ChoiceOptions& options) {
  // Each tier column has room for the longest level while the page is wide enough.
  const std::vector<std::string> labels = option_labels(*options);
  // Below that they keep a dozen letters' room, and a shortened level shows whole in a tip and
  // in the menu, so the table stays whole on the page at the window's default size.
  std::vector<RuleColumn> tiers;
  // All three columns are measured against the same labels, since each tier offers the same
  // options.
  for (WindowScope scope : kColumnOrder)
    tiers.push_back({window_scope_label(scope), 0, 0, labels, false, kLeastTierColumn});
  const RuleColumns columns = rule_columns(false, std::move(tiers), true);
  const auto& rules = priority_exclusions(settings, feature);
  RuleRows rows;
  rows.keys.reserve(rules.size());
  // Keys are made for all the rules at once, in list order, and the position of a key is the index
  // given to build. A key comes from the path, so a rule keeps its key when an earlier one is
  // removed.
  for (const auto& rule : rules) rows.keys.push_back(path_row_key(rule.executable_path));
  // The build function runs after this call has returned, so it captures pointers to the settings
  // and resolver, which must outlive the element. The columns and the options pointer are copied
  // in; the span of running apps is only a view of the caller's data.
  const Settings* s = &settings;
  platform::PathResolver* files = &paths;
  rows.build = [columns, s, files, feature, running_apps, options](std::size_t i) -> Element {
    return exclusion_rule_row(columns, *s, *files, feature, running_apps, *options, i);
  };
  return rule_table(columns, std::move(rows), feature_text(feature, "no_exclusions"));
}

}  // namespace

Element priority_exclusions_section_view(const PriorityPageState& state, const Settings& settings,
                                         PriorityFeature feature,
                                         std::span<const RunningApp> running_apps,
                                         platform::PathResolver& paths) {
  // Made once per view and shared. The tier sections copy from it straight away, but the table's
  // rows are built later, so the table keeps the list alive through the shared pointer.
  const auto options = std::make_shared<const std::vector<PriorityChoice>>(
      priority_choice_options(feature, settings.advanced.expose_all_priority_values));
  Column column;
  for (WindowScope scope : kSectionOrder)
    column.add(scope_section(state, settings, feature, scope, *options));
  column.add(Text(feature_text(feature, "exclusions")).size(16));
  column.add(exclusion_search_row(state, settings, feature, running_apps, paths));
  column.add(exclusion_rule_table(settings, feature, running_apps, paths, options));
  return scrollable_column(std::move(column).spacing(8).width(Length::fill()));
}

}  // namespace quellmark::ui
