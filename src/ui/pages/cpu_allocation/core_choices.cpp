#include "ui/pages/cpu_allocation/core_choices.h"

#include "ui/strings/strings.h"

namespace quellmark {

namespace {

std::uint64_t mask_of(std::span<const LogicalProcessor> processors, bool (*wanted)(CoreKind)) {
  std::uint64_t mask = 0;
  for (const LogicalProcessor& processor : processors) {
    if (processor.index < 64 && wanted(processor.kind)) mask |= std::uint64_t{1} << processor.index;
  }
  return mask;
}

}  // namespace

std::uint64_t all_processors_mask(std::span<const LogicalProcessor> processors) {
  return mask_of(processors, [](CoreKind) { return true; });
}

std::vector<CoreChoice> build_core_choices(std::span<const LogicalProcessor> processors) {
  const std::uint64_t all = all_processors_mask(processors);
  const std::uint64_t performance =
      mask_of(processors, [](CoreKind kind) { return kind == CoreKind::Performance; });
  const std::uint64_t efficiency =
      mask_of(processors, [](CoreKind kind) { return kind == CoreKind::Efficiency; });
  const std::uint64_t per_core = one_thread_per_core_mask(processors);
  return {
      {translate_or_key("cpu_allocation.all"), all},
      {translate_or_key("cpu_allocation.p_cores"), performance},
      {translate_or_key("cpu_allocation.e_cores"), efficiency},
      {translate_or_key("cpu_allocation.all_cores_no_smt"), per_core},
      {translate_or_key("cpu_allocation.p_cores_no_smt"), performance & per_core},
      {translate_or_key("cpu_allocation.e_cores_no_smt"), efficiency & per_core},
  };
}

}  // namespace quellmark
