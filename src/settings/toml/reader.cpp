/*
 * Turns the bytes of a TOML document into a tree of values, or into the first error with a
 * rendered excerpt of the offending line. Size and encoding are checked before any parsing, so the
 * later steps can walk the text byte by byte with one forward cursor. Headers choose the table
 * that following key-value pairs go into, and each table's recorded origin decides whether later
 * keys or headers may extend it. A failing step stores its error once and returns false, and
 * callers pass that false up at once. Positions come from a locator that follows the cursor.
 */
#include "settings/toml/reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>
#include <utility>

#include "core/message_text.h"
#include "core/text.h"

namespace quellmark::tomldoc {
namespace {

// Positions keep 32-bit lines and columns.
static_assert(kMaxDocumentBytes <= std::numeric_limits<std::uint32_t>::max());

// Tests ASCII ranges directly, so bytes of multi-byte characters are refused whatever the locale.
// Zero is refused too, which is what ends the scanning loops when `peek` runs past the text.
bool is_bare_key_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(unsigned char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The argument must already have passed `is_hex_digit`: anything that is not a decimal digit or
// `a` to `f` is treated as an upper-case letter. 'F' gives 5 + 10 = 15.
int hex_value(unsigned char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Control characters TOML forbids in strings and comments (tab is allowed).
bool is_forbidden_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// Pads to at least four hexadecimal digits, so 0x1B becomes `U+001B`.
std::string code_point_name(unsigned char c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", unsigned{c});
  return buffer;
}

// Decodes one well-formed UTF-8 sequence at `i`; returns its length, 0 when malformed.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t* out) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // `i` must be inside the text, because the lead byte is read before any length check.
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    *out = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // Leads 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 could only exceed
  // U+10FFFF, so they fall through to the malformed case, as do stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  // Compares the bytes left rather than indexing first, so a sequence cut off by the end of the
  // text is refused without reading past it.
  if (text.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char c = byte(i + k);
    if ((c & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits. For E2 82 AC the value goes 0x2, then 0x82, then
    // 0x20AC.
    value = (value << 6) | (c & 0x3F);
  }
  // The minimum catches overlong forms that the lead byte alone does not, such as E0 80 80. The
  // last test refuses surrogates, which UTF-8 may not encode.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *out = value;
  return length;
}

// The offset of the first byte that is not well-formed UTF-8 or is NUL, or npos.
std::size_t find_invalid_byte(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // NUL is valid UTF-8 but is stopped here, because the parser's `peek` uses 0 to mean the end
    // of the text.
    if (c == 0) return i;
    if (c < 0x80) {
      ++i;
      continue;
    }
    char32_t ignored = 0;
    const std::size_t length = decode_utf8(text, i, &ignored);
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

// Lines and columns of offsets asked for mostly in increasing order: a cursor moves forward, and
// steps back within its line, so the whole parse stays linear.
class Locator {
 public:
  explicit Locator(std::string_view text) : text_(text) { reset(); }

  LineColumn at(std::size_t offset) {
    // Keeps offsets inside the text and after a byte-order mark, so an error reported at offset 0
    // of a marked document lands on its first visible character.
    offset = std::clamp(offset, origin_, text_.size());
    // Stepping back over a newline would need the length of the previous line, which is not kept,
    // so an offset before the current line restarts the count from the top.
    if (offset < line_start_) reset();
    while (offset_ > offset) {
      --offset_;
      // Columns count characters, not bytes: continuation bytes leave the column alone in both
      // directions. No newline can be met here, since the target is on the current line.
      if ((static_cast<unsigned char>(text_[offset_]) & 0xC0) != 0x80) --position_.column;
    }
    while (offset_ < offset) {
      const unsigned char c = static_cast<unsigned char>(text_[offset_]);
      ++offset_;
      if (c == '\n') {
        ++position_.line;
        position_.column = 1;
        line_start_ = offset_;
      } else if ((c & 0xC0) != 0x80) {
        ++position_.column;
      }
    }
    return position_;
  }

 private:
  // A byte-order mark is invisible in an editor, so columns count from after it.
  void reset() {
    origin_ = text_.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    offset_ = origin_;
    line_start_ = origin_;
    position_ = {};
  }

  std::string_view text_;
  std::size_t origin_ = 0;
  std::size_t offset_ = 0;
  std::size_t line_start_ = 0;
  LineColumn position_;
};

// Supplies the noun phrase, article included, that ends messages such as "it is already ...". The
// table's origin is spelled out because it is usually the reason the key or header was refused.
std::string describe_table_kind(const Value& value) {
  if (const Table* table = value.as_table()) {
    switch (table->origin()) {
      case TableOrigin::inline_table:
        return "an inline table";
      case TableOrigin::dotted:
        return "a table defined by dotted keys";
      case TableOrigin::array_element:
        return "a table of an array of tables";
      case TableOrigin::header:
        return "a table defined by a [header]";
      default:
        return "a table";
    }
  }
  if (const Array* array = value.as_array()) {
    return array->is_array_of_tables() ? "an array of tables" : "an array";
  }
  const std::string_view name = value.kind_name();
  // "an" is chosen by comparing with the one name "integer", so another kind name that begins with
  // a vowel would have to be added here.
  return (name == "integer" ? "an " : "a ") + std::string(name);
}

// One part of a dotted key: its decoded text, used for lookups, and where it was written, used to
// point errors at that part alone.
struct KeyPart {
  std::string text;
  Span span;
};

// Joins the first `count` parts, so an error can name just the prefix where a walk stopped: with
// `a.b.c` and a count of 2 it gives `a.b`. Parts that need quotes get them back, which keeps a dot
// inside a part distinct from a separator.
std::string join_key(const std::vector<KeyPart>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < parts.size(); ++i) {
    if (i != 0) out += '.';
    out += format_key(parts[i].text);
  }
  return shorten_for_message(out);
}

// One object parses one document. Each parse method starts with the cursor on the first byte of
// its construct and, on success, leaves it just past the last. After a false return the cursor and
// any partly filled output must not be used.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text), locator_(text) {}

  Result<Value, ParseError> run() {
    // Comes first because positions are 32-bit and because it avoids scanning an oversized text.
    if (text_.size() > kMaxDocumentBytes) {
      fail_at(0, "the document is larger than " + std::to_string(kMaxDocumentBytes) + " bytes");
      return finish_error();
    }
    // After this check the whole text is well-formed UTF-8 without NUL, which is why the string
    // readers can copy single bytes and still produce well-formed strings.
    const std::size_t invalid = find_invalid_byte(text_);
    if (invalid != std::string_view::npos) {
      if (text_[invalid] == '\0') {
        fail_at(invalid, "control character U+0000 is not allowed");
      } else {
        fail_at(invalid, "invalid UTF-8");
      }
      return finish_error();
    }
    // The locator skips the same three bytes on its own, so the cursor and the reported columns
    // agree on where the document starts.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;

    Value root(Table(TableOrigin::document), Span{0, text_.size(), 1, 1});
    if (!parse_body(*root.as_table())) return finish_error();
    return Result<Value, ParseError>(std::move(root));
  }

 private:
  // A start position saved before a construct is read. Its line and column are worked out while
  // the locator is still near, so building the span later needs no walk back.
  struct Mark {
    std::size_t offset;
    LineColumn at;
  };

  // --- failures ---

  bool fail_at(std::size_t offset, std::string message) {
    // The first failure wins; a later one cannot replace its message or place.
    if (!error_) {
      const LineColumn at = locator_.at(offset);
      // The span covers one byte, or is empty at the end of the text, where there is nothing to
      // underline.
      const std::size_t end = offset < text_.size() ? offset + 1 : offset;
      error_ = ParseError{std::move(message), Span{offset, end, at.line, at.column}, {}};
    }
    return false;
  }

  // For failures that concern something already read, such as a duplicate key, where the cursor
  // has moved past the place to point at.
  bool fail_span(const Span& span, std::string message) {
    if (!error_) error_ = ParseError{std::move(message), span, {}};
    return false;
  }

  bool fail(std::string message) { return fail_at(pos_, std::move(message)); }

  // Call only after a failure has been recorded, since `error_` is dereferenced unchecked and then
  // moved from. The excerpt is rendered here, once, rather than at each place that fails.
  Err<ParseError> finish_error() {
    ParseError error = std::move(*error_);
    error.report = render_error_report(text_, error.span, error.message);
    return err(std::move(error));
  }

  // --- characters ---

  bool at_end() const { return pos_ >= text_.size(); }
  // The byte `ahead` places on; 0 past the end (NUL bytes were refused up front).
  unsigned char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? static_cast<unsigned char>(text_[pos_ + ahead]) : 0;
  }
  // A carriage return counts only together with a line feed. A lone one is left for the callers,
  // which report it with its own message.
  bool at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }

  Mark mark() { return Mark{pos_, locator_.at(pos_)}; }
  Span span_from(const Mark& start) const {
    return Span{start.offset, pos_, start.at.line, start.at.column};
  }

  void skip_whitespace() {
    while (peek() == ' ' || peek() == '\t')
      ++pos_;
  }

  // Consumes one newline, LF or CR LF.
  bool consume_newline() {
    if (peek() == '\n') {
      ++pos_;
      return true;
    }
    if (peek() == '\r' && peek(1) == '\n') {
      pos_ += 2;
      return true;
    }
    return false;
  }

  // A comment from its '#' up to (not including) the newline.
  bool skip_comment() {
    // Steps over the '#' without checking it; callers have already seen it.
    ++pos_;
    while (!at_end() && !at_newline()) {
      const unsigned char c = peek();
      // The loop stops at CR LF before this test, so a '\r' seen here is a lone one.
      if (is_forbidden_control(c)) {
        return fail(c == '\r' ? "carriage return not followed by a line feed"
                              : "control character " + code_point_name(c) +
                                    " is not allowed in a comment");
      }
      ++pos_;
    }
    return true;
  }

  // Spaces, comments and newlines, as allowed between array elements.
  bool skip_blank_lines() {
    for (;;) {
      skip_whitespace();
      if (peek() == '#') {
        if (!skip_comment()) return false;
      } else if (!consume_newline()) {
        return true;
      }
    }
  }

  // After a key-value pair or a header: spaces, an optional comment, then a newline or the end.
  bool expect_line_end() {
    skip_whitespace();
    // A comment stops just before its newline, so the next test still has that newline to consume.
    if (peek() == '#' && !skip_comment()) return false;
    if (at_end() || consume_newline()) return true;
    if (peek() == '\r') return fail("carriage return not followed by a line feed");
    // Reached for `a = 1 b = 2`: the second pair starts on the same line, and the error points at
    // `b`.
    return fail("expected the end of the line");
  }

  // --- document structure ---

  bool parse_body(Table& root) {
    // Keys before the first header go into the root at depth 0. `current` points into the tree and
    // is set anew by each header; between headers, inserts happen only inside the table it points
    // to, so nothing above it changes while it is in use.
    Table* current = &root;
    int current_depth = 0;
    for (;;) {
      skip_whitespace();
      if (at_end()) return true;
      const unsigned char c = peek();
      // `c` was read before this call, but the loop restarts when a newline is consumed, so the
      // tests below still see the byte under the cursor.
      if (consume_newline()) continue;
      if (c == '#') {
        if (!skip_comment()) return false;
        continue;
      }
      if (c == '[') {
        if (!parse_header(root, current, current_depth)) return false;
      } else if (is_bare_key_char(c) || c == '"' || c == '\'') {
        if (!parse_key_value(*current, current_depth)) return false;
      } else if (c == '\r') {
        return fail("carriage return not followed by a line feed");
      } else {
        return fail("expected a key, a [table] header or the end of the line");
      }
      // Both a header and a pair must have the rest of their line to themselves, so the check is
      // shared here.
      if (!expect_line_end()) return false;
    }
  }

  // Appends the parts of a possibly dotted key and stops on the first non-blank byte after it, so
  // callers can test for `=` or `]` directly. Parts are compared later by decoded text, so `a` and
  // `"a"` name the same key, while a dot inside quotes does not split a part.
  bool parse_key(std::vector<KeyPart>& parts) {
    for (;;) {
      skip_whitespace();
      const Mark start = mark();
      KeyPart part;
      const unsigned char c = peek();
      if (is_bare_key_char(c)) {
        while (is_bare_key_char(peek()))
          ++pos_;
        part.text.assign(text_.substr(start.offset, pos_ - start.offset));
      } else if (c == '"') {
        // Without this test the first two quotes of `"""` would be read as an empty key and the
        // error would complain about the third. A plain `""` still passes as an empty key.
        if (peek(1) == '"' && peek(2) == '"') return fail("a multi-line string cannot be a key");
        if (!parse_basic_string(part.text)) return false;
      } else if (c == '\'') {
        if (peek(1) == '\'' && peek(2) == '\'') {
          return fail("a multi-line string cannot be a key");
        }
        if (!parse_literal_string(part.text)) return false;
      } else if (at_end()) {
        return fail("expected a key, found the end of the document");
      } else if (at_newline()) {
        return fail("expected a key, found the end of the line");
      } else {
        return fail("expected a key");
      }
      part.span = span_from(start);
      parts.push_back(std::move(part));
      // Caps the parts before any table is made, which also bounds the list for a line made of
      // endless dots. Exactly `kMaxNestingDepth` parts are still accepted.
      if (static_cast<int>(parts.size()) > kMaxNestingDepth) {
        return fail_span(parts.back().span, "the key has too many parts");
      }
      skip_whitespace();
      if (peek() != '.') return true;
      ++pos_;
    }
  }

  // Returns true when it has failed, the reverse of the parse methods, so callers write `if
  // (too_deep(...)) return false`. A depth equal to the limit is allowed.
  bool too_deep(int depth, const Span& where) {
    if (depth <= kMaxNestingDepth) return false;
    fail_span(where,
              "nesting deeper than " + std::to_string(kMaxNestingDepth) + " levels is not allowed");
    return true;
  }

  // A key-value pair, its key relative to `table` (which stands `depth` levels deep).
  bool parse_key_value(Table& table, int depth) {
    std::vector<KeyPart> parts;
    // The cursor is on the first non-blank byte after the key here, so a missing `=` is reported
    // exactly where it should stand.
    if (!parse_key(parts)) return false;
    if (peek() != '=')
      return fail("expected `=` after the key `" + join_key(parts, parts.size()) + "`");
    ++pos_;
    skip_whitespace();

    // Walk the dotted part first: a failure there is reported before the value is read.
    Table* target = &table;
    // For `a.b.c = 1` at depth 0, `a` is at depth 1, `b` at depth 2, and the value is read at
    // depth 3.
    int target_depth = depth;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      Entry* entry = target->find_entry(parts[i].text);
      ++target_depth;
      if (entry == nullptr) {
        // Only a new table needs the depth check; one that is found passed it when it was created.
        if (too_deep(target_depth, parts[i].span)) return false;
        entry = target->insert(parts[i].text, Value(Table(TableOrigin::dotted), parts[i].span),
                               parts[i].span);
      } else {
        Table* sub = entry->value().as_table();
        // With `[a.b.c]` and then `[a]`, the line `b.x = 1` is accepted because `b` exists only as
        // a step on the way to `c`. It then becomes a dotted table, so a later `[a.b]` is refused.
        // Tables with their own header, inline tables and arrays are closed to dotted keys.
        if (sub == nullptr ||
            (sub->origin() != TableOrigin::dotted && sub->origin() != TableOrigin::implicit)) {
          return fail_span(parts[i].span, "cannot add keys to `" + join_key(parts, i + 1) +
                                              "`: it is already " +
                                              describe_table_kind(entry->value()));
        }
        // Keys added through an implicit table define it: no header may define it again.
        sub->set_origin(TableOrigin::dotted);
      }
      target = entry->value().as_table();
    }
    const KeyPart& last = parts.back();
    // Tested before the value is read, so a duplicate is reported at its key even when its value
    // is malformed too.
    if (target->contains(last.text)) {
      return fail_span(last.span, "duplicate key `" + join_key(parts, parts.size()) + "`");
    }

    // The value is built apart and inserted only when complete, so `target` gets no half-read
    // entry.
    Value value;
    if (!parse_value(value, target_depth + 1)) return false;
    target->insert(last.text, std::move(value), last.span);
    return true;
  }

  // Handles `[a.b]` and `[[a.b]]`: it reads the whole header, walks or creates the tables for
  // every part but the last, then defines the last one. `current` and `current_depth` change only
  // on success.
  bool parse_header(Table& root, Table*& current, int& current_depth) {
    const Mark start = mark();
    ++pos_;
    // The two brackets must touch, both here and at the close. In `[ [a]]` the second bracket is
    // therefore not part of the header, and key parsing refuses it.
    const bool array_of_tables = peek() == '[';
    if (array_of_tables) ++pos_;
    std::vector<KeyPart> parts;
    if (!parse_key(parts)) return false;
    if (peek() != ']' || (array_of_tables && peek(1) != ']')) {
      return fail(array_of_tables ? "expected `]]` to close the array of tables header"
                                  : "expected `]` to close the table header");
    }
    pos_ += array_of_tables ? 2 : 1;
    const Span header_span = span_from(start);

    Table* table = &root;
    int depth = 0;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      Entry* entry = table->find_entry(parts[i].text);
      ++depth;
      if (entry == nullptr) {
        if (too_deep(depth, parts[i].span)) return false;
        // A table that is only passed through is marked implicit, which lets one later header
        // define it: `[a.b]` followed by `[a]` is valid.
        entry = table->insert(parts[i].text, Value(Table(TableOrigin::implicit), parts[i].span),
                              parts[i].span);
        table = entry->value().as_table();
        continue;
      }
      Value& value = entry->value();
      // A walk may pass through tables made by headers or dotted keys, so `a.b = 1` followed by
      // `[a.c]` adds `c` beside `b`. An inline table is complete once written, so the walk stops
      // there with an error.
      if (Table* sub = value.as_table(); sub != nullptr && !sub->is_inline()) {
        table = sub;
        continue;
      }
      if (Array* array = value.as_array(); array != nullptr && array->is_array_of_tables()) {
        // The array and its element each count as a level. After `[[a]]`, the header `[a.b]`
        // reaches the array at depth 1, its element at 2, and puts `b` at 3.
        ++depth;
        // A header below an array of tables belongs to its latest element. `back()` has an element
        // to return because the code that creates such an array pushes one right away.
        table = array->elements().back().as_table();
        continue;
      }
      return fail_span(parts[i].span, "cannot define a table under `" + join_key(parts, i + 1) +
                                          "`" + ": it is " + describe_table_kind(value));
    }

    const KeyPart& last = parts.back();
    const std::string name = join_key(parts, parts.size());
    Entry* entry = table->find_entry(last.text);
    ++depth;
    if (!array_of_tables) {
      if (entry == nullptr) {
        if (too_deep(depth, last.span)) return false;
        entry = table->insert(last.text, Value(Table(TableOrigin::header), header_span), last.span);
      } else {
        Table* existing = entry->value().as_table();
        // Only an implicit table can still be defined. The branch inside merely chooses the
        // message: "defined more than once" when an earlier header made the table, otherwise a
        // description of what holds the name.
        if (existing == nullptr || existing->origin() != TableOrigin::implicit) {
          if (existing != nullptr && (existing->origin() == TableOrigin::header ||
                                      existing->origin() == TableOrigin::array_element)) {
            return fail_span(header_span, "table [" + name + "] is defined more than once");
          }
          return fail_span(header_span, "cannot define table [" + name + "]: `" + name +
                                            "` is already " + describe_table_kind(entry->value()));
        }
        existing->set_origin(TableOrigin::header);
        // Until now the span pointed at the key part that first mentioned the table; from here it
        // points at the header that defines it.
        entry->value().set_span(header_span);
      }
      current = entry->value().as_table();
      current_depth = depth;
      return true;
    }

    if (entry == nullptr) {
      // The extra level is for the element added below. When the array already exists no check is
      // needed, since its first element passed at the same depth.
      if (too_deep(depth + 1, last.span)) return false;
      entry = table->insert(last.text, Value(Array(true), header_span), last.span);
    } else {
      Array* existing = entry->value().as_array();
      // The name must already belong to an array built by `[[...]]` headers; a table or scalar
      // under that name is refused instead of being replaced.
      if (existing == nullptr || !existing->is_array_of_tables()) {
        return fail_span(header_span, "cannot add to the array of tables [[" + name + "]]: `" +
                                          name + "` is already " +
                                          describe_table_kind(entry->value()));
      }
    }
    Array& array = *entry->value().as_array();
    array.push_back(Value(Table(TableOrigin::array_element), header_span));
    // Taken after the push, so it points at the new element inside the array and the following
    // keys go there.
    current = array.elements().back().as_table();
    current_depth = depth + 1;
    return true;
  }

  // --- values ---

  bool parse_value(Value& out, int depth) {
    // Dispatches on the first byte alone. The result is gathered in `data` and reaches `out` only
    // on success, with a span running from the first byte, quotes or brackets included, to the
    // cursor.
    const Mark start = mark();
    const unsigned char c = peek();
    Value::Data data;
    bool ok = false;
    switch (c) {
      case '"': {
        std::string text;
        // `""` followed by anything but a third quote is an empty string and goes to the
        // single-line reader.
        ok = (peek(1) == '"' && peek(2) == '"') ? parse_multiline_basic_string(text)
                                                : parse_basic_string(text);
        data = std::move(text);
        break;
      }
      case '\'': {
        std::string text;
        ok = (peek(1) == '\'' && peek(2) == '\'') ? parse_multiline_literal_string(text)
                                                  : parse_literal_string(text);
        data = std::move(text);
        break;
      }
      case '[': {
        // Arrays and inline tables recurse, so the limit is checked before entering them; it is
        // what bounds the call stack on input like `[[[[...`. Scalars do not recurse and need no
        // check.
        if (too_deep(depth, Span{pos_, pos_ + 1, start.at.line, start.at.column})) return false;
        Array array;
        ok = parse_array(array, depth);
        data = std::move(array);
        break;
      }
      case '{': {
        if (too_deep(depth, Span{pos_, pos_ + 1, start.at.line, start.at.column})) return false;
        Table table(TableOrigin::inline_table);
        ok = parse_inline_table(table, depth);
        data = std::move(table);
        break;
      }
      case 't':
      case 'f':
        ok = parse_boolean(data);
        break;
      default:
        // The letters are for `inf` and `nan`, which may also follow a sign.
        if (is_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') {
          ok = parse_number_or_date_time(data);
        } else if (at_end()) {
          return fail("expected a value, found the end of the document");
        } else if (at_newline()) {
          return fail("expected a value, found the end of the line");
        } else {
          return fail("expected a value");
        }
        break;
    }
    if (!ok) return false;
    out = Value(std::move(data), span_from(start));
    return true;
  }

  bool parse_boolean(Value::Data& out) {
    const std::string_view rest = text_.substr(pos_);
    // The byte after the word must not continue it: `true,` and `true]` are accepted, `truely` is
    // not. At the end of the text `peek` gives 0, which also ends the word.
    if (rest.substr(0, 4) == "true" && !is_bare_key_char(peek(4))) {
      pos_ += 4;
      out = true;
      return true;
    }
    if (rest.substr(0, 5) == "false" && !is_bare_key_char(peek(5))) {
      pos_ += 5;
      out = false;
      return true;
    }
    return fail("expected a value (booleans are `true` and `false`, strings need quotes)");
  }

  // Elements are read one level deeper than the array. Newlines and comments are allowed around
  // elements and commas.
  bool parse_array(Array& array, int depth) {
    ++pos_;
    for (;;) {
      if (!skip_blank_lines()) return false;
      // Meets both the empty array and the bracket after a trailing comma, because the comma
      // branch returns to the top of the loop. `[1, ]` therefore has one element, while `[,]`
      // fails when a value is expected.
      if (peek() == ']') {
        ++pos_;
        return true;
      }
      if (at_end()) return fail("unterminated array: expected `]`");
      Value element;
      if (!parse_value(element, depth + 1)) return false;
      array.push_back(std::move(element));
      if (!skip_blank_lines()) return false;
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return true;
      }
      if (at_end()) return fail("unterminated array: expected `]`");
      return fail("expected `,` or `]` after an array element");
    }
  }

  bool parse_inline_table(Table& table, int depth) {
    ++pos_;
    skip_whitespace();
    // The empty table is handled before the loop, so a `}` found at the top of the loop can only
    // follow a comma and is refused as a trailing one.
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_whitespace();
      if (!is_bare_key_char(peek()) && peek() != '"' && peek() != '\'') {
        if (at_end()) return fail("unterminated inline table: expected `}`");
        if (at_newline()) return fail("an inline table must stay on one line");
        if (peek() == '}') return fail("a trailing comma is not allowed in an inline table");
        return fail("expected a key");
      }
      // Shares the code for document lines, so dotted and duplicate keys behave alike in both.
      // Spaces are skipped but newlines are not, so a line break between pairs is an error, while
      // an array inside the table may still span lines.
      if (!parse_key_value(table, depth)) return false;
      skip_whitespace();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return true;
      }
      if (at_end()) return fail("unterminated inline table: expected `}`");
      if (at_newline()) return fail("an inline table must stay on one line");
      return fail("expected `,` or `}` after a key-value pair in an inline table");
    }
  }

  // --- strings ---

  bool fail_string_control(unsigned char c) {
    if (c == '\r') return fail("carriage return not followed by a line feed");
    return fail("control character " + code_point_name(c) + " must be escaped in a string");
  }

  bool parse_escape(std::string& out) {
    // Errors about the escape point at its backslash rather than at the character that broke it.
    const std::size_t start = pos_;
    ++pos_;  // the backslash
    const unsigned char c = peek();
    switch (c) {
      case 'b':
        out += '\b';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'f':
        out += '\f';
        break;
      case 'r':
        out += '\r';
        break;
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case 'u':
      case 'U': {
        // `k` counts from the letter, which is still under the cursor. Eight digits fill exactly
        // 32 bits, so the shifts lose nothing and the range check below sees the full number.
        const std::size_t digits = c == 'u' ? 4 : 8;
        char32_t cp = 0;
        for (std::size_t k = 1; k <= digits; ++k) {
          if (!is_hex_digit(peek(k))) {
            return fail_at(start, std::string("the escape \\") + static_cast<char>(c) + " needs " +
                                      std::to_string(digits) + " hexadecimal digits");
          }
          cp = (cp << 4) | static_cast<char32_t>(hex_value(peek(k)));
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          return fail_at(start, "the escape names no Unicode scalar value");
        }
        append_utf8(out, cp);
        pos_ += digits;
        break;
      }
      default:
        if (at_end()) return fail("unterminated string");
        // The character is quoted only when it is printable ASCII. A single byte of a longer
        // character would leave the message with broken UTF-8.
        if (c < 0x80 && !is_forbidden_control(c)) {
          return fail_at(start, std::string("invalid escape sequence \\") + static_cast<char>(c));
        }
        return fail_at(start, "invalid escape sequence");
    }
    ++pos_;
    return true;
  }

  // Appends to `out` without clearing it, so callers pass an empty string. They have also ruled
  // out an opening `"""`, which this would read as an empty string and a stray quote.
  bool parse_basic_string(std::string& out) {
    ++pos_;
    for (;;) {
      if (at_end()) return fail("unterminated string: expected `\"`");
      const unsigned char c = peek();
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (!parse_escape(out)) return false;
        continue;
      }
      // Must come before the control check, which would also catch these bytes but blame a control
      // character instead of the missing quote.
      if (c == '\n' || (c == '\r' && peek(1) == '\n')) {
        return fail("unterminated string: a single-line string ends before the line does");
      }
      if (is_forbidden_control(c)) return fail_string_control(c);
      out += static_cast<char>(c);
      ++pos_;
    }
  }

  // Nothing is escaped here: a backslash is an ordinary character, and the next single quote
  // always ends the string.
  bool parse_literal_string(std::string& out) {
    ++pos_;
    for (;;) {
      if (at_end()) return fail("unterminated string: expected `'`");
      const unsigned char c = peek();
      if (c == '\'') {
        ++pos_;
        return true;
      }
      if (c == '\n' || (c == '\r' && peek(1) == '\n')) {
        return fail("unterminated string: a single-line string ends before the line does");
      }
      if (is_forbidden_control(c)) return fail_string_control(c);
      out += static_cast<char>(c);
      ++pos_;
    }
  }

  // Handles a run of `quote` inside a multi-line string: fewer than three are content, three to
  // five close the string (the extra ones being content). Returns true when the string closed.
  bool multiline_quotes(char quote, std::string& out, bool& closed) {
    // The return value is false only for too many quotes; `closed` tells the caller whether to
    // stop. Four quotes add one to the text and close, and five add two. A run of one or two is
    // kept as content.
    std::size_t run = 0;
    while (peek(run) == static_cast<unsigned char>(quote))
      ++run;
    if (run < 3) {
      out.append(run, quote);
      pos_ += run;
      closed = false;
      return true;
    }
    // Points at the sixth quote, the first that can be neither content nor part of the closing
    // three.
    if (run > 5) return fail_at(pos_ + 5, "too many quotes at the end of a multi-line string");
    out.append(run - 3, quote);
    pos_ += run;
    closed = true;
    return true;
  }

  bool parse_multiline_basic_string(std::string& out) {
    pos_ += 3;
    // A newline directly after the opening quotes is not part of the text. The result is ignored
    // because the newline is optional.
    consume_newline();
    for (;;) {
      if (at_end()) return fail("unterminated multi-line string: expected `\"\"\"`");
      const unsigned char c = peek();
      if (c == '"') {
        bool closed = false;
        if (!multiline_quotes('"', out, closed)) return false;
        if (closed) return true;
        continue;
      }
      if (c == '\\') {
        // A backslash ending a line drops it and the blank space that follows.
        std::size_t k = 1;
        while (peek(k) == ' ' || peek(k) == '\t')
          ++k;
        // Blanks may stand between the backslash and the newline. If no newline follows them, the
        // backslash goes to `parse_escape`, which refuses a space or tab.
        if (peek(k) == '\n' || (peek(k) == '\r' && peek(k + 1) == '\n')) {
          pos_ += k;
          // Runs on over blank lines too, so `a \`, an empty line and then an indented `b` give `a
          // b`.
          for (;;) {
            skip_whitespace();
            if (!consume_newline()) break;
          }
          continue;
        }
        if (!parse_escape(out)) return false;
        continue;
      }
      if (consume_newline()) {
        // CR LF is stored as a plain line feed, so the value does not depend on the file's line
        // endings.
        out += '\n';
        continue;
      }
      if (is_forbidden_control(c)) return fail_string_control(c);
      out += static_cast<char>(c);
      ++pos_;
    }
  }

  // The same loop as for the basic form, with quote runs and newlines treated alike, but a
  // backslash is plain content and cannot join lines.
  bool parse_multiline_literal_string(std::string& out) {
    pos_ += 3;
    consume_newline();
    for (;;) {
      if (at_end()) return fail("unterminated multi-line string: expected `'''`");
      const unsigned char c = peek();
      if (c == '\'') {
        bool closed = false;
        if (!multiline_quotes('\'', out, closed)) return false;
        if (closed) return true;
        continue;
      }
      if (consume_newline()) {
        out += '\n';
        continue;
      }
      if (is_forbidden_control(c)) return fail_string_control(c);
      out += static_cast<char>(c);
      ++pos_;
    }
  }

  // --- numbers and dates ---

  static bool is_value_token_char(unsigned char c) {
    // Wider than any valid number, so that `12abc` becomes one token and is refused whole instead
    // of being read as 12 with leftovers.
    return is_bare_key_char(c) || c == '+' || c == '.' || c == ':';
  }

  bool parse_number_or_date_time(Value::Data& out) {
    const std::size_t start = pos_;
    while (is_value_token_char(peek()))
      ++pos_;
    // A date may be followed by a space and a time.
    const std::size_t length = pos_ - start;
    // A space normally ends the token. It is taken in only when ten characters shaped like a date
    // come before it and two digits and a colon after it, as in `1979-05-27 07:32:00`. `1979-05-27
    // # note` stays a plain date.
    if (length == 10 && text_[start + 4] == '-' && peek() == ' ' && is_digit(peek(1)) &&
        is_digit(peek(2)) && peek(3) == ':') {
      ++pos_;
      while (is_value_token_char(peek()))
        ++pos_;
    }
    const std::string_view token = text_.substr(start, pos_ - start);
    const auto digit_at = [&](std::size_t i) {
      return i < token.size() && is_digit(static_cast<unsigned char>(token[i]));
    };
    // A colon after two digits means a time and a hyphen after four means a date; everything else
    // is tried as a number. `07:32:00` and `1979-05-27` would otherwise fail as numbers.
    if (digit_at(0) && digit_at(1) && token.size() > 2 && token[2] == ':') {
      return parse_date_time(token, start, out);
    }
    if (digit_at(0) && digit_at(1) && digit_at(2) && digit_at(3) && token.size() > 4 &&
        token[4] == '-') {
      return parse_date_time(token, start, out);
    }
    return parse_number(token, start, out);
  }

  // Reads `count` digits at `i`; false when they are not all there.
  static bool read_fixed_digits(std::string_view token, std::size_t& i, std::size_t count,
                                int& value) {
    // On failure `i` may have moved part of the way, so callers give up rather than try another
    // form from there.
    value = 0;
    for (std::size_t k = 0; k < count; ++k) {
      if (i >= token.size() || !is_digit(static_cast<unsigned char>(token[i]))) return false;
      value = value * 10 + (token[i] - '0');
      ++i;
    }
    return true;
  }

  static bool is_leap_year(int year) {
    // 2024 and 2000 are leap years, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  }

  static int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(year)) return 29;
    // `month` must already be from 1 to 12, since it indexes the table; the caller checks it
    // before asking for the day limit.
    return kDays[month - 1];
  }

  // Accepts a date, a time, or both with an optional offset, filling only the parts that are
  // present. `start` is the token's place in the document, so each message can point at the field
  // it is about.
  bool parse_date_time(std::string_view token, std::size_t start, Value::Data& out) {
    const auto bad = [&](std::size_t at, const char* what) { return fail_at(start + at, what); };
    DateTime value;
    std::size_t i = 0;
    const auto expect = [&](char c) {
      if (i < token.size() && token[i] == c) {
        ++i;
        return true;
      }
      return false;
    };
    if (token.size() > 4 && token[4] == '-') {
      int year = 0, month = 0, day = 0;
      if (!read_fixed_digits(token, i, 4, year) || !expect('-') ||
          !read_fixed_digits(token, i, 2, month) || !expect('-') ||
          !read_fixed_digits(token, i, 2, day)) {
        return bad(0, "invalid date: expected YYYY-MM-DD");
      }
      // The fields have fixed widths, so the month begins 5 characters into the token and the day
      // 8.
      if (month < 1 || month > 12) return bad(5, "invalid date: the month is out of range");
      if (day < 1 || day > days_in_month(year, month)) {
        return bad(8, "invalid date: the day is out of range");
      }
      value.date = Date{static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(month),
                        static_cast<std::uint8_t>(day)};
      if (i == token.size()) {
        out = value;
        return true;
      }
      if (token[i] != 'T' && token[i] != 't' && token[i] != ' ') {
        return bad(i, "invalid date-time: expected `T` between the date and the time");
      }
      ++i;
    }
    const std::size_t time_start = i;
    int hour = 0, minute = 0, second = 0;
    if (!read_fixed_digits(token, i, 2, hour) || !expect(':') ||
        !read_fixed_digits(token, i, 2, minute) || !expect(':') ||
        !read_fixed_digits(token, i, 2, second)) {
      return bad(time_start, "invalid time: expected HH:MM:SS");
    }
    if (hour > 23) return bad(time_start, "invalid time: the hour is out of range");
    if (minute > 59) return bad(time_start + 3, "invalid time: the minute is out of range");
    // 60 is accepted to allow for a leap second.
    if (second > 60) return bad(time_start + 6, "invalid time: the second is out of range");
    std::uint32_t nanosecond = 0;
    if (i < token.size() && token[i] == '.') {
      ++i;
      std::size_t digits = 0;
      while (i < token.size() && is_digit(static_cast<unsigned char>(token[i]))) {
        // Digits past the ninth are checked but dropped, so the fraction is cut to nanoseconds,
        // not rounded, and the number stays within 32 bits.
        if (digits < 9) nanosecond = nanosecond * 10 + static_cast<std::uint32_t>(token[i] - '0');
        ++digits;
        ++i;
      }
      if (digits == 0) return bad(i, "invalid time: expected digits after the decimal point");
      // Scales short fractions up: `.5` gives 5, then eight multiplications by ten make 500000000
      // nanoseconds.
      for (std::size_t k = digits; k < 9; ++k)
        nanosecond *= 10;
    }
    value.time = Time{static_cast<std::uint8_t>(hour), static_cast<std::uint8_t>(minute),
                      static_cast<std::uint8_t>(second), nanosecond};
    // An offset has meaning only beside a date. In `07:32:00Z` the `Z` is left unread and the
    // final length check refuses it.
    if (i < token.size() && value.date) {
      const char c = token[i];
      if (c == 'Z' || c == 'z') {
        ++i;
        value.offset_minutes = 0;
      } else if (c == '+' || c == '-') {
        const std::size_t offset_start = i;
        ++i;
        int offset_hour = 0, offset_minute = 0;
        if (!read_fixed_digits(token, i, 2, offset_hour) || !expect(':') ||
            !read_fixed_digits(token, i, 2, offset_minute)) {
          return bad(offset_start, "invalid offset: expected Z, +HH:MM or -HH:MM");
        }
        if (offset_hour > 23 || offset_minute > 59) {
          return bad(offset_start, "invalid offset: out of range");
        }
        // `-03:30` is 3 * 60 + 30 = 210 and is stored as -210. The largest size is 1439, well
        // within 16 bits.
        const int minutes = offset_hour * 60 + offset_minute;
        value.offset_minutes = static_cast<std::int16_t>(c == '-' ? -minutes : minutes);
      }
    }
    if (i != token.size()) return bad(i, "invalid date-time");
    out = value;
    return true;
  }

  // Digits of `digit_ok` with single underscores between them, from `i`. False when there is no
  // digit at `i` or an underscore is not between two digits.
  template <class DigitOk>
  static bool scan_digits(std::string_view token, std::size_t& i, DigitOk digit_ok,
                          std::string* digits) {
    // `1_000` yields the digits 1000, while `_1`, `1_` and `1__0` fail. Success means only that
    // the run ended properly: `i` may stand on any other character, which the caller must check.
    if (i >= token.size() || !digit_ok(static_cast<unsigned char>(token[i]))) return false;
    for (;;) {
      if (digits != nullptr) digits->push_back(token[i]);
      ++i;
      if (i >= token.size()) return true;
      const unsigned char c = static_cast<unsigned char>(token[i]);
      if (digit_ok(c)) continue;
      if (c != '_') return true;
      ++i;
      if (i >= token.size() || !digit_ok(static_cast<unsigned char>(token[i]))) return false;
    }
  }

  // Tries the special names first, then the prefixed bases, then decimal. Failures point at the
  // start of the token.
  bool parse_number(std::string_view token, std::size_t start, Value::Data& out) {
    const auto bad = [&](const std::string& what) { return fail_at(start, what); };
    std::size_t i = 0;
    bool negative = false;
    const bool has_sign = !token.empty() && (token[0] == '+' || token[0] == '-');
    if (has_sign) {
      negative = token[0] == '-';
      ++i;
    }
    const std::string_view body = token.substr(i);
    if (body == "inf") {
      out = negative ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
      return true;
    }
    if (body == "nan") {
      out = negative ? -std::numeric_limits<double>::quiet_NaN()
                     : std::numeric_limits<double>::quiet_NaN();
      return true;
    }
    if (body.size() >= 2 && body[0] == '0' &&
        (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
      if (has_sign) return bad("a hexadecimal, octal or binary integer cannot have a sign");
      const int base = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
      std::size_t k = i + 2;
      std::string digits;
      const auto digit_ok = [base](unsigned char c) {
        if (base == 16) return is_hex_digit(c);
        return c >= '0' && c < static_cast<unsigned char>('0' + base);
      };
      // The comparison with the token length refuses anything after the digits, and a bare `0x`
      // fails because at least one digit is required.
      if (!scan_digits(token, k, digit_ok, &digits) || k != token.size()) {
        return bad("invalid integer");
      }
      std::uint64_t value = 0;
      for (const char d : digits) {
        const std::uint64_t digit =
            static_cast<std::uint64_t>(hex_value(static_cast<unsigned char>(d)));
        // Rearranged so that the test itself cannot overflow: `value * base + digit` fits exactly
        // when `value` is at most (max - digit) / base. For 0x8000000000000000 the last step has
        // 0x800000000000000 against a limit of 0x7FFFFFFFFFFFFFF and is refused.
        if (value > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - digit) /
                        static_cast<std::uint64_t>(base)) {
          return bad("the integer is out of range (64-bit signed)");
        }
        value = value * static_cast<std::uint64_t>(base) + digit;
      }
      out = static_cast<std::int64_t>(value);
      return true;
    }

    std::string number;  // without underscores, for from_chars
    // A leading '+' is left out because `from_chars` does not accept one there.
    if (negative) number += '-';
    const std::size_t integer_start = i;
    const auto decimal = [](unsigned char c) { return is_digit(c); };
    if (!scan_digits(token, i, decimal, &number)) return bad("invalid number");
    // The length counts underscores too, so `0_1` is refused like `01`. A single zero, as in `0`
    // or `0.5`, passes.
    if (token[integer_start] == '0' && i - integer_start > 1) {
      return bad("leading zeros are not allowed in a number");
    }
    bool is_float = false;
    if (i < token.size() && token[i] == '.') {
      ++i;
      number += '.';
      is_float = true;
      // A digit is required on both sides of the point, so `1.` and `1._5` are refused.
      if (!scan_digits(token, i, decimal, &number)) {
        return bad("invalid float: expected digits after the decimal point");
      }
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
      ++i;
      number += 'e';
      is_float = true;
      if (i < token.size() && (token[i] == '+' || token[i] == '-')) number += token[i++];
      if (!scan_digits(token, i, decimal, &number)) {
        return bad("invalid float: expected digits in the exponent");
      }
    }
    if (i != token.size()) return bad("invalid number");

    const char* first = number.data();
    const char* last = number.data() + number.size();
    if (is_float) {
      double value = 0;
      const auto [end, ec] = std::from_chars(first, last, value);
      // A literal such as `1e999` has the right form but no finite value, so it is an error here;
      // infinity must be written as `inf`.
      if (ec != std::errc() || end != last || !std::isfinite(value)) {
        return bad("the float is out of range");
      }
      out = value;
      return true;
    }
    std::int64_t value = 0;
    // The minus sign is converted together with the digits, so -9223372036854775808 is accepted
    // although its positive counterpart would not fit.
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) return bad("the integer is out of range (64-bit signed)");
    out = value;
    return true;
  }

  // A view, not a copy: the caller's text must outlive the parser.
  std::string_view text_;
  std::size_t pos_ = 0;
  Locator locator_;
  std::optional<ParseError> error_;
};

// Covers the control characters below space and those from U+007F to U+009F. Tab is included, so
// the caller treats it separately.
bool is_display_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

Result<Value, ParseError> parse_document(std::string_view text) { return Parser(text).run(); }

// Counts from the start of the text on every call, so the cost grows with the offset. That suits a
// single error report; repeated lookups should share one `Locator`.
LineColumn locate(std::string_view text, std::size_t offset) { return Locator(text).at(offset); }

std::string format_key(std::string_view key) {
  // An empty key starts as not bare and so comes out as `""`; it would otherwise vanish from the
  // path.
  bool bare = !key.empty();
  for (const char c : key)
    bare = bare && is_bare_key_char(static_cast<unsigned char>(c));
  if (bare) return std::string(key);
  std::string out = "\"";
  for (const char c : key) {
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (is_forbidden_control(u)) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04X", unsigned{u});
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string render_error_report(std::string_view text, const std::optional<Span>& where,
                                std::string_view message,
                                const std::vector<std::string>& key_path) {
  std::string out;
  // Without a position there is no line to quote, so the key path says where the problem is. When
  // a position is given, the path is not used.
  if (!where) {
    out.assign(message);
    if (!key_path.empty()) {
      std::string path;
      for (std::size_t i = 0; i < key_path.size(); ++i) {
        if (i != 0) path += '.';
        path += format_key(key_path[i]);
      }
      out += "\nin `" + shorten_for_message(path) + "`";
    }
    return out;
  }

  // Both ends are clamped to the text and `end` is never before `begin`, so a span that reaches
  // past the end still gives a usable range.
  const std::size_t begin = std::min(where->begin, text.size());
  const std::size_t end = std::max(begin, std::min(where->end, text.size()));
  const LineColumn at = locate(text, begin);
  std::size_t line_start = begin;
  while (line_start > 0 && text[line_start - 1] != '\n')
    --line_start;
  std::size_t line_end = begin;
  while (line_end < text.size() && text[line_end] != '\n')
    ++line_end;
  // Drops the carriage return of a CR LF ending, which would otherwise be shown as a replacement
  // character.
  if (line_end > line_start && text[line_end - 1] == '\r') --line_end;

  // Quote at most this many characters before the place and in all, so a huge line stays short.
  constexpr std::size_t kContextBefore = 40;
  constexpr std::size_t kMaxShown = 100;
  const std::size_t column = at.column;
  // Cutting starts only when more than 60 characters come before the place, so a small overrun is
  // not cut. At column 61 nothing is skipped; at column 62, 61 - 40 = 21 characters are.
  const std::size_t skip = column - 1 > kContextBefore + 20 ? column - 1 - kContextBefore : 0;

  std::string shown;
  std::size_t shown_chars = 0;
  std::size_t caret_offset = 0;
  std::size_t caret_length = 0;
  if (skip > 0) {
    shown += "...";
    // Counts the dots as shown characters, so the caret below shifts with them.
    shown_chars = 3;
  }
  std::size_t index = 0;  // characters from the line start
  bool cut = false;
  for (std::size_t i = line_start; i < line_end;) {
    char32_t cp = 0;
    std::size_t length = decode_utf8(text, i, &cp);
    const bool invalid = length == 0;
    // An undecodable byte counts as one character, so the loop moves on and can quote the very
    // line that has the bad encoding.
    if (invalid) length = 1;
    if (index >= skip) {
      if (shown_chars >= kMaxShown) {
        cut = true;
        break;
      }
      // The second half covers a position inside a multi-byte character: the caret then goes under
      // the whole character.
      if (i == begin || (i < begin && i + length > begin)) caret_offset = shown_chars;
      if (i >= begin && i < end) ++caret_length;
      // Each replaced character takes one place, as does a tab, shown as a single space. A raw tab
      // or control character would push the quoted line out of step with the carets.
      if (invalid || (is_display_control(cp) && cp != '\t')) {
        shown += "\xEF\xBF\xBD";
      } else if (cp == '\t') {
        shown += ' ';
      } else {
        shown.append(text.substr(i, length));
      }
      ++shown_chars;
    }
    ++index;
    i += length;
  }
  // When the place is the line's end, as for a missing quote or value, no character matched in the
  // loop, so the caret goes just after the quoted text.
  if (begin >= line_end) caret_offset = shown_chars;
  if (cut) shown += "...";
  // An empty span, such as one at the end of the document, still gets one caret.
  if (caret_length == 0) caret_length = 1;

  const std::string line_number = std::to_string(at.line);
  const std::string gutter(line_number.size() + 1, ' ');
  out = "TOML parse error at line " + line_number + ", column " + std::to_string(at.column) + "\n";
  out += gutter + "|\n";
  out += line_number + " | " + shown + "\n";
  out += gutter + "| " + std::string(caret_offset, ' ') + std::string(caret_length, '^') + "\n";
  out.append(message);
  return out;
}

}  // namespace quellmark::tomldoc
