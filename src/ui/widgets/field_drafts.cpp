/*
 * Keeps half-typed text apart from the setting it is meant for, and builds the input that shows
 * it. An edit is parsed and range-checked, recorded under the field's key, and answered with the
 * value to store; draft_text_field reads the same record to choose the text, the style and the
 * tip. A draft stays after it becomes valid, and goes only when it is forgotten or the drafts are
 * cleared.
 */
#include "ui/widgets/field_drafts.h"

#include "toolkit/controls.h"
#include "toolkit/text_input.h"
#include "toolkit/theme.h"
#include "toolkit/tooltip.h"
#include "toolkit/widgets.h"
#include "ui/number_text.h"
#include "ui/strings/strings.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/refused_field.h"
#include "ui/widgets/styles.h"

namespace quellmark::ui {

using namespace toolkit;

std::string draft_range_text(const DraftField& field) {
  if (!field.range_text.empty()) return field.range_text;
  return std::to_string(field.min) + ".." + std::to_string(field.max);
}

std::optional<std::uint64_t> draft_value(const DraftField& field, std::string_view text) {
  // The range applies to a custom parser's result too, and both ends are included: with 10..100,
  // "100" passes and "101" gives none.
  const auto value = field.parse ? field.parse(text) : parse_plain_unsigned(text);
  if (!value || *value < field.min || *value > field.max) return std::nullopt;
  return value;
}

std::uint64_t FieldDrafts::edit(const DraftField& field, std::string text, std::uint64_t stored) {
  // Parsed before the text is moved into the draft.
  const auto value = draft_value(field, text);
  // An existing draft is left as it is, so `original` is taken on the first edit alone. With
  // 10..100 and 50 stored, "7" returns 50, "75" returns 75, and "750" returns 50 again, even
  // though the caller may now pass 75 as `stored`.
  auto [at, began] = drafts_.try_emplace(field.key);
  FieldDraft& draft = at->second;
  if (began) draft.original = stored;
  draft.text = std::move(text);
  draft.valid = value.has_value();
  draft.invalid_message =
      draft.valid ? std::string()
                  : translate_or_key(field.label_key) + ": " + draft_range_text(field);
  return value.value_or(draft.original);
}

std::string FieldDrafts::edit_text(const DraftField& field, std::string text, std::string stored) {
  // This must precede edit, which would create the entry and hide that the draft is new. Because
  // the entry then exists, edit ignores the 0 passed below.
  if (find(field.key) == nullptr) drafts_[field.key].original_text = std::move(stored);
  edit(field, std::move(text), 0);
  const FieldDraft& draft = drafts_.find(field.key)->second;
  // The number from edit is dropped: here parsing just decides whether the text is accepted.
  return draft.valid ? draft.text : draft.original_text;
}

const FieldDraft* FieldDrafts::find(std::string_view key) const {
  auto it = drafts_.find(key);
  // Map entries don't move when others are added, so the pointer holds until this draft is erased
  // or the map is cleared or replaced.
  return it != drafts_.end() ? &it->second : nullptr;
}

std::string FieldDrafts::shown(std::string_view key, std::string stored) const {
  const FieldDraft* draft = find(key);
  return draft != nullptr ? draft->text : std::move(stored);
}

bool FieldDrafts::invalid(std::string_view key) const {
  const FieldDraft* draft = find(key);
  return draft != nullptr && !draft->valid;
}

bool FieldDrafts::any_invalid() const { return first_invalid_message().has_value(); }

std::optional<std::string> FieldDrafts::first_invalid_message() const {
  for (const auto& [key, draft] : drafts_) {
    if (!draft.valid) return draft.invalid_message;
  }
  return std::nullopt;
}

void FieldDrafts::forget(std::string_view key) {
  auto it = drafts_.find(key);
  if (it != drafts_.end()) drafts_.erase(it);
}

void FieldDrafts::forget_prefix(std::string_view prefix) {
  // Keys are sorted, so those sharing a prefix are adjacent and the loop can stop at the first
  // mismatch. The prefix should include its separator: "rule1" also matches "rule10.x", while
  // "rule1." does not. An empty prefix removes every draft.
  for (auto it = drafts_.lower_bound(prefix);
       it != drafts_.end() && std::string_view(it->first).starts_with(prefix);)
    it = drafts_.erase(it);
}

Element draft_text_field(const FieldDrafts& drafts, const DraftField& field, std::string stored,
                         float width, ValueMessageFn<std::string> on_text, bool range_shown,
                         std::string placeholder) {
  return draft_text_field(
      drafts, field, std::move(stored),
      DraftFieldLook{Length::fixed(width), range_shown, std::move(placeholder), {}},
      std::move(on_text));
}

Element draft_text_field(const FieldDrafts& drafts, const DraftField& field, std::string stored,
                         DraftFieldLook look, ValueMessageFn<std::string> on_text) {
  const FieldDraft* draft = drafts.find(field.key);
  const bool invalid = draft != nullptr && !draft->valid;
  std::string text = draft != nullptr ? draft->text : std::move(stored);
  TextInput input = text_field(look.placeholder, std::move(text)).width(look.width);
  if (on_text) std::move(input).on_input(std::move(on_text));
  // The hook needs the input itself, so it runs before the input is moved into its container.
  if (look.on_submit) look.on_submit(input);
  if (invalid) std::move(input).style(refused_input_style);
  // The input alone carries the key, so that it can be found under its tip.
  const Length around = look.width.is_fill() ? Length::fill() : Length::shrink();
  Element shown = Container(std::move(input)).id(WidgetId{field.key}).width(around);
  // The range lies in a tip on the overlay layer, never in the row: the field keeps its place and
  // width whether its text is valid or not, and the same widgets keep the keyboard between keys.
  Element tip = !look.range_shown
                    ? Element(Text(invalid ? draft->invalid_message : std::string()))
                    : Element(Text(invalid ? draft_range_text(field) : std::string())
                                  .wrap(TextWrap::None)
                                  .themed(refused_text_color));
  // With range_shown the tip is pinned below and gives the range alone; otherwise it sits above
  // and gives the stored message with the label. It is built for a valid field too, and only_while
  // keeps it hidden.
  return Tooltip(std::move(shown), std::move(tip),
                 look.range_shown ? TooltipPosition::Bottom : TooltipPosition::Top)
      .gap(look.range_shown ? 2.0f : 0.0f)
      .pinned(look.range_shown)
      .only_while(std::make_shared<const bool>(invalid));
}

}  // namespace quellmark::ui
