/*
 * Turns a feature and a tier known only at run time into the one typed settings field they name.
 * For a feature's defaults, with_section picks the section and hands it to a visitor, which can
 * then call scope_level_field or preserve_field to pick by tier; with_rule_field makes both
 * choices at once for an exclusion rule. Nothing is stored here: the fields are reached in place,
 * so the settings or rule must outlive any reference or pointer taken.
 */
#pragma once

// The fields of the priority section's settings, by feature and tier, for its view and its update.

#include <type_traits>

#include "observation/settings_candidates.h"
#include "settings/settings.h"
#include "ui/widgets/priority_choice.h"

namespace quellmark::ui::priority_fields {

// Calls `visit` with the feature's settings section.
template <class F>
decltype(auto) with_section(Settings& s, PriorityFeature feature, F&& visit) {
  // The visitor is compiled for every section type and must return the same type for each, since
  // this function has a single return type.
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
  // Casting const away selects the overload above, so the switch is written once; without the cast
  // this function would call itself. The wrapper passes the section on as const, so the visitor
  // can't write through it.
  return with_section(const_cast<Settings&>(s), feature, [&](const auto& section) -> decltype(auto) {
    return visit(section);
  });
}

template <class Section>
constexpr bool kHasPreserve =
    !std::is_same_v<std::remove_const_t<Section>, DynamicPriorityBoostSettings>;

template <class Section>
auto& scope_level_field(Section& section, WindowScope scope) {
  // The branch is chosen at compile time because the boost section names its fields differently.
  // Const is stripped first so that a read-only section matches too.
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
  // Both branches return the same pointer type, so callers can compile one piece of code for all
  // sections and test for null.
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
  // Relies on Foreground being 0 and VisibleWindow 1, with any other value taken as the
  // background. Renumbering the enum would pick the wrong tier here without a compile error.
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

}  // namespace quellmark::ui::priority_fields
