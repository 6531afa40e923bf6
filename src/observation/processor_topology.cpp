/*
 * Decodes the variable-length processor records of Windows into a flat list of logical processors,
 * sorted by index, with core ordinal and kind. When no list can be decoded,
 * list_logical_processors makes up a uniform one from the processor count, whereas
 * single_group_processor_list gives nullopt. The latter also accepts only lists whose indexes fit
 * one 64-bit mask, the form one_thread_per_core_mask produces.
 */
#include "observation/processor_topology.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quellmark {

namespace {

// Copies the bytes, as a field need not be aligned for T. Nothing is checked here: the caller must
// know that offset plus the size of T lies within the span.
template <class T>
T read_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

constexpr std::uint32_t kRelationProcessorCore = 0;
// 32 bytes before the group entries plus one entry of 16.
constexpr std::size_t kCoreRecordMinimum = 48;

}  // namespace

std::optional<std::vector<LogicalProcessor>> parse_processor_core_records(
    std::span<const std::uint8_t> records) {
  std::vector<LogicalProcessor> list;
  std::uint64_t core = 0;
  std::size_t offset = 0;
  // The subtraction cannot wrap, because each step forward was checked against the bytes that
  // remained.
  while (records.size() - offset >= 8) {
    const auto relationship = read_at<std::uint32_t>(records, offset);
    const auto size = read_at<std::uint32_t>(records, offset + 4);
    // A size of 0 would keep the loop on the same record for ever. A bad size ends the walk but
    // keeps the processors read so far.
    if (size < 8 || size > records.size() - offset) break;
    if (relationship == kRelationProcessorCore && size >= kCoreRecordMinimum) {
      const std::uint8_t efficiency_class = records[offset + 9];
      const auto group_count = read_at<std::uint16_t>(records, offset + 30);
      // The smaller of what the record has room for and what it claims: size 80 holds (80 - 32) /
      // 16 = 3 entries, so a count of 5 still reads 3.
      const std::size_t entries = std::min<std::size_t>((size - 32) / 16, group_count);
      for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t at = offset + 32 + 16 * i;
        const auto mask = read_at<std::uint64_t>(records, at);
        const auto group = read_at<std::uint16_t>(records, at + 8);
        if (group != 0) continue;
        // If the second core record has mask 0xC, indexes 2 and 3 are added, both with core 1.
        for (std::uint64_t bit = 0; bit < 64; ++bit) {
          if ((mask >> bit) & 1) list.push_back({bit, core, efficiency_class, CoreKind::Uniform});
        }
      }
      // Cores of other groups count too, so ordinals follow Windows' own listing.
      ++core;
    }
    offset += size;
  }
  if (list.empty()) return std::nullopt;

  const auto [low, high] = std::minmax_element(
      list.begin(), list.end(), [](const LogicalProcessor& a, const LogicalProcessor& b) {
        return a.efficiency_class < b.efficiency_class;
      });
  const std::uint8_t low_class = low->efficiency_class;
  const std::uint8_t high_class = high->efficiency_class;
  // With a single class, every kind stays Uniform. With classes 0, 1 and 2, the 2s become
  // Performance, the 0s Efficiency, and the 1s stay Uniform.
  if (low_class != high_class) {
    for (LogicalProcessor& processor : list) {
      if (processor.efficiency_class == high_class) {
        processor.kind = CoreKind::Performance;
      } else if (processor.efficiency_class == low_class) {
        processor.kind = CoreKind::Efficiency;
      }
    }
  }
  // unique removes only neighbours, so the sort must come first; being stable, it lets the
  // earliest record win when an index repeats.
  std::stable_sort(
      list.begin(), list.end(),
      [](const LogicalProcessor& a, const LogicalProcessor& b) { return a.index < b.index; });
  list.erase(std::unique(list.begin(), list.end(),
                         [](const LogicalProcessor& a, const LogicalProcessor& b) {
                           return a.index == b.index;
                         }),
             list.end());
  return list;
}

std::optional<std::vector<LogicalProcessor>> query_processor_topology(
    platform::SystemInfo& system) {
  const std::vector<std::uint8_t> records = system.processor_core_records();
  if (records.empty()) return std::nullopt;
  return parse_processor_core_records(records);
}

std::vector<LogicalProcessor> list_logical_processors(platform::SystemInfo& system) {
  if (auto topology = query_processor_topology(system)) return std::move(*topology);
  // A count of 0 still yields one processor, and anything above 64 is cut to 64. Each one stands
  // as its own core.
  const std::uint32_t count = std::clamp<std::uint32_t>(system.logical_processor_count(), 1, 64);
  std::vector<LogicalProcessor> list;
  list.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i)
    list.push_back({i, i, 0, CoreKind::Uniform});
  return list;
}

std::optional<std::vector<LogicalProcessor>> single_group_processor_list(
    platform::SystemInfo& system) {
  const std::uint32_t groups = system.active_processor_group_count();
  auto topology = query_processor_topology(system);
  if (!topology || groups != 1) return std::nullopt;
  if (topology->size() < 2 || topology->size() > 64) return std::nullopt;
  std::uint64_t mask = 0;
  for (const LogicalProcessor& processor : *topology) {
    // Shifting a 64-bit value by 64 or more is undefined, so this check must precede the shift.
    if (processor.index >= 64) return std::nullopt;
    mask |= std::uint64_t{1} << processor.index;
  }
  // Fewer set bits than processors would mean a repeated index.
  if (static_cast<std::size_t>(std::popcount(mask)) != topology->size()) return std::nullopt;
  return topology;
}

std::uint64_t one_thread_per_core_mask(std::span<const LogicalProcessor> processors) {
  std::vector<std::uint64_t> seen_cores;
  std::uint64_t mask = 0;
  for (const LogicalProcessor& processor : processors) {
    if (std::find(seen_cores.begin(), seen_cores.end(), processor.core) != seen_cores.end()) continue;
    // The first processor listed for a core stands for it: cores 0, 0, 1, 1 at indexes 0 to 3 give
    // mask 0b0101. The core counts as seen even when that index is 64 or more and sets no bit.
    seen_cores.push_back(processor.core);
    if (processor.index < 64) mask |= std::uint64_t{1} << processor.index;
  }
  return mask;
}

}  // namespace quellmark
