#pragma once

// Reading a settings record from one field table: the same description drives the table form
// (named keys in any order), the array form (values in field order) and the date-time stand-in,
// so the two forms can never disagree on a key, a kind or a default.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/message_text.h"
#include "settings/reader_values.h"
#include "settings/toml/value.h"

namespace quellmark {

enum class Presence : std::uint8_t {
  defaulted,          // absent takes the record's reading default
  required,           // absent fails in both forms
  required_in_array,  // may be left out of a table, not out of the array form
};

template <class R>
struct FieldSpec {
  std::string_view key;
  ReadResult<void> (*read)(const tomldoc::Value& value, R& record, ReadContext& context);
  Presence presence = Presence::defaulted;
};

template <class R>
struct RecordSpec {
  std::string_view name;  // "struct R"
  bool closed = false;    // refuses keys outside its list
  std::span<const FieldSpec<R>> fields;
  R (*defaults)();  // every field at its reading default
};

// The key under which the document reader offers a date-time where a record is expected.
inline constexpr std::string_view kDateTimeMarkerKey = "$__toml_private_datetime";

template <class T, class U>
ReadResult<void> store(T& target, ReadResult<U> read) {
  if (!read) return Err<SettingsReadError>{std::move(read).error()};
  target = std::move(*read);
  return {};
}

namespace record_detail {

template <class R>
std::optional<std::size_t> field_index(const RecordSpec<R>& shape, std::string_view key) {
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    if (shape.fields[i].key == key) return i;
  }
  return std::nullopt;
}

template <class R>
Err<SettingsReadError> unknown_field(const RecordSpec<R>& shape, std::string_view key,
                                     std::optional<tomldoc::Span> span) {
  std::vector<std::string_view> names;
  names.reserve(shape.fields.size());
  for (const FieldSpec<R>& field : shape.fields)
    names.push_back(field.key);
  return read_error(
      "unknown field `" + shorten_for_message(key) + "`, expected " + name_list(names), span);
}

template <class R>
void report_fields(const RecordSpec<R>& shape, const std::vector<bool>& seen,
                   ReadContext& context) {
  if (!context.observe_field) return;
  for (std::size_t i = 0; i < shape.fields.size(); ++i)
    context.observe_field(shape.name, shape.fields[i].key, seen[i]);
}

template <class R>
ReadResult<R> complete(const RecordSpec<R>& shape, R record, const std::vector<bool>& seen) {
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    if (!seen[i] && shape.fields[i].presence == Presence::required) {
      return read_error("missing field `" + std::string(shape.fields[i].key) + "`");
    }
  }
  return record;
}

}  // namespace record_detail

// The table form: entries in document order; the first failure ends the read.
template <class R>
ReadResult<R> read_record_table(const RecordSpec<R>& shape, const tomldoc::Table& table,
                                ReadContext& context) {
  R record = shape.defaults();
  std::vector<bool> seen(shape.fields.size(), false);
  for (const tomldoc::Entry& entry : table) {
    const std::optional<std::size_t> index = record_detail::field_index(shape, entry.key());
    if (!index) {
      if (shape.closed) return record_detail::unknown_field(shape, entry.key(), entry.key_span());
      continue;
    }
    if (seen[*index]) return read_error("duplicate field `" + entry.key() + "`");
    seen[*index] = true;
    ReadResult<void> read = shape.fields[*index].read(entry.value(), record, context);
    if (!read) {
      SettingsReadError error = std::move(read).error();
      if (!error.span) {
        error.span = place_of(entry.value());
        if (!error.span) error.span = entry.key_span();
      }
      error.key_path.insert(error.key_path.begin(), entry.key());
      return Err<SettingsReadError>{std::move(error)};
    }
  }
  record_detail::report_fields(shape, seen, context);
  return record_detail::complete(shape, std::move(record), seen);
}

// A date-time stands for a table whose one key no record names.
template <class R>
ReadResult<R> read_record_from_datetime(const RecordSpec<R>& shape, ReadContext& context) {
  if (shape.closed) return record_detail::unknown_field(shape, kDateTimeMarkerKey, std::nullopt);
  const std::vector<bool> seen(shape.fields.size(), false);
  record_detail::report_fields(shape, seen, context);
  return record_detail::complete(shape, shape.defaults(), seen);
}

// The array form: element i fills field i; surplus elements are never looked at.
template <class R>
ReadResult<R> read_record_array(const RecordSpec<R>& shape, const tomldoc::Array& array,
                                ReadContext& context) {
  R record = shape.defaults();
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    const FieldSpec<R>& field = shape.fields[i];
    if (i < array.size()) {
      ReadResult<void> read = field.read(array[i], record, context);
      if (!read) return Err<SettingsReadError>{std::move(read).error()};
    } else if (field.presence != Presence::defaulted) {
      return read_error("invalid length " + std::to_string(i) + ", expected " +
                        std::string(shape.name) + " with " + std::to_string(shape.fields.size()) +
                        " elements");
    }
  }
  if (context.observe_field) {
    std::vector<bool> seen(shape.fields.size(), false);
    for (std::size_t i = 0; i < shape.fields.size() && i < array.size(); ++i) seen[i] = true;
    record_detail::report_fields(shape, seen, context);
  }
  return record;
}

// A record by the kind of its value; a failure without a place takes the value's.
template <class R>
ReadResult<R> deserialize_record(const RecordSpec<R>& shape, const tomldoc::Value& value,
                                 ReadContext& context) {
  ReadResult<R> result = [&]() -> ReadResult<R> {
    if (const tomldoc::Table* table = value.as_table()) {
      return read_record_table(shape, *table, context);
    }
    if (const tomldoc::Array* array = value.as_array()) {
      return read_record_array(shape, *array, context);
    }
    if (value.is_date_time()) return read_record_from_datetime(shape, context);
    return invalid_type(value, shape.name);
  }();
  if (!result) return Err<SettingsReadError>{placed_at(std::move(result).error(), value)};
  return result;
}

}  // namespace quellmark
