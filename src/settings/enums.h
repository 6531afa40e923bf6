/*
 * Defines the enumerations, a name table for each, and the conversions between value, code and
 * name that walk those tables. Writing goes from a value through enum_name or enum_code; reading
 * comes back through enum_from_name or enum_from_code, which give nullopt for input that matches
 * no row. The picker lists at the end are a separate ordering for display, so a position in them
 * is not an enumeration code. Adding a value means extending the enumeration and its table
 * together, at the same position.
 */
#pragma once

// The closed value sets of the settings. Each value is a one-byte code numbered from 0 in variant
// order; documents carry the variant name. One table per enumeration drives both the writer and
// the reader, so a name can never be written that the reader does not know.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quellmark {

// Apart from Default at code 0, the codes run from the strongest level down to the weakest, so a
// larger code means a lower priority.
enum class PriorityClass : std::uint8_t {
  Default,
  Realtime,
  High,
  AboveNormal,
  Normal,
  BelowNormal,
  Idle,
};

enum class ThreadPriorityLevel : std::uint8_t {
  Default,
  TimeCritical,
  Highest,
  AboveNormal,
  Normal,
  BelowNormal,
  Lowest,
  Idle,
};

enum class IoPriorityLevel : std::uint8_t { Default, Critical, High, Normal, Low, VeryLow };

// The order is the reverse of the other priority enumerations: after Default the codes climb from
// VeryLow at 1 to Normal at 5. Code that compares levels by number cannot be shared between them.
enum class MemoryPriorityLevel : std::uint8_t {
  Default,
  VeryLow,
  Low,
  Medium,
  BelowNormal,
  Normal
};

enum class TriState : std::uint8_t { Default, Enabled, Disabled };

// There is no Default entry, so a zero-initialised value means Disabled rather than "leave alone".
// The codes 0 to 6 coincide with the Windows boost mode power setting values.
enum class BoostMode : std::uint8_t {
  Disabled,
  Enabled,
  Aggressive,
  EfficientEnabled,
  EfficientAggressive,
  AggressiveAtGuaranteed,
  EfficientAggressiveAtGuaranteed,
};

enum class ProcessorSelection : std::uint8_t {
  LeastUsed,
  LeastUsedPerformanceCores,
  LeastUsedEfficiencyCores,
  PerformanceCores,
  EfficiencyCores,
  AllCoresNoSmt,
  PerformanceCoresNoSmt,
  Custom,
};

enum class CpuAllocationMethod : std::uint8_t { CpuSetsSoft, ProcessorAffinityHard };

enum class CpuLoadComparison : std::uint8_t { AtOrAbove, AtOrBelow, Between, Else };

enum class AccentSource : std::uint8_t { Windows, Custom };

enum class ActionLogMode : std::uint8_t { Off, Error, Warning, Full };

// Monday is 0 and Sunday is 6, whereas the C library's tm_wday starts with Sunday at 0. A
// conversion from it is (tm_wday + 6) % 7, which takes Sunday from 0 to 6 and Monday from 1 to 0.
enum class Weekday : std::uint8_t { Mon, Tue, Wed, Thu, Fri, Sat, Sun };

enum class ThemeMode : std::uint8_t { System, Light, Dark };

enum class Language : std::uint8_t { English, ZhTw };

enum class EfficiencyAggressiveness : std::uint8_t { Safe, Balanced, Aggressive };

enum class UpdateChannel : std::uint8_t { Stable, PreRelease };

// System comes last here but first in ThemeMode, so a zero-initialised value means On in this
// enumeration and System in that one.
enum class AnimationMode : std::uint8_t { On, Off, System };

// Codes 0 to 3 are the byte units and 4 to 7 the bit units in the same scale order, so matching
// units lie four apart: Megabytes is 2 and Megabits is 6.
enum class NetworkThresholdUnit : std::uint8_t {
  Bytes,
  Kilobytes,
  Megabytes,
  Gigabytes,
  Bits,
  Kilobits,
  Megabits,
  Gigabits,
};

// One row of an enumeration's table.
template <class E>
struct EnumVariant {
  E value;
  // Views a string literal in the tables below, so a name handed out by enum_name stays valid for
  // the whole run of the program.
  std::string_view name;
};

// Specialised once per enumeration with `static constexpr std::array<EnumVariant<E>, N> variants`
// listed in code order.
template <class E>
struct EnumTable;

// The rows are taken as variadic arguments because the preprocessor splits at the commas inside
// braces, and __VA_ARGS__ puts them back together. std::to_array counts the rows, so the array
// length follows the list and the compiler does not compare it with the number of enumerators.
#define QUELLMARK_ENUM_TABLE(E, ...)                                               \
  template <>                                                                      \
  struct EnumTable<E> {                                                            \
    static constexpr auto variants = std::to_array<EnumVariant<E>>({__VA_ARGS__}); \
  }

QUELLMARK_ENUM_TABLE(PriorityClass, {PriorityClass::Default, "default"},
                     {PriorityClass::Realtime, "realtime"}, {PriorityClass::High, "high"},
                     {PriorityClass::AboveNormal, "above_normal"},
                     {PriorityClass::Normal, "normal"},
                     {PriorityClass::BelowNormal, "below_normal"}, {PriorityClass::Idle, "idle"});
QUELLMARK_ENUM_TABLE(ThreadPriorityLevel, {ThreadPriorityLevel::Default, "default"},
                     {ThreadPriorityLevel::TimeCritical, "time_critical"},
                     {ThreadPriorityLevel::Highest, "highest"},
                     {ThreadPriorityLevel::AboveNormal, "above_normal"},
                     {ThreadPriorityLevel::Normal, "normal"},
                     {ThreadPriorityLevel::BelowNormal, "below_normal"},
                     {ThreadPriorityLevel::Lowest, "lowest"}, {ThreadPriorityLevel::Idle, "idle"});
QUELLMARK_ENUM_TABLE(IoPriorityLevel, {IoPriorityLevel::Default, "default"},
                     {IoPriorityLevel::Critical, "critical"}, {IoPriorityLevel::High, "high"},
                     {IoPriorityLevel::Normal, "normal"}, {IoPriorityLevel::Low, "low"},
                     {IoPriorityLevel::VeryLow, "very_low"});
QUELLMARK_ENUM_TABLE(MemoryPriorityLevel, {MemoryPriorityLevel::Default, "default"},
                     {MemoryPriorityLevel::VeryLow, "very_low"}, {MemoryPriorityLevel::Low, "low"},
                     {MemoryPriorityLevel::Medium, "medium"},
                     {MemoryPriorityLevel::BelowNormal, "below_normal"},
                     {MemoryPriorityLevel::Normal, "normal"});
QUELLMARK_ENUM_TABLE(TriState, {TriState::Default, "default"}, {TriState::Enabled, "enabled"},
                     {TriState::Disabled, "disabled"});
QUELLMARK_ENUM_TABLE(BoostMode, {BoostMode::Disabled, "disabled"}, {BoostMode::Enabled, "enabled"},
                     {BoostMode::Aggressive, "aggressive"},
                     {BoostMode::EfficientEnabled, "efficient_enabled"},
                     {BoostMode::EfficientAggressive, "efficient_aggressive"},
                     {BoostMode::AggressiveAtGuaranteed, "aggressive_at_guaranteed"},
                     {BoostMode::EfficientAggressiveAtGuaranteed,
                      "efficient_aggressive_at_guaranteed"});
QUELLMARK_ENUM_TABLE(ProcessorSelection, {ProcessorSelection::LeastUsed, "least_used"},
                     {ProcessorSelection::LeastUsedPerformanceCores,
                      "least_used_performance_cores"},
                     {ProcessorSelection::LeastUsedEfficiencyCores, "least_used_efficiency_cores"},
                     {ProcessorSelection::PerformanceCores, "performance_cores"},
                     {ProcessorSelection::EfficiencyCores, "efficiency_cores"},
                     {ProcessorSelection::AllCoresNoSmt, "all_cores_no_smt"},
                     {ProcessorSelection::PerformanceCoresNoSmt, "performance_cores_no_smt"},
                     {ProcessorSelection::Custom, "custom"});
QUELLMARK_ENUM_TABLE(CpuAllocationMethod, {CpuAllocationMethod::CpuSetsSoft, "cpu_sets_soft"},
                     {CpuAllocationMethod::ProcessorAffinityHard, "processor_affinity_hard"});
QUELLMARK_ENUM_TABLE(CpuLoadComparison, {CpuLoadComparison::AtOrAbove, "at_or_above"},
                     {CpuLoadComparison::AtOrBelow, "at_or_below"},
                     {CpuLoadComparison::Between, "between"}, {CpuLoadComparison::Else, "else"});
QUELLMARK_ENUM_TABLE(AccentSource, {AccentSource::Windows, "windows"},
                     {AccentSource::Custom, "custom"});
QUELLMARK_ENUM_TABLE(ActionLogMode, {ActionLogMode::Off, "off"}, {ActionLogMode::Error, "error"},
                     {ActionLogMode::Warning, "warning"}, {ActionLogMode::Full, "full"});
QUELLMARK_ENUM_TABLE(Weekday, {Weekday::Mon, "mon"}, {Weekday::Tue, "tue"}, {Weekday::Wed, "wed"},
                     {Weekday::Thu, "thu"}, {Weekday::Fri, "fri"}, {Weekday::Sat, "sat"},
                     {Weekday::Sun, "sun"});
QUELLMARK_ENUM_TABLE(ThemeMode, {ThemeMode::System, "system"}, {ThemeMode::Light, "light"},
                     {ThemeMode::Dark, "dark"});
// The name "zh-tw" is written with a hyphen, unlike the underscores in the other tables, and must
// be matched exactly as it stands.
QUELLMARK_ENUM_TABLE(Language, {Language::English, "english"}, {Language::ZhTw, "zh-tw"});
QUELLMARK_ENUM_TABLE(EfficiencyAggressiveness, {EfficiencyAggressiveness::Safe, "safe"},
                     {EfficiencyAggressiveness::Balanced, "balanced"},
                     {EfficiencyAggressiveness::Aggressive, "aggressive"});
QUELLMARK_ENUM_TABLE(UpdateChannel, {UpdateChannel::Stable, "stable"},
                     {UpdateChannel::PreRelease, "pre_release"});
QUELLMARK_ENUM_TABLE(AnimationMode, {AnimationMode::On, "on"}, {AnimationMode::Off, "off"},
                     {AnimationMode::System, "system"});
QUELLMARK_ENUM_TABLE(NetworkThresholdUnit, {NetworkThresholdUnit::Bytes, "bytes"},
                     {NetworkThresholdUnit::Kilobytes, "kilobytes"},
                     {NetworkThresholdUnit::Megabytes, "megabytes"},
                     {NetworkThresholdUnit::Gigabytes, "gigabytes"},
                     {NetworkThresholdUnit::Bits, "bits"},
                     {NetworkThresholdUnit::Kilobits, "kilobits"},
                     {NetworkThresholdUnit::Megabits, "megabits"},
                     {NetworkThresholdUnit::Gigabits, "gigabits"});

#undef QUELLMARK_ENUM_TABLE

// The cast checks nothing; enum_from_code is the checked way back.
template <class E>
constexpr std::uint8_t enum_code(E value) {
  return static_cast<std::uint8_t>(value);
}

// The variant name of a value; only listed codes are ever stored, so every value has a name.
template <class E>
constexpr std::string_view enum_name(E value) {
  for (const EnumVariant<E>& variant : EnumTable<E>::variants) {
    if (variant.value == value) return variant.name;
  }
  // Reached only by a value that has no row, such as a TriState cast from 3.
  return {};
}

// The value of an exact variant name, as a document holds it.
template <class E>
constexpr std::optional<E> enum_from_name(std::string_view name) {
  for (const EnumVariant<E>& variant : EnumTable<E>::variants) {
    // The comparison is exact, with no case folding or trimming: "High" does not match "high" and
    // gives nullopt.
    if (variant.name == name) return variant.value;
  }
  return std::nullopt;
}

// Turns a stored code back into a value by using it as the row number, which is right only while
// row n holds the value with code n. For TriState, code 2 gives Disabled and code 3 gives nullopt.
template <class E>
constexpr std::optional<E> enum_from_code(std::uint8_t code) {
  // This check must come before the lookup, since indexing a std::array past its end is undefined.
  if (code >= EnumTable<E>::variants.size()) return std::nullopt;
  return EnumTable<E>::variants[code].value;
}

// The values the priority pickers offer: the basic set while the high-risk levels are hidden,
// the full set (basic set, then the high-risk levels) otherwise.
inline constexpr std::array<PriorityClass, 7> kPriorityClassOptions = {
    PriorityClass::Default, PriorityClass::Idle,        PriorityClass::BelowNormal,
    PriorityClass::Normal,  PriorityClass::AboveNormal, PriorityClass::High,
    PriorityClass::Realtime};
// The basic set is the first five entries, ending with AboveNormal, so High and Realtime must stay
// at the tail. Reordering the list or inserting a level means checking this count again.
inline constexpr std::size_t kPriorityClassBasicCount = 5;

inline constexpr std::array<IoPriorityLevel, 6> kIoPriorityOptions = {
    IoPriorityLevel::Default, IoPriorityLevel::VeryLow, IoPriorityLevel::Low,
    IoPriorityLevel::Normal,  IoPriorityLevel::High,    IoPriorityLevel::Critical};
// Leaves Default, VeryLow, Low and Normal on offer and hides High and Critical.
inline constexpr std::size_t kIoPriorityBasicCount = 4;

inline constexpr std::array<ThreadPriorityLevel, 8> kThreadPriorityOptions = {
    ThreadPriorityLevel::Default, ThreadPriorityLevel::Idle,
    ThreadPriorityLevel::Lowest,  ThreadPriorityLevel::BelowNormal,
    ThreadPriorityLevel::Normal,  ThreadPriorityLevel::AboveNormal,
    ThreadPriorityLevel::Highest, ThreadPriorityLevel::TimeCritical};
// Hides TimeCritical alone; Highest still belongs to the basic set.
inline constexpr std::size_t kThreadPriorityBasicCount = 7;

// The offered values of a priority picker for the current exposure setting.
inline std::span<const PriorityClass> priority_class_options(bool expose_all) {
  // The span views a constant with static storage, so callers may keep it. The count passed to
  // first() must not exceed the array size, which ties each basic count to its list.
  return std::span(kPriorityClassOptions)
      .first(expose_all ? kPriorityClassOptions.size() : kPriorityClassBasicCount);
}
inline std::span<const IoPriorityLevel> io_priority_options(bool expose_all) {
  return std::span(kIoPriorityOptions)
      .first(expose_all ? kIoPriorityOptions.size() : kIoPriorityBasicCount);
}
inline std::span<const ThreadPriorityLevel> thread_priority_options(bool expose_all) {
  return std::span(kThreadPriorityOptions)
      .first(expose_all ? kThreadPriorityOptions.size() : kThreadPriorityBasicCount);
}

}  // namespace quellmark
