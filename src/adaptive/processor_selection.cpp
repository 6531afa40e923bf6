/*
 * Turns a processor selection into a bit mask, with bit n for processor n, and says whether that
 * mask is usable. Fixed selections depend on the core kinds, the threads per core or a custom
 * list, and clear the slot's memory. Least-used selections sort the processors by load and take a
 * share of them, then compare the result with the slot's remembered mask so that small load
 * changes don't move work about. The memories belong to the caller and must be passed again for
 * the hold to work.
 */
#include "adaptive/processor_selection.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quellmark {

namespace {

// Shifting a 64-bit value by 64 or more is undefined in C++, so such an index gives no bit.
std::uint64_t bit(std::uint64_t index) { return index < 64 ? std::uint64_t{1} << index : 0; }

std::uint64_t mask_of(std::span<const LogicalProcessor> processors,
                      std::optional<CoreKind> kind) {
  std::uint64_t mask = 0;
  for (const LogicalProcessor& p : processors)
    if (!kind || p.kind == *kind) mask |= bit(p.index);
  return mask;
}

// IEEE total order, so a stray NaN in the loads still sorts deterministically.
std::int32_t total_order_key(float value) {
  std::int32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // Negative floats order backwards as integers, so all their bits except the sign are flipped: -2
  // (0xC0000000) becomes 0xBFFFFFFF, below -1 (0xBF800000), which becomes 0xC07FFFFF. Positive
  // values keep their bits. A plain < on NaN would break the strict ordering std::sort requires.
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// The mean load over the processors of `mask` the load list covers; none when it covers none.
std::optional<double> average_load(std::uint64_t mask, std::span<const float> loads) {
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < 64 && i < loads.size(); ++i) {
    if ((mask & bit(i)) == 0) continue;
    sum += loads[i];
    ++count;
  }
  if (count == 0) return std::nullopt;
  return sum / static_cast<double>(count);
}

std::optional<CoreKind> least_used_kind(ProcessorSelection selection) {
  if (selection == ProcessorSelection::LeastUsedPerformanceCores) return CoreKind::Performance;
  if (selection == ProcessorSelection::LeastUsedEfficiencyCores) return CoreKind::Efficiency;
  return std::nullopt;
}

}  // namespace


ProcessorMaskChoice build_processor_mask(ProcessorSelectionMemories& memories,
                                         ProcessorSelection selection,
                                         std::span<const std::uint8_t> custom_processors,
                                         std::uint8_t percent, SelectionSlot slot,
                                         std::span<const LogicalProcessor> processors,
                                         const std::optional<std::vector<float>>& loads,
                                         Instant now) {
  switch (selection) {
    case ProcessorSelection::LeastUsed:
    case ProcessorSelection::LeastUsedPerformanceCores:
    case ProcessorSelection::LeastUsedEfficiencyCores:
      // Without a load sample the memory is kept for the next evaluation that has one.
      if (!loads) return {};
      return select_least_used_processors(memories, percent, slot, processors, *loads, now,
                                          least_used_kind(selection));
    default:
      break;
  }
  // A fixed selection ends the least-used history of this slot, so a later return to least-used
  // picks afresh instead of holding an old set.
  memories[static_cast<std::size_t>(slot)].reset();
  const std::uint64_t all = mask_of(processors, std::nullopt);
  std::uint64_t mask = 0;
  switch (selection) {
    case ProcessorSelection::PerformanceCores:
      mask = mask_of(processors, CoreKind::Performance);
      break;
    case ProcessorSelection::EfficiencyCores:
      mask = mask_of(processors, CoreKind::Efficiency);
      break;
    case ProcessorSelection::AllCoresNoSmt:
      mask = one_thread_per_core_mask(processors);
      break;
    case ProcessorSelection::PerformanceCoresNoSmt:
      mask = mask_of(processors, CoreKind::Performance) & one_thread_per_core_mask(processors);
      break;
    case ProcessorSelection::Custom:
      for (const std::uint8_t index : custom_processors)
        mask |= bit(index);
      // A custom list may name processors this machine doesn't have; their bits are dropped before
      // the test below.
      mask &= all;
      break;
    default:
      break;
  }
  // A mask of every processor restricts nothing and an empty one can't be applied, so both are
  // unusable, though the mask is still returned.
  return {mask != 0 && mask != all, mask};
}

ProcessorMaskChoice select_least_used_processors(ProcessorSelectionMemories& memories,
                                                 std::uint8_t percent, SelectionSlot slot,
                                                 std::span<const LogicalProcessor> processors,
                                                 std::span<const float> loads, Instant now,
                                                 std::optional<CoreKind> kind_filter) {
  if (processors.empty()) return {};
  std::optional<ProcessorSelectionMemory>& memory = memories[static_cast<std::size_t>(slot)];
  const std::uint64_t eligible = mask_of(processors, kind_filter);

  struct Candidate {
    std::uint64_t index;
    float load;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(processors.size());
  for (const LogicalProcessor& p : processors) {
    if (kind_filter && p.kind != *kind_filter) continue;
    // A processor without a load value can't be ranked and is left out, so a short load list also
    // shrinks the number the percentage is taken from.
    if (p.index >= 64 || p.index >= loads.size()) continue;
    candidates.push_back({p.index, loads[p.index]});
  }
  if (candidates.empty()) return {};
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    const std::int32_t x = total_order_key(a.load);
    const std::int32_t y = total_order_key(b.load);
    return x != y ? x < y : a.index < b.index;
  });

  const std::uint8_t share = std::clamp<std::uint8_t>(percent, 1, 100);
  const std::size_t n = candidates.size();
  // The share is rounded up: 25 percent of 6 gives (150 + 99) / 100 = 2, and 1 percent of 8 still
  // gives 1.
  const std::size_t wanted = std::clamp<std::size_t>((share * n + 99) / 100, 1, n);
  std::uint64_t choice = 0;
  for (std::size_t i = 0; i < wanted; ++i)
    choice |= bit(candidates[i].index);

  if (choice == 0) return {};
  // Compared with all processors, not just the eligible ones: choosing all performance cores is
  // still a restriction on a machine that has other cores too.
  if (choice == mask_of(processors, std::nullopt)) {
    memory.reset();
    return {};
  }
  if (!memory) {
    memory = ProcessorSelectionMemory{now, choice, eligible, kind_filter, percent};
    return {true, choice};
  }

  // A change of percentage, core kind or eligible processors makes the remembered set unfit for
  // comparison, and the new choice is taken at once.
  const bool same_parameters = memory->percent == percent && memory->kind_filter == kind_filter &&
                               memory->eligible == eligible;
  std::uint64_t result = choice;
  // Inside the hold time the old set stays unless the new one's average load is lower by at least
  // kLeastUsedGainPoints; averages of 40 and 35 are a gain of 5. A missing average keeps the old
  // set. A chosen_at later than now counts as inside the hold time.
  if (same_parameters && std::popcount(memory->mask) == std::popcount(choice) &&
      (memory->chosen_at > now || now - memory->chosen_at < kLeastUsedHoldTime)) {
    const auto old_average = average_load(memory->mask, loads);
    const auto new_average = average_load(choice, loads);
    if (!old_average || !new_average || *old_average - *new_average < kLeastUsedGainPoints)
      result = memory->mask;
  }
  // Returning without a write keeps chosen_at, so holding a set doesn't extend its hold time; a
  // changed set restarts it below.
  if (same_parameters && result == memory->mask) return {true, result};
  memory = ProcessorSelectionMemory{now, result, eligible, kind_filter, percent};
  return {true, result};
}

std::uint8_t zone_background_percent(std::uint8_t foreground_share_percent) {
  // A share of 80 gives 20. Shares of 99 and above all give 1, so the background's percentage
  // doesn't reach 0 and the subtraction can't go negative.
  return static_cast<std::uint8_t>(100 - std::min<std::uint8_t>(foreground_share_percent, 99));
}

}  // namespace quellmark
