#include "ui/widgets/app_picker.h"

#include <algorithm>
#include <cmath>

#include "features/gate_refusals.h"
#include "toolkit/scrollable.h"
#include "toolkit/widgets.h"
#include "ui/strings/strings.h"
#include "ui/widgets/app_picker_overlay.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/styles.h"

namespace quellmark::ui {

using namespace toolkit;

namespace {

constexpr float kBrowseRowHeight = 32;

std::optional<Color> secondary_text(const Theme& t) { return t.extended.secondary.base.color; }

bool inside(const Rectangle& r, Point p) {
  return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

// The field a page hands over may be wrapped; whichever text input it holds decides.
bool holds_focus(const Tree& tree) {
  if (text_input_focused(tree)) return true;
  return std::any_of(tree.children.begin(), tree.children.end(), holds_focus);
}

bool opens_while_focused(const Event& event) {
  const auto* key = std::get_if<KeyPressed>(&event);
  if (key == nullptr) return false;
  return std::holds_alternative<std::string>(key->key.value) || key->key.is_unidentified() ||
         key->key.is(NamedKey::ArrowDown);
}

void open(Tree& tree, AppPickerState& state, Shell& shell) {
  // A new opening shows the list from its top.
  if (!state.open) tree.children[1] = Tree();
  state.open = true;
  state.hovered.reset();
  shell.invalidate_layout();
  shell.request_redraw();
}

Element candidate_row(const AppCandidate& candidate, bool highlighted,
                      const PathMessageFn& on_select) {
  std::string second = candidate.selectable
                           ? candidate.executable_path
                           : translate_or_key("app_suspension.indicator.unavailable") + " ? " +
                                 candidate.executable_path;
  // A row that cannot be chosen fades its name as a disabled button fades its text.
  const float alpha = candidate.selectable ? 1.0f : 0.5f;
  Element text = Column(elements(Text(candidate.name)
                                     .size(13)
                                     .line_height(13 * 1.2f)
                                     .wrap(TextWrap::None)
                                     .themed([alpha](const Theme& t) -> std::optional<Color> {
                                       return with_alpha(t.palette.text, alpha);
                                     }),
                                 Text(std::move(second))
                                     .size(12)
                                     .line_height(12 * 1.2f)
                                     .wrap(TextWrap::None)
                                     .themed(secondary_text)))
                     .width(Length::fill());
  Element row = Row(elements(app_icon_cell(candidate.icon), std::move(text)))
                    .spacing(8)
                    .align_items(Alignment::Center)
                    .width(Length::fill());
  MessageFn press;
  if (candidate.selectable) {
    press = [on_select, path = candidate.executable_path] { return on_select(path); };
  }
  return AnimatedButton(std::move(row))
      .width(Length::fill())
      .height(Length::fixed(kAppPickerRowHeight))
      .padding(Padding{4, 8, 4, 8})
      .clip(true)
      .style(highlighted ? selected_button_style : ghost_button_style)
      .on_press_maybe(std::move(press))
      .into_element();
}

// The card's padding on each side, and the note's own.
constexpr float kCardPadding = 4;
const Padding kNotePadding{6, 8, 6, 8};

Element note_box(std::string note) {
  return Container(Text(std::move(note))
                       .size(12)
                       .line_height(12 * 1.2f)
                       .wrap(TextWrap::Word)
                       .width(Length::fill())
                       .themed(secondary_text))
      .id(WidgetId{kRefusedAppsNoteId})
      .width(Length::fill())
      .padding(kNotePadding);
}

}  // namespace

std::optional<std::string> refused_apps_note(const AppCandidates& found) {
  if (!found.rows.empty() || found.refused == 0) return std::nullopt;
  const std::string count = std::to_string(found.refused);
  const std::string reason = translate_or_key(gate_refusal_key(found.refusal));
  const std::string text = translate_or_key(found.refused == 1 ? "common.refused_apps_one"
                                                               : "common.refused_apps_many");
  return fill_placeholders(text, {"count", "reason"}, {count, reason});
}

float app_picker_note_height(TextMeasurer& text, const std::string& note, float field_width) {
  Element box = note_box(note);
  Tree tree(box);
  const float width = std::max(0.0f, field_width - 2 * kCardPadding);
  // Whole pixels: the list then holds the note with room to spare, never a rounding short of it,
  // which would stand a scrollbar beside it.
  return std::ceil(box.widget().layout(tree, text, Limits{{0, 0}, {width, 1e6f}}).size().height);
}

TextInput app_picker_field(std::string search, PathMessageFn on_input) {
  return text_field(translate_or_key("common.search_running_apps"), std::move(search))
      .padding(Padding{5, 32, 5, 5})
      .on_input(std::move(on_input));
}

Element app_picker_content(const std::vector<AppCandidate>& candidates,
                           std::optional<std::size_t> hovered, const PathMessageFn& on_select,
                           const MessageFn& browse_message,
                           const std::optional<std::string>& note) {
  Column rows;
  for (std::size_t i = 0; i < candidates.size(); ++i)
    rows.add(candidate_row(candidates[i], hovered == i, on_select));
  if (candidates.empty() && note) rows.add(note_box(*note));
  Element list = Scrollable(std::move(rows).width(Length::fill()))
                     .width(Length::fill())
                     .height(Length::fill())
                     .id(WidgetId{kRunningAppOptionsId});
  const bool browse_highlighted = hovered == candidates.size();
  Element browse = AnimatedButton(Row(elements(ui_icon("icons/plus.svg"),
                                               Text(translate_or_key("common.browse_local_executable"))
                                                   .wrap(TextWrap::None)))
                                      .spacing(8)
                                      .align_items(Alignment::Center)
                                      .width(Length::fill()))
                       .width(Length::fill())
                       .height(Length::fixed(kBrowseRowHeight))
                       .style(browse_highlighted ? selected_button_style : ghost_button_style)
                       .on_press(browse_message)
                       .into_element();
  return Container(Column(elements(std::move(list), std::move(browse)))
                       .spacing(4)
                       .width(Length::fill())
                       .height(Length::fill()))
      .width(Length::fill())
      .height(Length::fill())
      .padding(Padding::all(kCardPadding))
      .themed(card_style);
}

AppPicker::AppPicker(Element search_field, AppCandidates candidates, PathMessageFn on_select,
                     MessageFn browse_message)
    : search_field_(std::move(search_field)),
      note_(refused_apps_note(candidates)),
      on_select_(std::move(on_select)),
      browse_message_(std::move(browse_message)) {
  candidates_ = std::move(candidates.rows);
}

LengthSize AppPicker::size() const { return {Length::fixed(kAppPickerWidth), Length::shrink()}; }

Node AppPicker::layout(Tree& tree, TextMeasurer& text, const Limits& limits) {
  const float w = std::max(limits.min.width, std::min(limits.max.width, kAppPickerWidth));
  Limits field{{w, limits.min.height}, {w, limits.max.height}};
  field.compress_height = limits.compress_height;
  return search_field_.widget().layout(tree.children[0], text, field);
}

void AppPicker::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                     const Rectangle& viewport) const {
  search_field_.widget().draw(tree.children[0], renderer, layout, cursor, viewport);
}

Tag AppPicker::tag() const { return Tag::of<AppPickerState>(); }
TreeState AppPicker::state() const { return TreeState::of(AppPickerState{}); }

std::vector<Tree> AppPicker::children() const {
  std::vector<Tree> c;
  c.emplace_back(search_field_);
  c.emplace_back();
  return c;
}

void AppPicker::diff(Tree& tree) const {
  tree.children.resize(2);
  tree.children[0].diff(search_field_);
}

void AppPicker::operate(Tree& tree, Layout layout, Operation& operation) {
  search_field_.widget().operate(tree.children[0], layout, operation);
}

void AppPicker::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                       const Rectangle& viewport) {
  auto& state = tree.state.get<AppPickerState>();
  const auto* press = std::get_if<ButtonPressed>(&event);
  if (press != nullptr && press->button == MouseButton::Left && cursor.position() &&
      inside(layout.bounds(), *cursor.position())) {
    open(tree, state, shell);
  }
  search_field_.widget().update(tree.children[0], event, layout, cursor, shell, viewport);
  const bool focused = holds_focus(tree.children[0]);
  if (focused && (!state.focused || opens_while_focused(event))) open(tree, state, shell);
  state.focused = focused;
}

MouseCursor AppPicker::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                         const Rectangle& viewport) const {
  return search_field_.widget().mouse_interaction(tree.children[0], layout, cursor, viewport);
}

std::unique_ptr<Overlay> AppPicker::overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                            const Rectangle& viewport, Vector translation) {
  auto& state = tree.state.get<AppPickerState>();
  if (!state.open) return nullptr;
  const Rectangle field = layout.bounds().translated(translation);
  // Hidden, not closed, while the field is scrolled out of sight.
  if (!field.intersects(viewport)) return nullptr;
  if (!content_ || content_->hovered != state.hovered) {
    content_ = Content{
        app_picker_content(candidates_, state.hovered, on_select_, browse_message_, note_),
        state.hovered};
    ++content_builds_;
  }
  tree.children[1].diff(content_->element);
  // The dropdown grows by the whole note, so none of it is cut.
  const float note =
      candidates_.empty() && note_ ? app_picker_note_height(text, *note_, field.width) : 0;
  return std::make_unique<AppPickerOverlay>(browse_message_, content_->element, tree.children[1],
                                            state, candidates_, on_select_, field, note);
}

}  // namespace quellmark::ui
