#include "settings/reader_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/message_text.h"

namespace quellmark {

namespace {

std::string describe_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Plain decimal notation, shortest text that reads back the same value.
  char buffer[512];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text = ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

template <class T>
ReadResult<T> read_unsigned(const tomldoc::Value& value, std::string_view expected) {
  const std::int64_t* integer = value.as_integer();
  if (integer == nullptr) return invalid_type(value, expected);
  if (*integer < 0 || static_cast<std::uint64_t>(*integer) > std::uint64_t{T(~T{0})}) {
    return read_error("invalid value: integer `" + std::to_string(*integer) + "`, expected " +
                          std::string(expected),
                      place_of(value));
  }
  return static_cast<T>(*integer);
}

std::optional<std::size_t> find_name(std::span<const std::string_view> names,
                                     std::string_view text) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return i;
  }
  return std::nullopt;
}

Err<SettingsReadError> unknown_variant(std::string_view text,
                                       std::span<const std::string_view> names,
                                       std::optional<tomldoc::Span> span) {
  return read_error(
      "unknown variant `" + shorten_for_message(text) + "`, expected " + name_list(names),
                    span);
}

// The one-entry-table form: the key names the variant, the value must be empty.
ReadResult<std::size_t> read_enum_from_table(const tomldoc::Table& table,
                                             std::span<const std::string_view> names) {
  if (table.empty()) return read_error("wanted exactly 1 element, found 0 elements");
  if (table.size() > 1) return read_error("wanted exactly 1 element, more than 1 element");
  const tomldoc::Entry& entry = table.entry(0);
  const std::optional<std::size_t> index = find_name(names, entry.key());
  if (!index) return unknown_variant(entry.key(), names, entry.key_span());
  const tomldoc::Value& inner = entry.value();
  if (const tomldoc::Table* t = inner.as_table()) {
    if (!t->empty()) return read_error("expected empty table", place_of(inner));
  } else if (const tomldoc::Array* a = inner.as_array()) {
    if (!a->empty()) {
      return read_error(a->is_array_of_tables() ? "expected empty array" : "expected empty table",
                        place_of(inner));
    }
  } else {
    return read_error("expected table, found " + std::string(inner.kind_name()), place_of(inner));
  }
  return *index;
}

}  // namespace

std::optional<tomldoc::Span> place_of(const tomldoc::Value& value) {
  const tomldoc::Span& span = value.span();
  if (span.begin == 0 && span.end == 0) return std::nullopt;
  return span;
}

SettingsReadError placed_at(SettingsReadError error, const tomldoc::Value& value) {
  if (!error.span) error.span = place_of(value);
  return error;
}

std::string describe_value(const tomldoc::Value& value) {
  if (const std::string* text = value.as_string()) {
    std::string out = "string \"";
    append_escaped(out, shorten_for_message(*text));
    out += '"';
    return out;
  }
  if (const std::int64_t* integer = value.as_integer()) {
    return "integer `" + std::to_string(*integer) + "`";
  }
  if (const double* number = value.as_float())
    return "floating point `" + describe_float(*number) + "`";
  if (const bool* flag = value.as_boolean()) {
    return std::string("boolean `") + (*flag ? "true" : "false") + "`";
  }
  if (value.is_array()) return "sequence";
  return "map";
}

std::string name_list(std::span<const std::string_view> names) {
  std::string out;
  if (names.size() == 1) return "`" + std::string(names[0]) + "`";
  if (names.size() == 2) {
    return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  }
  out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

Err<SettingsReadError> invalid_type(const tomldoc::Value& value, std::string_view expected) {
  return read_error(
      "invalid type: " + describe_value(value) + ", expected " + std::string(expected),
      place_of(value));
}

ReadResult<bool> read_bool(const tomldoc::Value& value, ReadContext&) {
  if (const bool* flag = value.as_boolean()) return *flag;
  return invalid_type(value, "a boolean");
}

ReadResult<std::uint8_t> read_u8(const tomldoc::Value& value, ReadContext&) {
  return read_unsigned<std::uint8_t>(value, "u8");
}

ReadResult<std::uint32_t> read_u32(const tomldoc::Value& value, ReadContext&) {
  return read_unsigned<std::uint32_t>(value, "u32");
}

ReadResult<std::uint64_t> read_u64(const tomldoc::Value& value, ReadContext&) {
  return read_unsigned<std::uint64_t>(value, "u64");
}

ReadResult<std::string> read_string(const tomldoc::Value& value, ReadContext&) {
  if (const std::string* text = value.as_string()) return *text;
  return invalid_type(value, "a string");
}

namespace {

// Characters, and the UTF-16 units they take, of valid UTF-8 text.
struct TextLength {
  std::size_t characters = 0;
  std::size_t utf16_units = 0;
};

TextLength text_length(std::string_view text) {
  TextLength length;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;
    ++length.characters;
    length.utf16_units += byte >= 0xF0 ? 2 : 1;
  }
  return length;
}

Err<SettingsReadError> invalid_length(const tomldoc::Value& value, std::size_t length,
                                      const std::string& expected) {
  return read_error("invalid length " + std::to_string(length) + ", expected " + expected,
                    place_of(value));
}

ReadResult<std::string> read_bounded(const tomldoc::Value& value, ReadContext& context,
                                     std::size_t TextLength::*measure, std::size_t limit,
                                     std::string_view what) {
  auto text = read_string(value, context);
  if (!text) return text;
  const std::size_t length = text_length(*text).*measure;
  if (length <= limit) return text;
  return invalid_length(value, length,
                        "a " + std::string(what) + " of at most " + std::to_string(limit));
}

}  // namespace

ReadResult<std::string> read_path(const tomldoc::Value& value, ReadContext& context) {
  return read_bounded(value, context, &TextLength::utf16_units, kMaxPathUnits,
                      "path (UTF-16 units)");
}

ReadResult<std::string> read_name(const tomldoc::Value& value, ReadContext& context) {
  return read_bounded(value, context, &TextLength::characters, kMaxNameCharacters,
                      "name (characters)");
}

ReadResult<std::string> read_guid(const tomldoc::Value& value, ReadContext& context) {
  return read_bounded(value, context, &TextLength::characters, kMaxGuidCharacters,
                      "GUID (characters)");
}

ReadResult<std::string> read_time(const tomldoc::Value& value, ReadContext& context) {
  return read_bounded(value, context, &TextLength::characters, kMaxTimeCharacters,
                      "time (characters)");
}

Err<SettingsReadError> list_too_long(const tomldoc::Value& value, std::size_t length,
                                     const ListBound& bound) {
  return invalid_length(value, length,
                        "a list of at most " + std::to_string(bound.max_elements) + " " +
                            std::string(bound.elements));
}

ReadResult<std::size_t> read_enum_index(const tomldoc::Value& value,
                                        std::span<const std::string_view> names) {
  ReadResult<std::size_t> result = [&]() -> ReadResult<std::size_t> {
    if (const std::string* text = value.as_string()) {
      const std::optional<std::size_t> index = find_name(names, *text);
      if (!index) return unknown_variant(*text, names, std::nullopt);
      return *index;
    }
    if (const tomldoc::Table* table = value.as_table()) return read_enum_from_table(*table, names);
    return read_error("wanted string or table");
  }();
  if (!result) return Err<SettingsReadError>{placed_at(std::move(result).error(), value)};
  return result;
}

}  // namespace quellmark
