/*
 * Checks the TOML reader on small documents written in the tests: key order, source positions,
 * scalar values, how tables came about, error messages and limits. Most tests pass a text through
 * parse_ok, which records a failure if it is refused, and then walk to a value with at. Tests for
 * refused texts call parse_document directly and inspect the message, span and report of its
 * error. Positions are checked as exact numbers, so editing a test text usually means recounting
 * its lines, columns and byte offsets.
 */
#include "settings/toml/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quellmark::tomldoc {
namespace {

// ASSERT macros need a function returning void, so a refusal is recorded as a non-fatal failure
// and a default Value stands in for the result. The calling test keeps running after that.
Value parse_ok(std::string_view text) {
  auto parsed = parse_document(text);
  if (!parsed) {
    ADD_FAILURE() << "refused:\n" << parsed.error().report;
    return Value();
  }
  return std::move(parsed).value();
}

// The value under a dotted path of table keys, or nullptr.
const Value* at(const Value& root, const std::vector<std::string>& path) {
  // An empty path gives the root itself, which the position test relies on for top-level keys. A
  // step through something that is not a table ends the walk with nullptr.
  const Value* value = &root;
  for (const std::string& key : path) {
    const Table* table = value->as_table();
    if (table == nullptr) return nullptr;
    value = table->find(key);
    if (value == nullptr) return nullptr;
  }
  return value;
}

// A value that is not a table gives an empty list, the same as an empty table.
std::vector<std::string> keys_of(const Value& value) {
  std::vector<std::string> keys;
  if (const Table* table = value.as_table()) {
    for (const Entry& entry : *table)
      keys.push_back(entry.key());
  }
  return keys;
}

std::string repeat(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += piece;
  return out;
}

TEST(TomlReaderOrder, KeepsDocumentOrderInEveryTable) {
  const Value root = parse_ok(R"(zeta = 1
alpha = 2
[later.sub]
x = 1
[later]
b = 1
a.c = 2
[[list]]
name = "first"
[[list]]
name = "second"
[inline]
t = { z = 1, y = 2, x.w = 3 }
)");
  // "later" takes its place from [later.sub], the first header to name it, and the [later] header
  // further down does not move it. The second [[list]] adds an element and not another key.
  EXPECT_EQ(keys_of(root), (std::vector<std::string>{"zeta", "alpha", "later", "list", "inline"}));
  // A sub-table created by an earlier header stands before keys written later.
  EXPECT_EQ(keys_of(*at(root, {"later"})), (std::vector<std::string>{"sub", "b", "a"}));
  // The dotted key x.w shows up in the inline table as one key x, at the place where it was
  // written.
  EXPECT_EQ(keys_of(*at(root, {"inline", "t"})), (std::vector<std::string>{"z", "y", "x"}));
  const Array* list = at(root, {"list"})->as_array();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(*at((*list)[0], {"name"})->as_string(), "first");
  EXPECT_EQ(*at((*list)[1], {"name"})->as_string(), "second");
}

// Lines and columns count from 1, bytes from 0, and value_end is one past the last byte. In "a =
// 1" the value has column 5 and bytes 4 to 5.
struct PositionCase {
  const char* name;
  std::string text;
  std::vector<std::string> path;
  std::uint32_t key_line, key_column;
  std::uint32_t value_line, value_column;
  std::size_t value_begin, value_end;
};

TEST(TomlReaderPositions, KeysAndValuesKnowTheirLineColumnAndBytes) {
  // Columns count characters while offsets count bytes. In the row with two accented letters, each
  // takes two bytes, so the value stands at column 8 but byte 9. A byte-order mark adds three
  // bytes to the offset and nothing to the column. A table made by a header has the whole "[t]" as
  // its value span, bytes 0 to 3, while its key starts inside the bracket at column 2.
  const std::vector<PositionCase> cases = {
      {"plain", "a = 1", {"a"}, 1, 1, 1, 5, 4, 5},
      {"later line, indented", "\n\n  b = 'x'", {"b"}, 3, 3, 3, 7, 8, 11},
      {"columns count characters",
       "\"\xC3\xA9\xC3\xA9\" = 1",
       {"\xC3\xA9\xC3\xA9"},
       1,
       1,
       1,
       8,
       9,
       10},
      {"crlf lines", "a = 1\r\nb = 22", {"b"}, 2, 1, 2, 5, 11, 13},
      {"after a byte-order mark",
       "\xEF\xBB\xBF"
       "a = 1",
       {"a"},
       1,
       1,
       1,
       5,
       7,
       8},
      {"header table", "[t]\nk = true", {"t"}, 1, 2, 1, 1, 0, 3},
      {"key under a header", "[t]\nk = true", {"t", "k"}, 2, 1, 2, 5, 8, 12},
      {"after a multi-line string", "s = \"\"\"\nab\"\"\"\nn = 1", {"n"}, 3, 1, 3, 5, 18, 19},
      {"multi-line string itself", "s = \"\"\"\nab\"\"\"\nn = 1", {"s"}, 1, 1, 1, 5, 4, 13},
      {"dotted key part", "x.y = 1", {"x", "y"}, 1, 3, 1, 7, 6, 7},
      {"inline table value", "t = { u = [1, 2] }", {"t", "u"}, 1, 7, 1, 11, 10, 16},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Value root = parse_ok(c.text);
    // Key positions belong to the Entry and not to the Value, so the walk stops at the parent
    // table and looks the last key up with find_entry.
    const Value* parent = at(root, std::vector<std::string>(c.path.begin(), c.path.end() - 1));
    ASSERT_NE(parent, nullptr);
    const Entry* entry = parent->as_table()->find_entry(c.path.back());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->key_span().line, c.key_line);
    EXPECT_EQ(entry->key_span().column, c.key_column);
    EXPECT_EQ(entry->value().span().line, c.value_line);
    EXPECT_EQ(entry->value().span().column, c.value_column);
    EXPECT_EQ(entry->value().span().begin, c.value_begin);
    EXPECT_EQ(entry->value().span().end, c.value_end);
  }
}

TEST(TomlReaderPositions, ArrayElementsAndTheRootHavePlaces) {
  const Value root = parse_ok("a = [1,\n  2]\n");
  EXPECT_EQ(root.span(), (Span{0, 13, 1, 1}));
  const Array* array = at(root, {"a"})->as_array();
  ASSERT_NE(array, nullptr);
  EXPECT_EQ((*array)[1].span(), (Span{10, 11, 2, 3}));
  EXPECT_EQ(locate("ab\ncd", 4), (LineColumn{2, 2}));
  // An offset past the end is treated as the end of the text, so 99 in "ab" gives column 3, just
  // after the b.
  EXPECT_EQ(locate("ab", 99), (LineColumn{1, 3}));
}

TEST(TomlReaderValues, ReadsEveryScalarNotation) {
  // The raw string literal hands backslashes to the reader untouched, so the escapes in the text
  // are decoded by the reader and not by the C++ compiler.
  const Value root = parse_ok(R"(hex = 0xDEAD_beef
oct = 0o755
bin = 0b1010
min = -9223372036854775808
max = 9223372036854775807
plus = +1_000
zero = -0
small = 6.626e-34
negative_zero = -0.0
big = 1e+06
infinity = -inf
not_a_number = nan
yes = true
no = false
basic = "tab\there \u00e9 \U0001F600 \"q\" \\"
literal = 'C:\Users\name'
multi = """
  one \
    two"""
raw = '''
it's'''
)");
  EXPECT_EQ(*at(root, {"hex"})->as_integer(), std::int64_t{0xDEADBEEF});
  // 7 * 64 + 5 * 8 + 5 = 493.
  EXPECT_EQ(*at(root, {"oct"})->as_integer(), 493);
  EXPECT_EQ(*at(root, {"bin"})->as_integer(), 10);
  // The digits of the minimum are one larger than INT64_MAX, so reading them as a positive number
  // first and negating afterwards would overflow.
  EXPECT_EQ(*at(root, {"min"})->as_integer(), INT64_MIN);
  EXPECT_EQ(*at(root, {"max"})->as_integer(), INT64_MAX);
  EXPECT_EQ(*at(root, {"plus"})->as_integer(), 1000);
  EXPECT_EQ(*at(root, {"zero"})->as_integer(), 0);
  EXPECT_EQ(*at(root, {"small"})->as_float(), 6.626e-34);
  // An equality check would accept 0.0 here as well, since the two zeros compare equal; only the
  // sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(*at(root, {"negative_zero"})->as_float()));
  EXPECT_EQ(*at(root, {"big"})->as_float(), 1e6);
  EXPECT_EQ(*at(root, {"infinity"})->as_float(), -INFINITY);
  EXPECT_TRUE(std::isnan(*at(root, {"not_a_number"})->as_float()));
  EXPECT_EQ(*at(root, {"yes"})->as_boolean(), true);
  EXPECT_EQ(*at(root, {"no"})->as_boolean(), false);
  EXPECT_EQ(*at(root, {"basic"})->as_string(), "tab\there \xC3\xA9 \xF0\x9F\x98\x80 \"q\" \\");
  EXPECT_EQ(*at(root, {"literal"})->as_string(), "C:\\Users\\name");
  // The line feed right after the opening quotes is dropped, but the first line's indentation
  // stays. The backslash at the line's end removes the line break and the spaces that begin the
  // next line.
  EXPECT_EQ(*at(root, {"multi"})->as_string(), "  one two");
  EXPECT_EQ(*at(root, {"raw"})->as_string(), "it's");
  EXPECT_EQ(at(root, {"hex"})->kind(), Kind::integer);
  EXPECT_EQ(at(root, {"small"})->kind_name(), "float");
}

TEST(TomlReaderValues, MultiLineStringsStoreLineFeedsForCrLf) {
  // The break right after the opening quotes is dropped even when it is CR LF, so the first string
  // starts with "one".
  const Value root = parse_ok("a = \"\"\"\r\none\r\ntwo\"\"\"\r\nb = '''x\r\ny'''\r\n");
  EXPECT_EQ(*at(root, {"a"})->as_string(), "one\ntwo");
  EXPECT_EQ(*at(root, {"b"})->as_string(), "x\ny");
}

TEST(TomlReaderValues, ReadsTheFourDateAndTimeKinds) {
  const Value root = parse_ok(R"(odt = 1979-05-27T07:32:00.999999999-07:30
utc = 1979-05-27 07:32:00z
ldt = 1979-05-27t07:32:00
ld = 1979-05-27
lt = 07:32:00.1234567891
leap = 2000-02-29
)");
  const DateTime odt = *at(root, {"odt"})->as_date_time();
  EXPECT_EQ(odt.kind(), Kind::offset_date_time);
  EXPECT_EQ(odt.date, (Date{1979, 5, 27}));
  EXPECT_EQ(odt.time, (Time{7, 32, 0, 999999999}));
  // The sign covers hours and minutes alike: -07:30 is -(7 * 60 + 30) = -450.
  EXPECT_EQ(odt.offset_minutes, -450);
  EXPECT_EQ(to_string(odt), "1979-05-27T07:32:00.999999999-07:30");
  // The text has a space and a lower-case z; to_string writes the T and Z forms, and leaves out a
  // fraction that is zero.
  EXPECT_EQ(to_string(*at(root, {"utc"})->as_date_time()), "1979-05-27T07:32:00Z");
  EXPECT_EQ(at(root, {"ldt"})->kind(), Kind::local_date_time);
  EXPECT_EQ(at(root, {"ld"})->kind(), Kind::local_date);
  EXPECT_EQ(at(root, {"lt"})->kind(), Kind::local_time);
  // Digits past nanoseconds are dropped, not rounded.
  EXPECT_EQ(at(root, {"lt"})->as_date_time()->time->nanosecond, 123456789u);
  EXPECT_EQ(to_string(*at(root, {"lt"})->as_date_time()), "07:32:00.123456789");
  // A plain date also has "datetime" as its kind name, so kind() is what tells a local date from
  // the other date and time kinds. The year 2000 is divisible by 400, so its 29 February is valid.
  EXPECT_EQ(at(root, {"leap"})->kind_name(), "datetime");
}

TEST(TomlReaderTables, RecordHowEachTableWasMade) {
  const Value root = parse_ok(R"(d.e = 1
arr = [{ x = 1 }]
[a.b]
[[list]]
[[list]]
[c.d]
[c]
)");
  EXPECT_EQ(root.as_table()->origin(), TableOrigin::document);
  EXPECT_EQ(at(root, {"d"})->as_table()->origin(), TableOrigin::dotted);
  EXPECT_EQ(at(root, {"a"})->as_table()->origin(), TableOrigin::implicit);
  EXPECT_EQ(at(root, {"a", "b"})->as_table()->origin(), TableOrigin::header);
  // An implicit table a later header defines becomes a header table, placed at that header.
  EXPECT_EQ(at(root, {"c"})->as_table()->origin(), TableOrigin::header);
  EXPECT_EQ(at(root, {"c"})->span().line, 7u);
  const Array* list = at(root, {"list"})->as_array();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->is_array_of_tables());
  EXPECT_EQ((*list)[1].as_table()->origin(), TableOrigin::array_element);
  const Array* arr = at(root, {"arr"})->as_array();
  ASSERT_NE(arr, nullptr);
  // Both arrays hold tables, but only the one written with [[list]] headers counts as an array of
  // tables. An ordinary array of inline tables does not.
  EXPECT_FALSE(arr->is_array_of_tables());
  EXPECT_TRUE((*arr)[0].as_table()->is_inline());
}

TEST(TomlReaderTables, LargeTablesStayFindableAfterCopies) {
  std::string text;
  for (int i = 0; i < 50; ++i)
    text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  const Value root = parse_ok(text);
  const Value copy = root;  // NOLINT: the copy must rebuild its own index
  // The same lookups run on the original and the copy, covering the first key, the last key and
  // one that does not exist.
  for (const Value* value : {&root, &copy}) {
    const Table& table = *value->as_table();
    EXPECT_EQ(table.size(), 50u);
    EXPECT_EQ(*table.find("k0")->as_integer(), 0);
    EXPECT_EQ(*table.find("k49")->as_integer(), 49);
    EXPECT_EQ(table.find("k50"), nullptr);
  }
  EXPECT_EQ(root, copy);
  Table table;
  EXPECT_NE(table.insert("x", Value(std::int64_t{1}, Span{})), nullptr);
  // A second insert under the same key returns nullptr and leaves the first value in place, so
  // callers can detect a duplicate without a lookup beforehand.
  EXPECT_EQ(table.insert("x", Value(std::int64_t{2}, Span{})), nullptr);
  EXPECT_EQ(*table.find("x")->as_integer(), 1);
}

// A text that must be refused, with the exact place and wording of its error. Line and column
// count from 1.
struct ErrorCase {
  std::string text;
  std::uint32_t line, column;
  std::string message;
};

TEST(TomlReaderErrors, SyntaxErrorsCarryLineColumnAndMessage) {
  // The column marks where the trouble starts, which is often not where the value starts. For
  // 1979-02-29 it is 13, the first digit of the day, while an hour out of range is reported at
  // column 5, the start of the time. The text with a zero byte passes its length of 6 explicitly,
  // because a std::string built from the bare literal would end before that byte.
  const std::vector<ErrorCase> cases = {
      {"a = 1\na = 2", 2, 1, "duplicate key `a`"},
      {"[t]\nx = 1\n[t]", 3, 1, "table [t] is defined more than once"},
      {"a = \n", 1, 5, "expected a value, found the end of the line"},
      {"a = [1, 2", 1, 10, "unterminated array: expected `]`"},
      {"a = \"x\ny\"", 1, 7, "unterminated string: a single-line string ends before the line does"},
      {"a = 1979-02-29", 1, 13, "invalid date: the day is out of range"},
      {"a = 25:00:00", 1, 5, "invalid time: the hour is out of range"},
      {"a = 0x", 1, 5, "invalid integer"},
      {"a = 012", 1, 5, "leading zeros are not allowed in a number"},
      {"a = 9223372036854775808", 1, 5, "the integer is out of range (64-bit signed)"},
      {"a = 1e999", 1, 5, "the float is out of range"},
      {"x = 'ok'\nbad = \"\\q\"", 2, 8, "invalid escape sequence \\q"},
      {"k = \"\\uD800\"", 1, 6, "the escape names no Unicode scalar value"},
      {"k = \"a\x01\"", 1, 7, "control character U+0001 must be escaped in a string"},
      {"k = \"\xC3\x28\"", 1, 6, "invalid UTF-8"},
      {std::string("k = 1\0", 6), 1, 6, "control character U+0000 is not allowed"},
      {"a = {b = 1}\n[a]", 2, 1, "cannot define table [a]: `a` is already an inline table"},
      {"a = {b = 1,\n}", 1, 12, "an inline table must stay on one line"},
      {"a = {b = 1,}", 1, 12, "a trailing comma is not allowed in an inline table"},
      {"[a]\nb = 1\n[a.b]", 3, 1, "cannot define table [a.b]: `a.b` is already an integer"},
      {"a.b = 1\n[a]", 2, 1,
       "cannot define table [a]: `a` is already a table defined by dotted keys"},
      {"[a.b]\n[a]\nb.c = 1", 3, 1,
       "cannot add keys to `b`: it is already a table defined by a [header]"},
      {"[a.b.c]\n[a]\nb.d = 1\n[a.b]", 4, 1,
       "cannot define table [a.b]: `a.b` is already a table defined by dotted keys"},
      {"a = [1]\n[[a]]", 2, 1, "cannot add to the array of tables [[a]]: `a` is already an array"},
      {"# note \x7F", 1, 8, "control character U+007F is not allowed in a comment"},
      {"a = 1\rb = 2", 1, 6, "carriage return not followed by a line feed"},
      {"a = 1 b = 2", 1, 7, "expected the end of the line"},
      {"a b = 1", 1, 3, "expected `=` after the key `a`"},
      {"\"a b\" 1", 1, 7, "expected `=` after the key `\"a b\"`"},
      {"[a", 1, 3, "expected `]` to close the table header"},
      {"[[a]", 1, 4, "expected `]]` to close the array of tables header"},
      {"a = truth", 1, 5,
       "expected a value (booleans are `true` and `false`, strings need quotes)"},
      // Only one byte-order mark, and only at the very start, is skipped.
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "a = 1",
       1, 1, "expected a key, a [table] header or the end of the line"},
      {" \xEF\xBB\xBF"
       "a = 1",
       1, 2, "expected a key, a [table] header or the end of the line"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_document(c.text);
    // This must stop the test, since an accepted text has no error for the lines below to read.
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, c.message);
    EXPECT_EQ(parsed.error().span.line, c.line);
    EXPECT_EQ(parsed.error().span.column, c.column);
  }
}

TEST(TomlReaderErrors, InvalidUtf8IsRefusedWhereverItStands) {
  // Overlong, surrogate, past U+10FFFF, cut short at the end, stray continuation byte.
  for (const std::string bad :
       {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"}) {
    SCOPED_TRACE(bad);
    const auto parsed = parse_document("# " + bad);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, "invalid UTF-8");
    // "# " fills columns 1 and 2, so column 3 is the first byte of the bad sequence, even where a
    // later byte is what breaks it.
    EXPECT_EQ(parsed.error().span.column, 3u);
  }
}

TEST(TomlReaderErrors, ReportQuotesTheLineWithACaret) {
  // The array expects a value after the first comma, so the error falls on the second one, at
  // column 12.
  const auto parsed = parse_document("a = 1\ntheme = [1,, 2]\n");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().report,
            "TOML parse error at line 2, column 12\n"
            "  |\n"
            "2 | theme = [1,, 2]\n"
            "  |            ^\n"
            "expected a value");
}

TEST(TomlReaderErrors, ReportsForSettingsFailuresUseTheValuesPlace) {
  const std::string text = "[general]\ntheme_mode = \"Dark\"\r\n";
  const Value root = parse_ok(text);
  const Value* value = at(root, {"general", "theme_mode"});
  ASSERT_NE(value, nullptr);
  // The carets cover the value's whole span, six characters with both quotes. The quoted line ends
  // before the CR LF, so no carriage return gets into the report.
  EXPECT_EQ(render_error_report(text, value->span(), "unknown variant `Dark`"),
            "TOML parse error at line 2, column 14\n"
            "  |\n"
            "2 | theme_mode = \"Dark\"\n"
            "  |              ^^^^^^\n"
            "unknown variant `Dark`");
  // Without a span there is no heading and no quoted line, just the message.
  EXPECT_EQ(render_error_report(text, std::nullopt, "missing field `general`"),
            "missing field `general`");
  // A key path adds a last line naming the setting. The part with a space is quoted, as it would
  // have to be in TOML.
  EXPECT_EQ(render_error_report(text, std::nullopt, "bad", {"general", "a b", "x"}),
            "bad\nin `general.\"a b\".x`");
  // A place at the end of the text points just past the last line.
  EXPECT_EQ(render_error_report("a = ", Span{4, 4}, "expected a value"),
            "TOML parse error at line 1, column 5\n  |\n1 | a = \n  |     ^\nexpected a value");
}

TEST(TomlReaderErrors, ReportKeepsQuotedLinesShortAndPrintable) {
  // "k = [" takes 5 columns and the 200 repeated pairs take 400, so the x that cannot start a
  // value is at column 406.
  const std::string text = "k = [" + repeat("1,", 200) + "x]";
  const auto parsed = parse_document(text);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().span.column, 406u);
  const std::string& report = parsed.error().report;
  const std::size_t quote = report.find("\n1 | ");
  ASSERT_NE(quote, std::string::npos) << report;
  const std::size_t quote_end = report.find('\n', quote + 1);
  // The 5 skipped characters are the line feed and the "1 | " gutter, which leaves just the quoted
  // source text.
  const std::string quoted = report.substr(quote + 5, quote_end - quote - 5);
  EXPECT_LE(quoted.size(), 110u);
  // The leading dots show that the start of the line was cut off.
  EXPECT_EQ(quoted.substr(0, 3), "...");
  const std::size_t caret_line = quote_end + 1;
  const std::size_t caret = report.find('^', caret_line);
  ASSERT_NE(caret, std::string::npos);
  // The caret line has a gutter of 4 characters, "  | ", so taking that off the caret's position
  // gives its index in the quoted text. The caret must still point at the x after the cut.
  EXPECT_EQ(quoted[caret - caret_line - 4], 'x') << report;

  const auto control = parse_document("k = \"a\x01\x1B[31m\"");
  ASSERT_FALSE(control);
  EXPECT_EQ(control.error().report.find('\x01'), std::string::npos);
  EXPECT_EQ(control.error().report.find('\x1B'), std::string::npos);
  // Each control character is replaced by U+FFFD, three bytes in UTF-8. A raw escape byte would
  // let the document send control sequences to a terminal that prints the report.
  EXPECT_NE(control.error().report.find("a\xEF\xBF\xBD\xEF\xBF\xBD[31m"), std::string::npos);
}

TEST(TomlReaderLimits, NestingIsBounded) {
  const int limit = kMaxNestingDepth;
  const std::string too_deep = "nesting deeper than 64 levels is not allowed";
  // The expected message spells out 64, so a changed limit stops the test here and not with
  // confusing mismatches further down.
  ASSERT_EQ(limit, 64);
  EXPECT_TRUE(parse_document("v = " + repeat("[", limit) + repeat("]", limit)));
  auto arrays = parse_document("v = " + repeat("[", limit + 1) + repeat("]", limit + 1));
  ASSERT_FALSE(arrays);
  EXPECT_EQ(arrays.error().message, too_deep);
  // The brackets start at column 5, so the 64 allowed ones end at column 68 and the first one too
  // many is at 69.
  EXPECT_EQ(arrays.error().span.column, static_cast<std::uint32_t>(5 + limit));

  // The innermost {} is a level too, so limit - 1 wrappers around it make exactly 64.
  EXPECT_TRUE(parse_document("v = " + repeat("{a = ", limit - 1) + "{}" + repeat("}", limit - 1)));
  auto tables = parse_document("v = " + repeat("{a = ", limit) + "{}" + repeat("}", limit));
  ASSERT_FALSE(tables);
  EXPECT_EQ(tables.error().message, too_deep);

  // The final a is a part as well: limit - 1 repeats give 64 parts, and one more gives 65, which
  // is refused with a message of its own.
  EXPECT_TRUE(parse_document("[" + repeat("a.", limit - 1) + "a]"));
  auto header = parse_document("[" + repeat("a.", limit) + "a]");
  ASSERT_FALSE(header);
  EXPECT_EQ(header.error().message, "the key has too many parts");

  // Depth adds up across a header and the dotted keys below it.
  auto mixed = parse_document("[" + repeat("a.", 39) + "a]\n" + repeat("b.", 29) + "b = 1");
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error().message, too_deep);
  EXPECT_EQ(mixed.error().span.line, 2u);

  // A deep enough nesting of both kinds must fail cleanly, not overflow the stack.
  EXPECT_FALSE(parse_document("v = " + repeat("[{a=", 100000)));
}

TEST(TomlReaderLimits, LongInputsParseInLinearTime) {
  // Quadratic work in any of these would take minutes; linear work takes about a second even
  // unoptimised under the sanitizers.
  std::string many_keys;
  // Each new key has to be checked against those already there, so comparing it with all of them
  // in turn would be quadratic.
  for (int i = 0; i < 10000; ++i) {
    many_keys += "k" + std::to_string(i) + " = 1\n";
  }
  const Value keys = parse_ok(many_keys);
  EXPECT_NE(at(keys, {"k9999"}), nullptr);

  // All 50000 elements stand on one line, so counting each column afresh from the line's start
  // would be quadratic. The trailing comma adds no element.
  const Value long_line = parse_ok("a = [" + repeat("1, ", 50000) + "]");
  EXPECT_EQ(at(long_line, {"a"})->as_array()->size(), 50000u);

  // Each header has to find t again and append to the same array, so the cost of one header must
  // not grow with the array's length.
  const Value headers = parse_ok(repeat("[[t]]\nx = 1\n", 10000));
  EXPECT_EQ(at(headers, {"t"})->as_array()->size(), 10000u);

  std::string late = repeat("# a comment line\n", 5000);
  for (int i = 0; i < 5000; ++i) {
    late += "k" + std::to_string(i) + " = [1, 2] # x\n";
  }
  const auto late_error = parse_document(late + "b = ");
  ASSERT_FALSE(late_error);
  EXPECT_EQ(late_error.error().span.line, 10001u);
}

}  // namespace
}  // namespace quellmark::tomldoc
