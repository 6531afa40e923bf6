/*
 * Implements the value tree: what kind a node has, how dates and times turn back into text, and
 * how arrays and tables hold their children. A table's vector of entries is the source of truth
 * and fixes the document order; the search tree beside it only maps a key to a position in that
 * vector. Lookups by key all go through one search that picks the tree or a linear scan, and
 * insertion uses the same search to refuse duplicates. Code that changes the entries must
 * therefore keep the tree in step.
 */
#include "settings/toml/value.h"

#include <cstdio>
#include <cstdlib>

namespace quellmark::tomldoc {

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::string:
      return "string";
    case Kind::integer:
      return "integer";
    case Kind::floating:
      return "float";
    case Kind::boolean:
      return "boolean";
    case Kind::offset_date_time:
    case Kind::local_date_time:
    case Kind::local_date:
    case Kind::local_time:
      return "datetime";
    case Kind::array:
      return "array";
    case Kind::table:
      return "table";
  }
  // Reached only by a number outside the enumerators, such as one made by a cast.
  return "value";
}

// An offset counts only when both date and time are present. With neither of them the result is
// `local_time`.
Kind DateTime::kind() const {
  if (date && time) return offset_minutes ? Kind::offset_date_time : Kind::local_date_time;
  return date ? Kind::local_date : Kind::local_time;
}

std::string to_string(const DateTime& value) {
  char buffer[64];
  std::string text;
  if (value.date) {
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", unsigned{value.date->year},
                  unsigned{value.date->month}, unsigned{value.date->day});
    text += buffer;
  }
  if (value.time) {
    if (value.date) text += 'T';
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", unsigned{value.time->hour},
                  unsigned{value.time->minute}, unsigned{value.time->second});
    text += buffer;
    if (value.time->nanosecond != 0) {
      // Nine padded digits keep the place value: 500000000 gives ".500000000", trimmed to ".5",
      // and 50000000 gives ".05". The leading point stops the trimming loop before the string can
      // run empty.
      std::snprintf(buffer, sizeof buffer, ".%09lu",
                    static_cast<unsigned long>(value.time->nanosecond % 1000000000u));
      std::string fraction = buffer;
      while (fraction.back() == '0')
        fraction.pop_back();
      text += fraction;
    }
  }
  if (value.offset_minutes) {
    const int minutes = *value.offset_minutes;
    if (minutes == 0) {
      text += 'Z';
    } else {
      // The sign is written apart from the digits because dividing a negative number would lose it
      // for offsets under an hour: -30 gives "-00:30", and -420 gives "-07:00".
      const int magnitude = std::abs(minutes);
      std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", minutes < 0 ? '-' : '+', magnitude / 60,
                    magnitude % 60);
      text += buffer;
    }
  }
  return text;
}

// Out of line: the element type is incomplete where the class is declared.
Array::Array() = default;
Array::Array(bool of_tables) : of_tables_(of_tables) {}
Array::Array(const Array& other) = default;
Array& Array::operator=(const Array& other) = default;
Array::Array(Array&& other) noexcept = default;
Array& Array::operator=(Array&& other) noexcept = default;
Array::~Array() = default;

std::size_t Array::size() const { return elements_.size(); }
bool Array::empty() const { return elements_.empty(); }
// No bounds check: `index` must be below `size()`.
const Value& Array::operator[](std::size_t index) const { return elements_[index]; }
Value& Array::operator[](std::size_t index) { return elements_[index]; }
std::vector<Value>::const_iterator Array::begin() const { return elements_.begin(); }
std::vector<Value>::const_iterator Array::end() const { return elements_.end(); }
std::vector<Value>::iterator Array::begin() { return elements_.begin(); }
std::vector<Value>::iterator Array::end() { return elements_.end(); }
void Array::push_back(Value value) { elements_.push_back(std::move(value)); }

// `of_tables_` is left out, so a written array of inline tables can equal an array of [[header]]
// tables.
bool operator==(const Array& a, const Array& b) { return a.elements_ == b.elements_; }

Table::Table(TableOrigin origin) : origin_(origin) {}
// The index stores positions, not pointers, so it stays right when moved together with the
// entries.
Table::Table(Table&& other) noexcept = default;
Table& Table::operator=(Table&& other) noexcept = default;

// The index is held by a `unique_ptr` and cannot be copied, so the copy builds its own.
Table::Table(const Table& other) : entries_(other.entries_), origin_(other.origin_) {
  rebuild_index();
}

Table& Table::operator=(const Table& other) {
  if (this != &other) {
    entries_ = other.entries_;
    origin_ = other.origin_;
    rebuild_index();
  }
  return *this;
}

Table::~Table() = default;

std::size_t Table::size() const { return entries_.size(); }
bool Table::empty() const { return entries_.empty(); }
std::vector<Entry>::const_iterator Table::begin() const { return entries_.begin(); }
std::vector<Entry>::const_iterator Table::end() const { return entries_.end(); }
std::vector<Entry>::iterator Table::begin() { return entries_.begin(); }
std::vector<Entry>::iterator Table::end() { return entries_.end(); }
const Entry& Table::entry(std::size_t index) const { return entries_[index]; }
Entry& Table::entry(std::size_t index) { return entries_[index]; }

std::optional<std::size_t> Table::index_of(std::string_view key) const {
  if (index_) {
    // `std::less<>` lets the map compare a `string_view` directly, without building a string for
    // each lookup.
    const auto found = index_->find(key);
    if (found == index_->end()) return std::nullopt;
    return found->second;
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].key() == key) return i;
  }
  return std::nullopt;
}

void Table::rebuild_index() {
  // Dropping the old tree first matters in copy assignment: a small table assigned over a large
  // one must not keep stale positions.
  index_.reset();
  if (entries_.size() <= kIndexThreshold) return;
  index_ = std::make_unique<std::map<std::string, std::size_t, std::less<>>>();
  for (std::size_t i = 0; i < entries_.size(); ++i)
    index_->emplace(entries_[i].key(), i);
}

// The pointer leads into the entry vector, so a later `insert` that makes the vector grow
// invalidates it.
const Entry* Table::find_entry(std::string_view key) const {
  const auto index = index_of(key);
  return index ? &entries_[*index] : nullptr;
}

Entry* Table::find_entry(std::string_view key) {
  const auto index = index_of(key);
  return index ? &entries_[*index] : nullptr;
}

const Value* Table::find(std::string_view key) const {
  const Entry* found = find_entry(key);
  return found ? &found->value() : nullptr;
}

Value* Table::find(std::string_view key) {
  Entry* found = find_entry(key);
  return found ? &found->value() : nullptr;
}

Entry* Table::insert(std::string key, Value value, Span key_span) {
  if (index_of(key)) return nullptr;
  entries_.emplace_back(std::move(key), key_span, std::move(value));
  if (index_) {
    // The key was moved into the entry, so it is read back from there. The ninth entry is the
    // first to exceed the threshold and indexes all nine; later ones add just themselves.
    index_->emplace(entries_.back().key(), entries_.size() - 1);
  } else if (entries_.size() > kIndexThreshold) {
    rebuild_index();
  }
  return &entries_.back();
}

// Order matters: the same keys and values in another order compare unequal.
bool operator==(const Table& a, const Table& b) { return a.entries_ == b.entries_; }

Kind Value::kind() const {
  // The case numbers follow the order of the alternatives in `Value::Data`, so a change to that
  // order must be made here too.
  switch (data_.index()) {
    case 0:
      return Kind::string;
    case 1:
      return Kind::integer;
    case 2:
      return Kind::floating;
    case 3:
      return Kind::boolean;
    case 4:
      return std::get<DateTime>(data_).kind();
    case 5:
      return Kind::array;
    default:
      return Kind::table;
  }
}

}  // namespace quellmark::tomldoc
