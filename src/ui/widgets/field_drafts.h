#pragma once

// Typed number fields that keep their text while it is being typed. A keystroke on the way to a
// value ("1" of "101", "+" of "+20", "1." of "1.5") is not a value the user meant, so the text
// stays as the field's draft and reaches the setting only once it reads as a number in range;
// until then the setting keeps its value and the field shows the text, marked with its range.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/widget.h"
#include "ui/widgets/animated.h"

namespace quellmark::toolkit {
class TextInput;
}

namespace quellmark::ui {

// Reads a field's text as the number the setting stores; none when it is not one.
using DraftParse = std::function<std::optional<std::uint64_t>(std::string_view text)>;

// One typed field: its key among the page's drafts, its label, what it accepts.
struct DraftField {
  // Unique on its page: also the widget id of the field's input.
  std::string key;
  std::string_view label_key;
  std::uint64_t min = 0;
  std::uint64_t max = 0;
  // Whole decimal numbers (an optional "+", digits only) when none.
  DraftParse parse = {};
  // What the field's range reads as when "min..max" would not say it (a rate, a colour).
  std::string range_text = {};
};

// "min..max", or the field's own range text.
std::string draft_range_text(const DraftField& field);

// The number the text stands for when it parses and lies in the field's range.
std::optional<std::uint64_t> draft_value(const DraftField& field, std::string_view text);

struct FieldDraft {
  std::string text;
  bool valid = false;
  // What the setting held when the draft began.
  std::uint64_t original = 0;
  // The same for a field stored as its text (edit_text).
  std::string original_text;
  // "Label: range", translated when it was typed.
  std::string invalid_message;
};

class FieldDrafts {
 public:
  // Keeps the text as the field's draft; the value to store: the text's when it is valid, else
  // the value the field held before its draft began, so no keystroke on the way stays stored.
  std::uint64_t edit(const DraftField& field, std::string text, std::uint64_t stored);
  // For a field stored as the text itself (a time of day): the text when it is valid, else the
  // text the field held before its draft began.
  std::string edit_text(const DraftField& field, std::string text, std::string stored);
  const FieldDraft* find(std::string_view key) const;
  // The draft's text, or `stored` when the field has none.
  std::string shown(std::string_view key, std::string stored) const;
  bool invalid(std::string_view key) const;
  bool any_invalid() const;
  // The first invalid field (in key order) as "Label: range".
  std::optional<std::string> first_invalid_message() const;
  // For a value changed from elsewhere: the field shows what is stored again.
  void forget(std::string_view key);
  // Every field whose key starts with `prefix` (a rule's fields when the rule goes).
  void forget_prefix(std::string_view prefix);
  void clear() { drafts_.clear(); }
  bool empty() const { return drafts_.empty(); }
  friend bool operator==(const FieldDrafts&, const FieldDrafts&) = default;

 private:
  std::map<std::string, FieldDraft, std::less<>> drafts_;
};

// The field's text input: the draft or `stored`, each edit sent whole through `on_text` (none
// makes it read-only). While the draft is invalid the border turns to the danger colour and the
// range is named in a tip under the field, shown at once (`range_shown`) or while the pointer
// rests on the field. Either way the field keeps its place and size whatever its text.
toolkit::Element draft_text_field(const FieldDrafts& drafts, const DraftField& field,
                                  std::string stored, float width,
                                  ValueMessageFn<std::string> on_text, bool range_shown = true,
                                  std::string placeholder = {});

// How a field is laid out where the plain one does not fit: any width rule, and what Enter sends
// (it sets the input's submit message).
struct DraftFieldLook {
  toolkit::Length width = toolkit::Length::fill();
  bool range_shown = true;
  std::string placeholder = {};
  std::function<void(toolkit::TextInput&)> on_submit = {};
};
toolkit::Element draft_text_field(const FieldDrafts& drafts, const DraftField& field,
                                  std::string stored, DraftFieldLook look,
                                  ValueMessageFn<std::string> on_text);

}  // namespace quellmark::ui
