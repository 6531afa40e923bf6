#pragma once

// The tree the TOML document reader produces. Tables keep their entries in document order and
// every key and value knows where it stands in the text, so the settings readers can report
// failures by place and apply rules that depend on order.
//
// The namespace is `tomldoc` rather than `toml` so that it never shadows toml++ (`::toml`), which
// tests use as an independent check.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quellmark::tomldoc {

// A place in the document text. `begin` and `end` are byte offsets (end one past the last byte);
// `line` and `column` locate `begin`, both counted from 1, the column in characters.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  friend bool operator==(const Span&, const Span&) = default;
};

enum class Kind : std::uint8_t {
  string,
  integer,
  floating,
  boolean,
  offset_date_time,
  local_date_time,
  local_date,
  local_time,
  array,
  table,
};

// The TOML name of a kind ("string", "integer", "float", "boolean", "datetime", "array",
// "table"); the four date and time kinds all read "datetime".
std::string_view kind_name(Kind kind);

struct Date {
  std::uint16_t year = 0;  // 0 to 9999
  std::uint8_t month = 0;  // 1 to 12
  std::uint8_t day = 0;    // 1 to the month's length

  friend bool operator==(const Date&, const Date&) = default;
};

struct Time {
  std::uint8_t hour = 0;         // 0 to 23
  std::uint8_t minute = 0;       // 0 to 59
  std::uint8_t second = 0;       // 0 to 60 (a leap second)
  std::uint32_t nanosecond = 0;  // digits past the ninth are dropped

  friend bool operator==(const Time&, const Time&) = default;
};

// One of the four TOML date and time kinds, told apart by which parts are present: an offset
// date-time has all three, a local date-time date and time, a local date or a local time one.
struct DateTime {
  std::optional<Date> date;
  std::optional<Time> time;
  std::optional<std::int16_t> offset_minutes;  // "Z" is 0

  Kind kind() const;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// RFC 3339 text: "1979-05-27T07:32:00.5-07:00", "1979-05-27", "07:32:00"; the fraction is
// written only when not zero, without trailing zeros; a zero offset is written "Z".
std::string to_string(const DateTime& value);

// How a table came to be. TOML forbids redefining some of them, and the settings readers tell
// arrays of tables and inline tables apart from other tables.
enum class TableOrigin : std::uint8_t {
  document,       // the root
  header,         // defined by a [header]
  implicit,       // created as the parent in a header path ("a" in [a.b]); one header may still
                  // define it, and dotted keys that add to it make it `dotted`
  dotted,         // created by a dotted key (a.b = 1)
  inline_table,   // { ... }, closed once written
  array_element,  // one [[header]] table
};

class Value;
class Entry;

// An array: either a written array ([1, 2]) or an array of tables ([[header]] tables).
class Array {
 public:
  Array();
  explicit Array(bool of_tables);
  Array(const Array& other);
  Array& operator=(const Array& other);
  Array(Array&& other) noexcept;
  Array& operator=(Array&& other) noexcept;
  ~Array();

  bool is_array_of_tables() const { return of_tables_; }
  std::size_t size() const;
  bool empty() const;

  const Value& operator[](std::size_t index) const;
  Value& operator[](std::size_t index);

  std::vector<Value>::const_iterator begin() const;
  std::vector<Value>::const_iterator end() const;
  std::vector<Value>::iterator begin();
  std::vector<Value>::iterator end();

  const std::vector<Value>& elements() const { return elements_; }
  std::vector<Value>& elements() { return elements_; }

  void push_back(Value value);

  friend bool operator==(const Array&, const Array&);

 private:
  std::vector<Value> elements_;
  bool of_tables_ = false;
};

// A table: its entries in document order, with lookup by key.
class Table {
 public:
  explicit Table(TableOrigin origin = TableOrigin::header);
  Table(const Table& other);
  Table& operator=(const Table& other);
  Table(Table&& other) noexcept;
  Table& operator=(Table&& other) noexcept;
  ~Table();

  TableOrigin origin() const { return origin_; }
  void set_origin(TableOrigin origin) { origin_ = origin; }
  bool is_inline() const { return origin_ == TableOrigin::inline_table; }

  std::size_t size() const;
  bool empty() const;

  // Entries in document order. A sub-table created by a later header stands where its key first
  // appeared.
  std::vector<Entry>::const_iterator begin() const;
  std::vector<Entry>::const_iterator end() const;
  std::vector<Entry>::iterator begin();
  std::vector<Entry>::iterator end();
  const Entry& entry(std::size_t index) const;
  Entry& entry(std::size_t index);

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  const Entry* find_entry(std::string_view key) const;
  Entry* find_entry(std::string_view key);
  bool contains(std::string_view key) const { return find_entry(key) != nullptr; }

  // Appends an entry; returns nullptr, changing nothing, when the key is already present.
  Entry* insert(std::string key, Value value, Span key_span = {});

  friend bool operator==(const Table&, const Table&);

 private:
  // Linear search below this size; a search tree above it keeps large tables from going
  // quadratic (an ordered tree rather than a hash, so crafted keys cannot degrade it).
  static constexpr std::size_t kIndexThreshold = 8;

  std::optional<std::size_t> index_of(std::string_view key) const;
  void rebuild_index();

  std::vector<Entry> entries_;
  std::unique_ptr<std::map<std::string, std::size_t, std::less<>>> index_;
  TableOrigin origin_;
};

class Value {
 public:
  using Data = std::variant<std::string, std::int64_t, double, bool, DateTime, Array, Table>;

  Value() : data_(Table(TableOrigin::document)) {}
  Value(Data data, Span span) : data_(std::move(data)), span_(span) {}

  Kind kind() const;
  std::string_view kind_name() const { return tomldoc::kind_name(kind()); }
  const Span& span() const { return span_; }
  void set_span(Span span) { span_ = span; }

  bool is_string() const { return std::holds_alternative<std::string>(data_); }
  bool is_integer() const { return std::holds_alternative<std::int64_t>(data_); }
  bool is_float() const { return std::holds_alternative<double>(data_); }
  bool is_boolean() const { return std::holds_alternative<bool>(data_); }
  bool is_date_time() const { return std::holds_alternative<DateTime>(data_); }
  bool is_array() const { return std::holds_alternative<Array>(data_); }
  bool is_table() const { return std::holds_alternative<Table>(data_); }

  // The value when it is of that kind, else nullptr.
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  const std::int64_t* as_integer() const { return std::get_if<std::int64_t>(&data_); }
  const double* as_float() const { return std::get_if<double>(&data_); }
  const bool* as_boolean() const { return std::get_if<bool>(&data_); }
  const DateTime* as_date_time() const { return std::get_if<DateTime>(&data_); }
  const Array* as_array() const { return std::get_if<Array>(&data_); }
  const Table* as_table() const { return std::get_if<Table>(&data_); }
  std::string* as_string() { return std::get_if<std::string>(&data_); }
  Array* as_array() { return std::get_if<Array>(&data_); }
  Table* as_table() { return std::get_if<Table>(&data_); }

  const Data& data() const { return data_; }
  Data& data() { return data_; }

  // Equal kinds and values; places and table origins are not compared. Floats compare as
  // numbers (NaN is unequal to itself).
  friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

 private:
  Data data_;
  Span span_;
};

class Entry {
 public:
  Entry(std::string key, Span key_span, Value value)
      : key_(std::move(key)), key_span_(key_span), value_(std::move(value)) {}

  // The key as decoded (quotes and escapes removed).
  const std::string& key() const { return key_; }
  const Span& key_span() const { return key_span_; }
  const Value& value() const { return value_; }
  Value& value() { return value_; }

  friend bool operator==(const Entry& a, const Entry& b) {
    return a.key_ == b.key_ && a.value_ == b.value_;
  }

 private:
  std::string key_;  // fixed once in a table: the table's index refers to it by text
  Span key_span_;
  Value value_;
};

}  // namespace quellmark::tomldoc
