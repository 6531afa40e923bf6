#pragma once

// The TOML 1.0 document reader. It reads text that anyone may hand the elevated program, so it
// bounds nesting, never reads outside the text, stays linear in the input and refuses invalid
// UTF-8 and the control characters TOML forbids.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "settings/toml/value.h"

namespace quellmark::tomldoc {

// Arrays, inline tables and tables (headers and dotted keys alike) nest at most this deep; a
// deeper document is refused rather than risking the stack of whoever walks the tree.
inline constexpr int kMaxNestingDepth = 64;

// The largest document read, and the most bytes read of a settings file: above a file with every
// record list at its count bound in records of ordinary size (under 100 MB), where a real
// settings file, a few kilobytes, never comes near.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{128} << 20;

struct ParseError {
  std::string message;  // what is wrong, e.g. "duplicate key `name`"
  Span span;            // where it was found
  std::string report;   // the full text for the user: render_error_report(text, span, message)

  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// Parses a whole document. One UTF-8 byte-order mark at offset 0 is skipped; offsets in every
// Span still count from the start of `text`. On success the value is the root table (origin
// `document`, span covering the whole text).
Result<Value, ParseError> parse_document(std::string_view text);

// The line and column (both from 1, the column in characters) of a byte offset; offsets past
// the end locate the end. Linear in the offset.
struct LineColumn {
  std::uint32_t line = 1;
  std::uint32_t column = 1;

  friend bool operator==(const LineColumn&, const LineColumn&) = default;
};
LineColumn locate(std::string_view text, std::size_t offset);

// The report for a failure, a syntax error or one that a settings reader found in a value:
//
//   TOML parse error at line 3, column 14
//     |
//   3 | theme_mode = "Dark"
//     |              ^^^^^^
//   unknown variant `Dark`, expected one of `system`, `light`, `dark`
//
// Only `where->begin` and `where->end` are used; line and column are computed from `text`. The
// quoted line is cut around the place when long, and control characters and invalid UTF-8 in it
// are shown as U+FFFD. Without a place the report is the message alone, followed by a line
// "in `a.b`" naming the key path when there is one.
std::string render_error_report(std::string_view text, const std::optional<Span>& where,
                                std::string_view message,
                                const std::vector<std::string>& key_path = {});

// A key as it would be written in a document: bare when it can be, else in double quotes.
std::string format_key(std::string_view key);

}  // namespace quellmark::tomldoc
