// The public TOML test suite's 1.0.0 cases: every valid document must parse to exactly the
// expected typed values, every invalid one must be refused. Failing cases are named one by one.
// The suite lives beside the checkout, not in it: a clone without it skips these tests and says
// what is missing; a suite that is there but lists no case fails.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/toml/reader.h"
#include "test_paths.h"

namespace quellmark::tomldoc {
namespace {

// The macro has to expand to a string literal, because it is joined to "/toml-test" by literal
// concatenation. kSuiteDir is built from this string during initialisation, so the two definitions
// must stay in this order.
const std::string kSuiteRoot = QUELLMARK_SHARED_DIR "/toml-test";
const std::string kSuiteDir = kSuiteRoot + "/tests/";

// The skip's text when no suite sits beside the checkout, none when it does. A folder that
// cannot be looked at counts as there, so the tests fail rather than skip.
std::optional<std::string> absent_suite() {
  std::error_code error;
  // exists() clears the error for a path that simply is not there, so an error still set here
  // means the lookup itself failed.
  if (std::filesystem::exists(kSuiteRoot, error) || error) return std::nullopt;
  return "TOML conformance suite not found: no " +
         std::filesystem::path(kSuiteRoot).lexically_normal().generic_string() +
         " beside the checkout";
}

// Binary mode keeps carriage returns and all other bytes as stored, so byte offsets reported by
// the parser match the file. An empty file gives an empty string; nullopt means the file could not
// be opened.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The suite's own list of the cases that apply to TOML 1.0.0, as names without extension.
std::vector<std::string> listed_cases(const std::string& folder) {
  std::vector<std::string> cases;
  const auto list = read_file(kSuiteDir + "files-toml-1.0.0");
  // An unreadable list looks the same to the caller as a list without matches. Both tests assert
  // that the result is not empty, so neither can pass by looping over nothing.
  if (!list) return cases;
  std::istringstream lines(*list);
  std::string line;
  while (std::getline(lines, line)) {
    // The list was read in binary, so a CR LF file leaves the CR on each line, and the suffix
    // check below would then reject every name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string suffix = ".toml";
    // Searching backwards from position 0 matches only a prefix, so "valid/" does not pick up
    // "invalid/x.toml", where it stands at position 2. The length check must come before the
    // subtraction, which would wrap around for a line shorter than the suffix.
    if (line.rfind(folder + "/", 0) != 0 || line.size() < suffix.size() ||
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    cases.push_back(line.substr(0, line.size() - suffix.size()));
  }
  return cases;
}

// A scalar is written as an object with exactly the strings "type" and "value". A real table that
// has keys of those names holds objects or arrays under them, not strings, so it is not mistaken
// for a scalar. The contains() calls must come first, as indexing a const object with an absent
// key is undefined.
bool is_leaf(const nlohmann::json& node) {
  return node.is_object() && node.size() == 2 && node.contains("type") && node.contains("value") &&
         node["type"].is_string() && node["value"].is_string();
}

// The suite writes fractions with trailing zeros ("56.600Z"); the reader's text has none.
std::string normalise_date_time(std::string text) {
  for (char& c : text) {
    if (c == 't' || c == 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // In "07:32:56.600Z", end stops at the Z and last moves back over two zeros, which leaves
  // "07:32:56.6Z".
  const std::size_t dot = text.find('.');
  if (dot != std::string::npos) {
    std::size_t end = dot + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
      ++end;
    std::size_t last = end;
    while (last > dot + 1 && text[last - 1] == '0')
      --last;
    // A fraction made up of zeros alone loses its point too: "56.000Z" becomes "56Z".
    if (last == dot + 1) last = dot;
    text.erase(last, end - last);
  }
  // Both signs of a zero offset become Z. Local dates and times never match, because they have no
  // sign followed by hours, a colon and minutes at their end.
  for (const char* zero : {"+00:00", "-00:00"}) {
    if (text.size() >= 6 && text.compare(text.size() - 6, 6, zero) == 0) {
      text.replace(text.size() - 6, 6, "Z");
    }
  }
  return text;
}

// Returns an empty string when kind and content both match, otherwise a description of the first
// difference. Each branch checks the kind before it dereferences the matching accessor.
std::string compare_leaf(const Value& value, const std::string& type, const std::string& text) {
  if (type == "string") {
    if (!value.is_string()) return "expected a string, found " + std::string(value.kind_name());
    if (*value.as_string() != text) return "string differs: got \"" + *value.as_string() + "\"";
    return {};
  }
  if (type == "integer") {
    if (!value.is_integer()) return "expected an integer, found " + std::string(value.kind_name());
    std::int64_t expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    if (*value.as_integer() != expected)
      return "integer differs: got " + std::to_string(*value.as_integer());
    return {};
  }
  if (type == "float") {
    if (!value.is_float()) return "expected a float, found " + std::string(value.kind_name());
    const double actual = *value.as_float();
    if (text == "nan" || text == "+nan" || text == "-nan") {
      // NaN compares unequal even to itself, so it needs its own test. Its sign is not compared.
      return std::isnan(actual) ? "" : "expected nan";
    }
    double expected = 0;
    if (text == "inf" || text == "+inf") {
      expected = INFINITY;
    } else if (text == "-inf") {
      expected = -INFINITY;
    } else {
      std::from_chars(text.data(), text.data() + text.size(), expected);
    }
    // 0.0 == -0.0 holds, so the sign bit is compared separately to tell the two zeros apart.
    if (actual != expected || std::signbit(actual) != std::signbit(expected)) {
      std::ostringstream got;
      // Seventeen significant digits are enough to tell any two different doubles apart, so the
      // message never shows a value that looks equal to the expected one.
      got.precision(17);
      got << actual;
      return "float differs: got " + got.str();
    }
    return {};
  }
  if (type == "bool") {
    if (!value.is_boolean()) return "expected a boolean, found " + std::string(value.kind_name());
    if (*value.as_boolean() != (text == "true")) return "boolean differs";
    return {};
  }
  // The last arm also catches unknown type names, so expected_kind means nothing until the check
  // below has turned those away.
  const Kind expected_kind = type == "datetime"         ? Kind::offset_date_time
                             : type == "datetime-local" ? Kind::local_date_time
                             : type == "date-local"     ? Kind::local_date
                                                        : Kind::local_time;
  if (type != "datetime" && type != "datetime-local" && type != "date-local" &&
      type != "time-local") {
    return "unknown type in the expected values: " + type;
  }
  if (value.kind() != expected_kind) return "expected a " + type + ", found another kind";
  const std::string actual = to_string(*value.as_date_time());
  if (actual != normalise_date_time(text)) return "date-time differs: got " + actual;
  return {};
}

// Walks both trees together and returns the first difference, prefixed with its place, such as
// "root.a[1]", or an empty string when they agree. Key order is not compared, since the JSON
// object does not keep the order of the file.
std::string compare(const Value& value, const nlohmann::json& expected, const std::string& path) {
  // This has to come before the table case, because a scalar is a JSON object as well and would
  // otherwise be compared as a table with two keys.
  if (is_leaf(expected)) {
    const std::string problem = compare_leaf(value, expected["type"].get<std::string>(),
                                             expected["value"].get<std::string>());
    return problem.empty() ? "" : path + ": " + problem;
  }
  if (expected.is_array()) {
    const Array* array = value.as_array();
    if (array == nullptr) return path + ": expected an array";
    if (array->size() != expected.size()) {
      return path + ": expected " + std::to_string(expected.size()) + " elements, found " +
             std::to_string(array->size());
    }
    for (std::size_t i = 0; i < array->size(); ++i) {
      std::string problem = compare((*array)[i], expected[i], path + "[" + std::to_string(i) + "]");
      if (!problem.empty()) return problem;
    }
    return {};
  }
  const Table* table = value.as_table();
  if (table == nullptr) return path + ": expected a table";
  // With equal sizes, finding each expected key below also proves that the table has no extra
  // ones.
  if (table->size() != expected.size()) {
    return path + ": expected " + std::to_string(expected.size()) + " keys, found " +
           std::to_string(table->size());
  }
  for (const auto& [key, child] : expected.items()) {
    const Value* found = table->find(key);
    if (found == nullptr) return path + ": missing key " + format_key(key);
    std::string problem = compare(*found, child, path + "." + format_key(key));
    if (!problem.empty()) return problem;
  }
  return {};
}

TEST(TomlConformance, EveryValidDocumentParsesToTheExpectedValues) {
  if (const auto absent = absent_suite()) GTEST_SKIP() << *absent;
  const std::vector<std::string> cases = listed_cases("valid");
  ASSERT_FALSE(cases.empty()) << "cannot read the case list in " << kSuiteDir;
  int passed = 0;
  for (const std::string& name : cases) {
    const auto document = read_file(kSuiteDir + name + ".toml");
    const auto expected_text = read_file(kSuiteDir + name + ".json");
    if (!document || !expected_text) {
      // A non-fatal failure lets the loop go on, so one run names all failing cases.
      ADD_FAILURE() << name << ": cannot read the case files";
      continue;
    }
    // The last argument turns exceptions off; malformed JSON then comes back as a discarded value,
    // which is tested next.
    const auto expected = nlohmann::json::parse(*expected_text, nullptr, false);
    if (expected.is_discarded()) {
      ADD_FAILURE() << name << ": the expected values are not JSON";
      continue;
    }
    const auto parsed = parse_document(*document);
    if (!parsed) {
      ADD_FAILURE() << name << ": refused a valid document:\n" << parsed.error().report;
      continue;
    }
    const std::string problem = compare(*parsed, expected, "root");
    if (!problem.empty()) {
      ADD_FAILURE() << name << ": " << problem;
      continue;
    }
    ++passed;
  }
  EXPECT_EQ(passed, static_cast<int>(cases.size()));
}

TEST(TomlConformance, EveryInvalidDocumentIsRefusedWithAPlace) {
  if (const auto absent = absent_suite()) GTEST_SKIP() << *absent;
  const std::vector<std::string> cases = listed_cases("invalid");
  ASSERT_FALSE(cases.empty()) << "cannot read the case list in " << kSuiteDir;
  int refused = 0;
  for (const std::string& name : cases) {
    const auto document = read_file(kSuiteDir + name + ".toml");
    if (!document) {
      ADD_FAILURE() << name << ": cannot read the case file";
      continue;
    }
    const auto parsed = parse_document(*document);
    if (parsed) {
      ADD_FAILURE() << name << ": accepted an invalid document";
      continue;
    }
    const ParseError& error = parsed.error();
    // The place is worked out a second time from the byte offset alone, so the span's line and
    // column are checked against an independent count.
    const LineColumn at = locate(*document, error.span.begin);
    // An offset equal to the document's size is accepted, as an error may stand at the very end.
    // The newline closing the expected heading matters: without it, column 1 would also match a
    // report that says column 12.
    if (error.span.line != at.line || error.span.column != at.column ||
        error.span.begin > document->size() ||
        error.report.rfind("TOML parse error at line " + std::to_string(at.line) + ", column " +
                               std::to_string(at.column) + "\n",
                           0) != 0) {
      ADD_FAILURE() << name << ": the failure's place or report is inconsistent:\n" << error.report;
      continue;
    }
    ++refused;
  }
  EXPECT_EQ(refused, static_cast<int>(cases.size()));
}

}  // namespace
}  // namespace quellmark::tomldoc
