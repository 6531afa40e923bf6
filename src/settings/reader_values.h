#pragma once

// The pieces every settings reader shares: the reading failure, the readers of plain values and
// enumerations, and the texts that describe a value in a failure message.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "settings/enums.h"
#include "settings/toml/value.h"

namespace quellmark {

// Why a settings document could not be read: the message, where in the text it was found (when
// known) and the keys from the root down to the failing value, outermost first.
struct SettingsReadError {
  std::string message;
  std::optional<tomldoc::Span> span;
  std::vector<std::string> key_path;

  friend bool operator==(const SettingsReadError&, const SettingsReadError&) = default;
};

template <class T>
using ReadResult = Result<T, SettingsReadError>;

// Told, for each record a read completes, whether the document held each of its fields. The
// test of the writer's coverage listens; reads without a listener skip it.
using ReadFieldObserver =
    std::function<void(std::string_view record, std::string_view key, bool present)>;

// State carried down one document read.
struct ReadContext {
  // Battery profiles above the record being read.
  int battery_depth = 0;
  ReadFieldObserver observe_field;
};

inline Err<SettingsReadError> read_error(std::string message,
                                         std::optional<tomldoc::Span> span = std::nullopt) {
  return Err<SettingsReadError>{SettingsReadError{std::move(message), span, {}}};
}

// The place of a value; the root of an empty document has none.
std::optional<tomldoc::Span> place_of(const tomldoc::Value& value);

// Gives a failure the place of `value` when it has none yet.
SettingsReadError placed_at(SettingsReadError error, const tomldoc::Value& value);

// The found value as failure messages describe it: "boolean `true`", "integer `5`",
// "floating point `2.0`", "string \"on\"", "map" (tables and date-times), "sequence".
std::string describe_value(const tomldoc::Value& value);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string name_list(std::span<const std::string_view> names);

// "invalid type: <found>, expected <expected>", placed at the value.
Err<SettingsReadError> invalid_type(const tomldoc::Value& value, std::string_view expected);

ReadResult<bool> read_bool(const tomldoc::Value& value, ReadContext& context);
ReadResult<std::uint8_t> read_u8(const tomldoc::Value& value, ReadContext& context);
ReadResult<std::uint32_t> read_u32(const tomldoc::Value& value, ReadContext& context);
ReadResult<std::uint64_t> read_u64(const tomldoc::Value& value, ReadContext& context);
ReadResult<std::string> read_string(const tomldoc::Value& value, ReadContext& context);

// The longest path Windows can name, in UTF-16 units; the longest name of a rule, preset or
// plan, and the longest plan GUID and clock time, in characters. Longer texts are refused where
// they are read: nothing could use them, and laying one out would cost the window its life. A
// GUID or time far from any real one but within its bound still loads, as an unknown plan or a
// rule that never starts.
inline constexpr std::size_t kMaxPathUnits = 32767;
inline constexpr std::size_t kMaxNameCharacters = 1024;
inline constexpr std::size_t kMaxGuidCharacters = 128;
inline constexpr std::size_t kMaxTimeCharacters = 64;
// A string of at most kMaxPathUnits UTF-16 units.
ReadResult<std::string> read_path(const tomldoc::Value& value, ReadContext& context);
// A string of at most kMaxNameCharacters characters.
ReadResult<std::string> read_name(const tomldoc::Value& value, ReadContext& context);
// A string of at most kMaxGuidCharacters characters.
ReadResult<std::string> read_guid(const tomldoc::Value& value, ReadContext& context);
// A string of at most kMaxTimeCharacters characters.
ReadResult<std::string> read_time(const tomldoc::Value& value, ReadContext& context);

// The most elements a list of each kind may hold; longer lists are refused like long texts. The
// saved colours are a palette the user picks from; the day and processor lists name a day or a
// processor a few times at most; no list of rules comes near a hundred thousand. Presets are
// offered in every drop-down and picker that names them: a user keeps a few dozen.
inline constexpr std::size_t kMaxListRecords = 100'000;
inline constexpr std::size_t kMaxPresetRecords = 256;
inline constexpr std::size_t kMaxDayEntries = 64;
inline constexpr std::size_t kMaxProcessorIndexEntries = 256;
// kMaxCustomColors, the palette's own bound, is in the settings model.

// A list's bound and what its elements are called in the refusal.
struct ListBound {
  std::size_t max_elements;
  std::string_view elements;  // "colours"
};

// "invalid length <n>, expected a list of at most <max> <elements>", placed at the list.
Err<SettingsReadError> list_too_long(const tomldoc::Value& value, std::size_t length,
                                     const ListBound& bound);

// An enumeration value as a variant name or a one-entry table; returns the variant index.
ReadResult<std::size_t> read_enum_index(const tomldoc::Value& value,
                                        std::span<const std::string_view> names);

template <class E>
inline constexpr auto kEnumNames = [] {
  std::array<std::string_view, EnumTable<E>::variants.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i)
    names[i] = EnumTable<E>::variants[i].name;
  return names;
}();

template <class E>
ReadResult<E> read_enum(const tomldoc::Value& value, ReadContext&) {
  ReadResult<std::size_t> index = read_enum_index(value, kEnumNames<E>);
  if (!index) return Err<SettingsReadError>{std::move(index).error()};
  return EnumTable<E>::variants[*index].value;
}

// A list value: an array or an array of tables, each element read by `Reader`; anything else
// fails expecting "a sequence", and one longer than `bound` before any element is read. The
// first failing element ends the read.
template <class T, auto Reader>
ReadResult<std::vector<T>> read_list(const tomldoc::Value& value, ReadContext& context,
                                     const ListBound& bound) {
  const tomldoc::Array* array = value.as_array();
  if (array == nullptr) return invalid_type(value, "a sequence");
  if (array->size() > bound.max_elements) return list_too_long(value, array->size(), bound);
  std::vector<T> list;
  list.reserve(array->size());
  for (const tomldoc::Value& element : *array) {
    ReadResult<T> item = Reader(element, context);
    if (!item) return Err<SettingsReadError>{placed_at(std::move(item).error(), element)};
    list.push_back(std::move(*item));
  }
  return list;
}

}  // namespace quellmark
