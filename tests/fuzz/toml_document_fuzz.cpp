// Fuzz entry for the TOML document reader: any bytes must either parse or fail with a place
// inside the text, and every place the reader hands out must agree with locate().

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/toml/reader.h"

namespace {

using namespace quellmark::tomldoc;

// Checking every place with locate() is linear per place; a bounded number keeps runs fast.
constexpr int kMaxCheckedPlaces = 2000;

void check_span(std::string_view text, const Span& span, int& budget) {
  if (span.begin > span.end || span.end > text.size()) __builtin_trap();
  if (budget-- <= 0) return;
  const LineColumn at = locate(text, span.begin);
  if (at.line != span.line || at.column != span.column) __builtin_trap();
}

void walk(std::string_view text, const Value& value, int depth, int& budget) {
  if (depth > kMaxNestingDepth + 2) __builtin_trap();
  check_span(text, value.span(), budget);
  if (const Table* table = value.as_table()) {
    std::size_t count = 0;
    for (const Entry& entry : *table) {
      check_span(text, entry.key_span(), budget);
      if (table->find(entry.key()) != &entry.value()) __builtin_trap();
      walk(text, entry.value(), depth + 1, budget);
      ++count;
    }
    if (count != table->size()) __builtin_trap();
  } else if (const Array* array = value.as_array()) {
    for (const Value& element : *array)
      walk(text, element, depth + 1, budget);
  } else if (const DateTime* date_time = value.as_date_time()) {
    if (to_string(*date_time).empty()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = parse_document(text);
  int budget = kMaxCheckedPlaces;
  if (parsed) {
    walk(text, *parsed, 0, budget);
    // Settings readers render their own failures at a value's place.
    const std::string report = render_error_report(text, parsed->span(), "probe", {"a", "b c"});
    if (report.rfind("TOML parse error at line 1, column 1\n", 0) != 0) __builtin_trap();
  } else {
    const ParseError& error = parsed.error();
    check_span(text, error.span, budget);
    if (error.message.empty()) __builtin_trap();
    if (error.report.rfind("TOML parse error at line ", 0) != 0) __builtin_trap();
  }
  return 0;
}
