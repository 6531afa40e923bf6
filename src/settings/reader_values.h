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

// The longest path Windows can name, in UTF-16 units; and the longest name of a rule, preset or
// plan, in characters. Longer texts are refused where they are read: nothing could use them, and
// laying one out would cost the window its life.
inline constexpr std::size_t kMaxPathUnits = 32767;
inline constexpr std::size_t kMaxNameCharacters = 1024;
// A string of at most kMaxPathUnits UTF-16 units.
ReadResult<std::string> read_path(const tomldoc::Value& value, ReadContext& context);
// A string of at most kMaxNameCharacters characters.
ReadResult<std::string> read_name(const tomldoc::Value& value, ReadContext& context);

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
// fails expecting "a sequence". The first failing element ends the read.
template <class T, auto Reader>
ReadResult<std::vector<T>> read_list(const tomldoc::Value& value, ReadContext& context) {
  const tomldoc::Array* array = value.as_array();
  if (array == nullptr) return invalid_type(value, "a sequence");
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
