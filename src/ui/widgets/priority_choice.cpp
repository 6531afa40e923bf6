#include "ui/widgets/priority_choice.h"

#include <array>
#include <string_view>

#include "settings/enums.h"
#include "ui/strings/strings.h"
#include "ui/widgets/select.h"

namespace quellmark::ui {

namespace {

template <class E, std::size_t N>
void append(std::vector<PriorityChoice>& out, std::uint8_t kind, const std::array<E, N>& values,
            std::size_t count) {
  for (std::size_t i = 0; i < count && i < N; ++i)
    out.push_back(PriorityChoice{kind, enum_code(values[i])});
}

std::string label_of(std::string_view key) { return translate_or_key(key); }

// The Windows priority a level stands for, shown before its name.
std::string numbered(std::string_view number, std::string_view key) {
  std::string out(number);
  out += " (";
  out += label_of(key);
  out += ')';
  return out;
}

}  // namespace

const char* priority_key_prefix(PriorityFeature feature) {
  switch (feature) {
    case PriorityFeature::thread_priority:
      return "thread_priority";
    case PriorityFeature::io_priority:
      return "io_priority";
    case PriorityFeature::gpu_priority:
      return "gpu_priority";
    case PriorityFeature::memory_priority:
      return "memory_priority";
    case PriorityFeature::dynamic_priority_boost:
      return "dynamic_priority_boost";
    case PriorityFeature::process_priority:
      break;
  }
  return "process_priority";
}

std::vector<PriorityChoice> priority_choice_options(PriorityFeature feature, bool expose_all) {
  const auto kind = static_cast<std::uint8_t>(feature);
  std::vector<PriorityChoice> out;
  switch (feature) {
    case PriorityFeature::process_priority:
    case PriorityFeature::gpu_priority:
      append(out, kind, kPriorityClassOptions, priority_class_options(expose_all).size());
      break;
    case PriorityFeature::thread_priority:
      append(out, kind, kThreadPriorityOptions, thread_priority_options(expose_all).size());
      break;
    case PriorityFeature::io_priority:
      append(out, kind, kIoPriorityOptions, io_priority_options(expose_all).size());
      break;
    case PriorityFeature::memory_priority:
      for (const auto& v : EnumTable<MemoryPriorityLevel>::variants)
        out.push_back(PriorityChoice{kind, enum_code(v.value)});
      break;
    case PriorityFeature::dynamic_priority_boost:
      for (const auto& v : EnumTable<TriState>::variants)
        out.push_back(PriorityChoice{kind, enum_code(v.value)});
      break;
  }
  return out;
}

std::string process_priority_choice_label(std::uint8_t value) {
  switch (value) {
    case 1:
      return numbered("24", "process_priority.priority_realtime");
    case 2:
      return numbered("13", "process_priority.priority_high");
    case 3:
      return numbered("10", "process_priority.priority_above_normal");
    case 4:
      return numbered("8", "process_priority.priority_normal");
    case 5:
      return numbered("6", "process_priority.priority_below_normal");
    case 6:
      return numbered("4", "process_priority.priority_idle");
    default:
      return label_of("process_priority.priority_default");
  }
}

std::string thread_priority_choice_label(std::uint8_t value) {
  switch (value) {
    case 1:
      return numbered("15", "thread_priority.priority_time_critical");
    case 2:
      return numbered("2", "thread_priority.priority_highest");
    case 3:
      return numbered("1", "thread_priority.priority_above_normal");
    case 4:
      return numbered("0", "thread_priority.priority_normal");
    case 5:
      return numbered("-1", "thread_priority.priority_below_normal");
    case 6:
      return numbered("-2", "thread_priority.priority_lowest");
    case 7:
      return numbered("-15", "thread_priority.priority_idle");
    default:
      return label_of("thread_priority.priority_default");
  }
}

std::string io_priority_choice_label(std::uint8_t value) {
  static constexpr std::array<std::string_view, 6> keys = {
      "io_priority.priority_default", "io_priority.priority_critical",
      "io_priority.priority_high",    "io_priority.priority_normal",
      "io_priority.priority_low",     "io_priority.priority_very_low"};
  return label_of(keys[value < keys.size() ? value : 0]);
}

std::string gpu_priority_choice_label(std::uint8_t value) {
  static constexpr std::array<std::string_view, 7> keys = {
      "gpu_priority.priority_default",      "gpu_priority.priority_realtime",
      "gpu_priority.priority_high",         "gpu_priority.priority_above_normal",
      "gpu_priority.priority_normal",       "gpu_priority.priority_below_normal",
      "gpu_priority.priority_idle"};
  return label_of(keys[value < keys.size() ? value : 0]);
}

std::string memory_priority_choice_label(std::uint8_t value) {
  static constexpr std::array<std::string_view, 6> keys = {
      "memory_priority.priority_default",      "memory_priority.priority_very_low",
      "memory_priority.priority_low",          "memory_priority.priority_medium",
      "memory_priority.priority_below_normal", "memory_priority.priority_normal"};
  return label_of(keys[value < keys.size() ? value : 0]);
}

std::string priority_boost_choice_label(std::uint8_t value) {
  if (value == 0) return label_of("dynamic_priority_boost.boost_default");
  if (value == 1) return label_of("dynamic_priority_boost.boost_enabled");
  return label_of("dynamic_priority_boost.boost_disabled");
}

std::string fmt_priority_choice(PriorityChoice choice) {
  switch (static_cast<PriorityFeature>(choice.kind)) {
    case PriorityFeature::thread_priority:
      return thread_priority_choice_label(choice.value);
    case PriorityFeature::io_priority:
      return io_priority_choice_label(choice.value);
    case PriorityFeature::gpu_priority:
      return gpu_priority_choice_label(choice.value);
    case PriorityFeature::memory_priority:
      return memory_priority_choice_label(choice.value);
    case PriorityFeature::dynamic_priority_boost:
      return priority_boost_choice_label(choice.value);
    case PriorityFeature::process_priority:
      break;
  }
  return process_priority_choice_label(choice.value);
}

std::optional<toolkit::Color> priority_choice_color(PriorityChoice choice,
                                                    const toolkit::Theme& theme) {
  switch (static_cast<PriorityFeature>(choice.kind)) {
    case PriorityFeature::process_priority:
    case PriorityFeature::io_priority:
    case PriorityFeature::gpu_priority:
      if (choice.value == 1) return theme.palette.danger;
      if (choice.value == 2) return theme.palette.warning;
      return std::nullopt;
    case PriorityFeature::thread_priority:
      if (choice.value == 1) return theme.palette.danger;
      return std::nullopt;
    case PriorityFeature::memory_priority:
    case PriorityFeature::dynamic_priority_boost:
      break;
  }
  return std::nullopt;
}

namespace {
std::optional<toolkit::Color> priority_value_color(const PriorityChoice& choice,
                                                   const toolkit::Theme& theme) {
  return priority_choice_color(choice, theme);
}
}  // namespace

Select<PriorityChoice> color_select_value_priority_choice(Select<PriorityChoice> select) {
  return std::move(select).value_color(priority_value_color);
}

std::string window_scope_label(WindowScope scope) {
  switch (scope) {
    case WindowScope::Foreground:
      return translate_or_key("cpu_allocation.focus");
    case WindowScope::VisibleWindow:
      return translate_or_key("common.visible_window");
    case WindowScope::Background:
      break;
  }
  return translate_or_key("process_list.background");
}

}  // namespace quellmark::ui
