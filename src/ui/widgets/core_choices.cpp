/*
 * Folds a processor list into 64-bit masks and pairs them with translated labels.
 * build_core_choices works from one list throughout and gets its last two choices by intersecting
 * earlier masks, while processor_label builds its text on core_kind_label. No state is kept
 * between calls.
 */
#include "ui/widgets/core_choices.h"

#include "ui/strings/strings.h"

namespace quellmark::ui {

namespace {

std::uint64_t mask_of_kind(std::span<const LogicalProcessor> processors, CoreKind kind) {
  std::uint64_t mask = 0;
  for (const LogicalProcessor& processor : processors) {
    // The index test has to come before the shift, since shifting a 64-bit value by 64 or more is
    // undefined. Matching indices 0 and 3 give 0b1001.
    if (processor.kind == kind && processor.index < 64) mask |= std::uint64_t{1} << processor.index;
  }
  return mask;
}

}  // namespace

std::uint64_t all_processors_mask(std::span<const LogicalProcessor> processors) {
  std::uint64_t all = 0;
  for (const LogicalProcessor& processor : processors) {
    if (processor.index < 64) all |= std::uint64_t{1} << processor.index;
  }
  return all;
}

std::string core_kind_label(CoreKind kind) {
  switch (kind) {
    case CoreKind::Performance:
      return translate_or_key("cpu_allocation.p_core");
    case CoreKind::Efficiency:
      return translate_or_key("cpu_allocation.e_core");
    case CoreKind::Uniform:
      // Uniform leaves the switch for the plain label below, as would a value outside the enum.
      break;
  }
  return translate_or_key("cpu_allocation.core");
}

std::string processor_label(const LogicalProcessor& processor) {
  return std::to_string(processor.index) + " (" + core_kind_label(processor.kind) + " " +
         std::to_string(processor.core) + ")";
}

std::vector<CoreChoice> build_core_choices(std::span<const LogicalProcessor> processors) {
  const std::uint64_t all = all_processors_mask(processors);
  const std::uint64_t performance = mask_of_kind(processors, CoreKind::Performance);
  const std::uint64_t efficiency = mask_of_kind(processors, CoreKind::Efficiency);
  const std::uint64_t one_per_core = one_thread_per_core_mask(processors);
  // With performance 0b001111, efficiency 0b110000 and one_per_core 0b110101, the last two masks
  // come out as 0b000101 and 0b110000.
  return {{translate_or_key("cpu_allocation.all"), all},
          {translate_or_key("cpu_allocation.p_cores"), performance},
          {translate_or_key("cpu_allocation.e_cores"), efficiency},
          {translate_or_key("cpu_allocation.all_cores_no_smt"), one_per_core},
          {translate_or_key("cpu_allocation.p_cores_no_smt"), performance & one_per_core},
          {translate_or_key("cpu_allocation.e_cores_no_smt"), efficiency & one_per_core}};
}

}  // namespace quellmark::ui
