#pragma once

// What the six priority selects offer: a (feature, level) pair, the ordered option list of each
// feature, the label and colour of every value, and the window tiers with their labels.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "observation/settings_candidates.h"
#include "toolkit/theme.h"

namespace quellmark::ui {

// A level of one feature: `kind` is the PriorityFeature, `value` the variant number of that
// feature's level enumeration (0 is always default, no change).
struct PriorityChoice {
  std::uint8_t kind = 0;
  std::uint8_t value = 0;
  friend bool operator==(const PriorityChoice&, const PriorityChoice&) = default;
};

enum class WindowScope : std::uint8_t { Foreground = 0, VisibleWindow = 1, Background = 2 };

// The settings section name, which is also the key prefix of the feature's texts.
const char* priority_key_prefix(PriorityFeature feature);

// Default first, then the mildest level up; the most aggressive levels only with `expose_all`.
std::vector<PriorityChoice> priority_choice_options(PriorityFeature feature, bool expose_all);

// Labels by value number. Process and thread levels other than default carry their Windows base
// priority in front: "13 (High)".
std::string process_priority_choice_label(std::uint8_t value);
std::string thread_priority_choice_label(std::uint8_t value);
std::string io_priority_choice_label(std::uint8_t value);
std::string gpu_priority_choice_label(std::uint8_t value);
std::string memory_priority_choice_label(std::uint8_t value);
std::string priority_boost_choice_label(std::uint8_t value);
std::string fmt_priority_choice(PriorityChoice choice);

// Danger for the most aggressive level, warning for the next (none for thread highest, memory
// and boost).
std::optional<toolkit::Color> priority_choice_color(PriorityChoice choice,
                                                    const toolkit::Theme& theme);

std::string window_scope_label(WindowScope scope);

template <class T>
class Select;

// What a priority select shows for a choice.
inline std::string select_label(const PriorityChoice& choice) { return fmt_priority_choice(choice); }

// Colours a priority select's shown value and its menu rows by `priority_choice_color`. The shown
// value follows the option it is among, so a stored level no longer offered is drawn plain.
Select<PriorityChoice> color_select_value_priority_choice(Select<PriorityChoice> select);

}  // namespace quellmark::ui
