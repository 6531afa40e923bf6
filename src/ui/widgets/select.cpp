/*
 * Lays out, draws and drives the drop-down field, and builds the list of rows its open menu shows.
 * Layout measures the labels into the first child tree and settles the shortened label that draw
 * then shows; the overlay pass sizes the menu from the same widths, so layout has to come first.
 * Events only flip the open flag in that child tree; the overlay pass reads it and builds or drops
 * the list to match. State that must outlast a view pass lives in the tree, while the built list,
 * its layout and the shortened label belong to the widget object and start empty in a new one.
 */
#include "ui/widgets/select.h"

#include <algorithm>
#include <limits>

#include "toolkit/controls.h"
#include "toolkit/renderer.h"
#include "toolkit/scrollable.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/select_menu_overlay.h"

namespace quellmark::ui {

using namespace toolkit;

namespace {

constexpr float kHorizontalPadding = kSelectPadding.left + kSelectPadding.right;
constexpr float kVerticalPadding = kSelectPadding.top + kSelectPadding.bottom;

TextStyle field_text_style() { return default_text_style(kSelectTextSize); }

// Tag and state are set together because diff() checks both before it keeps a pick list. The
// default state is closed and holds no measured widths.
Tree fresh_pick_list() {
  Tree tree;
  tree.tag = Tag::of<PickListState>();
  tree.state = TreeState::of(PickListState{});
  return tree;
}

// The lower bound wins when the bounds cross, a case std::clamp leaves undefined: with lo 100 and
// hi 60 the result is 100.
float clamp_to(float value, float lo, float hi) { return std::max(std::min(value, hi), lo); }

// Measures `text` once; a label already measured with the same text keeps its width.
float measured_width(MeasuredLabel& label, std::string_view text, TextMeasurer& measurer,
                     const TextStyle& style) {
  // The style is not compared, so a label must be measured with one style throughout. A new label
  // is empty with width 0, so empty text matches it and needs no measuring.
  if (label.text != text) {
    label.text.assign(text);
    label.width = text.empty() ? 0
                               : measurer.measure(text, style,
                                                  std::numeric_limits<float>::infinity(),
                                                  TextWrap::None)
                                     .width;
  }
  return label.width;
}

// A label no longer than a field lays out; a longer one is cut into `scratch`.
std::string_view laid_out(std::string_view label, std::string& scratch) {
  // size() counts bytes, which are never fewer than the characters, so a text that passes here is
  // within the bound.
  if (label.size() <= kMaxLaidOutCharacters) return label;
  // `label` may already point into `scratch`, as option_label() hands the same buffer to both
  // steps; from here on only `scratch` may be read.
  scratch = bounded_text(label);
  return scratch;
}

}  // namespace

// Replacing the whole state drops the measured widths along with the open flag, so the layout
// asked for here is what fills them again.
void close_select_menu(Tree& pick_list, std::optional<std::size_t>& hovered, Shell& shell) {
  pick_list = fresh_pick_list();
  hovered.reset();
  shell.invalidate_layout();
  shell.request_redraw();
}

SelectFieldAppearance value_color_field_style(const Theme& theme, SelectFieldStatus status,
                                              std::optional<Color> value_color) {
  SelectFieldAppearance a = input_field_style(theme, status);
  // Only the text colour gives way. The placeholder keeps its own colour, which draw() takes from
  // the same appearance.
  if (value_color) a.text_color = *value_color;
  return a;
}

Color option_label_style(const Theme& theme, std::optional<Color> value_color) {
  return value_color.value_or(theme.palette.text);
}

ContainerStyle select_menu_container_style(const Theme& theme) {
  const DropDownAppearance menu = select_field_style(theme);
  ContainerStyle s;
  s.background = menu.background;
  s.border = menu.border;
  return s;
}

int select_chevron_frame(const SelectState& state) {
  return chevron_frame_for(state.chevron.current);
}

// --- Widget operations

LengthSize SelectBase::size() const { return {width_, Length::shrink()}; }

std::string_view SelectBase::option_label(std::size_t index, std::string& scratch) const {
  return laid_out(option_text(index, scratch), scratch);
}

std::string_view SelectBase::selected_label(std::string& scratch) const {
  return laid_out(selected_text(scratch), scratch);
}

std::string_view SelectBase::placeholder_label(std::string& scratch) const {
  return placeholder_ ? laid_out(*placeholder_, scratch) : std::string_view();
}

float SelectBase::widest_label(Tree& tree, TextMeasurer& text) const {
  auto& pick = tree.children[0].state.get<PickListState>();
  const TextStyle style = field_text_style();
  // Entries go by option position and stay in step with the count, so layout() can index them by
  // the selected option. An option that moved to another position is measured again, because the
  // text there differs.
  pick.labels.resize(count_);
  std::string scratch;
  float widest = 0;
  // One scratch buffer serves every option, since measured_width() copies the text it keeps before
  // the next turn overwrites the buffer.
  for (std::size_t i = 0; i < count_; ++i)
    widest =
        std::max(widest, measured_width(pick.labels[i], option_label(i, scratch), text, style));
  if (placeholder_) {
    if (!pick.placeholder) pick.placeholder.emplace();
    widest = std::max(widest,
                      measured_width(*pick.placeholder, placeholder_label(scratch), text, style));
  } else {
    // Without a placeholder the old entry goes, so a later one is measured afresh.
    pick.placeholder.reset();
  }
  return widest;
}

Node SelectBase::layout(Tree& tree, TextMeasurer& text, const Limits& limits) {
  // Runs whatever the width rule, because the code below and the overlay pass both read the widths
  // it stores.
  const float widest = widest_label(tree, text);
  // The limits apply to the whole field, so the padding comes off first, stopping at zero. A
  // maximum height of 20 leaves 20 - 14 = 6 for the line.
  const float inner_h = clamp_to(kSelectLineHeight,
                                 std::max(limits.min.height - kVerticalPadding, 0.0f),
                                 std::max(limits.max.height - kVerticalPadding, 0.0f));
  const float min_inner_w = std::max(limits.min.width - kHorizontalPadding, 0.0f);
  const float max_inner_w = std::max(limits.max.width - kHorizontalPadding, 0.0f);
  float inner_w = 0;
  if (width_.kind() == Length::Kind::Shrink) {
    // Shrinking adds some slack to the widest label: a label of 80 gives 80 + 14 + 12 = 106 inside
    // and 156 with the padding, if the limits allow.
    inner_w = clamp_to(widest + kSelectTextSize + kSelectPadding.left, min_inner_w, max_inner_w);
  } else if (width_.kind() == Length::Kind::Fixed) {
    // A fixed width is the least the field takes: a wider label widens it while there is room.
    const float fixed = std::max(width_.value() - kHorizontalPadding, widest);
    // A fixed 120 with a widest label of 90 gives max(70, 90) = 90 inside, so the field becomes
    // 140 wide.
    inner_w = clamp_to(fixed, min_inner_w, max_inner_w);
  } else if (limits.compress_width) {
    // Measured for a shrinking parent, a filling field asks for its widest label.
    inner_w = clamp_to(widest, min_inner_w, max_inner_w);
  } else {
    inner_w = max_inner_w;
  }
  // A label that still does not fit is shortened with an ellipsis rather than cut mid-letter.
  shown_label_.reset();
  const auto& pick = tree.children[0].state.get<PickListState>();
  std::string scratch;
  std::string_view label;
  float label_width = 0;
  if (has_selected_) {
    label = selected_label(scratch);
    // A selected value found among the options takes that option's stored width. One that is not
    // among them has no entry and is measured at each layout.
    label_width = selected_index_ ? pick.labels[*selected_index_].width
                                  : text.measure(label, field_text_style(),
                                                 std::numeric_limits<float>::infinity(),
                                                 TextWrap::None)
                                        .width;
  } else if (placeholder_) {
    label = placeholder_label(scratch);
    label_width = pick.placeholder->width;
  }
  // Half a pixel of overrun is tolerated: in a width of 100, a label of 100.4 stays whole and one
  // of 100.6 is shortened.
  if (!label.empty() && label_width > inner_w + 0.5f)
    shown_label_ = ellipsize_text(text, label, inner_w, static_cast<int>(kSelectTextSize));
  if (shortened_) *shortened_ = shown_label_.has_value();
  return Node(Size{inner_w + kHorizontalPadding, inner_h + kVerticalPadding});
}

void SelectBase::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor,
                      const Rectangle& viewport) const {
  const Rectangle b = layout.bounds();
  if (!b.intersects(viewport)) return;
  const Theme& theme = current_theme();
  // No status is recorded until the first redraw event reaches update(), so until then the field
  // is drawn as active.
  const SelectFieldStatus status = last_status_ ? last_status_->kind : SelectFieldStatus::Active;
  const SelectFieldAppearance look = value_color_field_style(theme, status, selected_color(theme));
  renderer.fill_quad(Quad{b, look.background, look.border});

  std::string scratch;
  std::string_view label;
  Color color = look.text_color;
  // The shortened label may stand for the selected value or for the placeholder, so the colour is
  // chosen by has_selected_ and not by which text is shown.
  if (shown_label_) {
    label = *shown_label_;
    if (!has_selected_) color = look.placeholder_color;
  } else if (has_selected_) {
    label = selected_label(scratch);
  } else if (placeholder_) {
    label = placeholder_label(scratch);
    color = look.placeholder_color;
  }
  // A label shortened to nothing is still handed on, empty, with what it was.
  if (!label.empty() || shown_label_) {
    const TextStyle style = field_text_style();
    TextRun run;
    run.text.assign(label);
    if (shown_label_) {
      std::string whole_scratch;
      run.whole.assign(has_selected_ ? selected_label(whole_scratch)
                                     : placeholder_label(whole_scratch));
    }
    run.style = style;
    run.color = color;
    run.bounds = {b.x + kSelectPadding.left, b.y + b.height / 2 - style.line_height / 2,
                  std::max(b.width - kHorizontalPadding, 0.0f), style.line_height};
    run.align_y = TextAlign::Center;
    // One line, kept clear of the chevron: a label wider than a narrow field is cut at its box
    // rather than wrapped over the field's edges.
    run.wrap = TextWrap::None;
    // The clip takes the label's width but the field's full height, so only the sides cut the
    // text, apart from what the viewport hides.
    const Rectangle shown = Rectangle{run.bounds.x, b.y, run.bounds.width, b.height}.intersection(viewport);
    if (shown.width > 0 && shown.height > 0) {
      renderer.push_clip(shown);
      renderer.draw_text(run);
      renderer.pop_clip();
    } else if (run.text.empty()) {
      // With no visible box, a run that has text is dropped; only an empty one goes on, and it
      // needs no clip.
      renderer.draw_text(run);
    }
  }

  // The turn is read from the tree and not from this object, so it carries on when a new view
  // replaces the widget.
  const auto& state = tree.state.get<SelectState>();
  const auto& frame = chevron_frames()[static_cast<std::size_t>(select_chevron_frame(state))];
  // In a field from 0 to 150 the chevron starts at 150 - 12 - 18 = 120, while the label's box ends
  // at 150 - 38 = 112, leaving 8 between them.
  draw_svg(renderer, frame,
           {b.right() - kSelectChevronInset - kSelectChevronSize,
            b.y + b.height / 2 - kSelectChevronSize / 2, kSelectChevronSize, kSelectChevronSize},
           theme.extended.secondary.base.color);
}

Tag SelectBase::tag() const { return Tag::of<SelectState>(); }

TreeState SelectBase::state() const {
  SelectState s;
  s.chevron = MotionAnimation::settled(0, motion_clock().now());
  return TreeState::of(std::move(s));
}

// The order is fixed: the pick list at 0 and the menu's list at 1, as the other methods index
// them. The second stays empty until the menu first opens.
std::vector<Tree> SelectBase::children() const {
  std::vector<Tree> c;
  c.push_back(fresh_pick_list());
  c.emplace_back();
  return c;
}

void SelectBase::diff(Tree& tree) const {
  // The state does not depend on the option type, so a field of another type standing here
  // keeps its open flag, highlight and chevron. The menu's tree is the overlay's to reconcile.
  tree.children.resize(2);
  Tree& pick = tree.children[0];
  // Keeping the state keeps the menu open and the widths measured across view passes. Widths left
  // from other options do no harm, as the next layout compares each text.
  if (pick.tag == Tag::of<PickListState>() && pick.state.get_if<PickListState>() != nullptr) {
    pick.children.clear();
  } else {
    pick = fresh_pick_list();
  }
}

// Only the sign of `lines` counts, so -3 still moves one step. With three options and the middle
// one selected, a negative turn gives 2 and a positive one 0; there is no wrapping at the ends. A
// selected value that is not among the options has no position to step from and gives nothing.
std::optional<std::size_t> SelectBase::wheel_step(float lines) const {
  if (lines == 0) return std::nullopt;
  if (has_selected_) {
    if (lines < 0 && selected_index_ && *selected_index_ + 1 < count_) return *selected_index_ + 1;
    if (lines > 0 && last_selected_index_ && *last_selected_index_ > 0)
      return *last_selected_index_ - 1;
    return std::nullopt;
  }
  // Guards the count_ - 1 below, which would wrap around with no options.
  if (count_ == 0) return std::nullopt;
  // With nothing selected, a negative turn starts at the first option and a positive one at the
  // last.
  return lines < 0 ? 0 : count_ - 1;
}

void SelectBase::update(Tree& tree, const Event& event, Layout layout, Cursor cursor,
                        Shell& shell, const Rectangle&) {
  auto& pick = tree.children[0].state.get<PickListState>();
  auto& state = tree.state.get<SelectState>();
  const bool over = cursor.is_over(layout.bounds());

  if (const auto* m = std::get_if<ModifiersChanged>(&event)) {
    // Stored in the tree because the wheel branch reads the Ctrl state during a later event,
    // perhaps after the widget has been replaced.
    pick.modifiers = m->modifiers;
  } else if (const auto* press = std::get_if<ButtonPressed>(&event)) {
    if (press->button == MouseButton::Left && (pick.open || over)) {
      // Opening and closing publish nothing; a press that reaches an open field only closes it.
      pick.open = !pick.open;
      // The press is captured even when it landed outside the field, as long as it closed the
      // menu.
      shell.capture_event();
      shell.request_redraw();
    }
  } else if (const auto* wheel = std::get_if<WheelScrolled>(&event)) {
    // Scrolling in any unit other than lines is neither acted on nor captured here.
    if (wheel->unit == WheelScrolled::Unit::Lines && pick.modifiers.control && over &&
        !pick.open) {
      // The field does not change its own selection. It publishes the page's message and shows
      // another value only when it is built again with one.
      if (auto next = wheel_step(wheel->y)) shell.publish(choose(*next));
      // Captured at either end too, so the page around does not scroll instead.
      shell.capture_event();
    }
  }

  // Worked out after the event is handled, so a press that opens the menu already counts here. An
  // open field reads as opened wherever the pointer is.
  const SelectStatus status{pick.open ? SelectFieldStatus::Opened
                            : over    ? SelectFieldStatus::Hovered
                                      : SelectFieldStatus::Active,
                            over};
  const auto* redraw = std::get_if<RedrawRequested>(&event);
  if (redraw != nullptr) {
    // Recorded only on a redraw, so last_status_ is the status last drawn; other events compare
    // against it and ask for a frame when it differs.
    last_status_ = status;
  } else if (last_status_ && *last_status_ != status) {
    shell.request_redraw();
  }

  const float target = pick.open ? 1.0f : 0.0f;
  // Advances before the target is set, so a turn that reverses midway starts from the value for
  // this frame.
  if (redraw != nullptr) state.chevron.advance_animation(redraw->at);
  if (!animations_enabled()) {
    state.chevron.snap(target);
  } else {
    // From wherever it stands, over a full turn's time.
    state.chevron.retarget(target, shell.now());
  }
  // Each event during the turn asks for another frame, and this stops once the chevron has
  // settled.
  if (state.chevron.running()) shell.request_redraw();
}

MouseCursor SelectBase::mouse_interaction(const Tree&, Layout layout, Cursor cursor,
                                          const Rectangle&) const {
  return cursor.is_over(layout.bounds()) ? MouseCursor::Pointer : MouseCursor::None;
}

Element SelectBase::build_list(std::optional<std::size_t> hovered) const {
  Column column;
  std::string scratch;
  for (std::size_t i = 0; i < count_; ++i) {
    // An empty selected_index_ equals no position, so no row is marked. Among equal options only
    // the first is.
    const bool selected = selected_index_ == i;
    // The text is copied into the row because the next turn may overwrite `scratch`.
    Element label =
        Text(std::string(option_label(i, scratch))).wrap(TextWrap::None).themed(row_label_color(i));
    Element row = Row(elements(selection_bar(selected), std::move(label)))
                      .spacing(9)
                      .align_items(Alignment::Center)
                      .height(Length::fill());
    AnimatedButton button(
        Container(std::move(row)).width(Length::fill()).height(Length::fill()).clip(true));
    // The highlight is fixed into each row when the list is built, which is why a changed
    // highlight needs a new list.
    const SelectMenuRow data{hovered, i, selected, 0};
    // Must be taken before the button is moved into the column below.
    ProgressCell hover = button.hover_cell();
    column.add(std::move(button)
                   .width(Length::fill())
                   .height(Length::fixed(kSelectRowHeight))
                   .padding(0)
                   .style([data, hover = std::move(hover)](const Theme& t, ButtonStatus s) {
                     // The captured data is const inside the lambda, so a copy receives the hover
                     // progress. That progress is read at each styling, which lets a row animate
                     // without the list being rebuilt.
                     SelectMenuRow row = data;
                     row.hover = hover.get();
                     return select_menu_row_style(row, t, s);
                   })
                   .on_press([i] { return AnyMessage(SelectRowPicked{i}); })
                   .into_element());
  }
  Element scroll = Scrollable(std::move(column).spacing(kSelectRowSpacing).width(Length::fill()))
                       .id(WidgetId{kSelectOptionsId})
                       .width(Length::fill())
                       .scrollbar(10, 10, 0);
  return Container(std::move(scroll))
      .padding(Padding::all(kSelectMenuPadding))
      .width(Length::fill())
      .height(Length::fill())
      .themed(select_menu_container_style);
}

std::unique_ptr<Overlay> SelectBase::overlay(Tree& tree, Layout layout, TextMeasurer&,
                                             const Rectangle&, Vector translation) {
  auto& state = tree.state.get<SelectState>();
  const auto& pick = tree.children[0].state.get<PickListState>();
  // The whole label's tip would stand over the open menu, which shows every label whole.
  if (shortened_) *shortened_ = shown_label_.has_value() && !pick.open;
  if (!pick.open) {
    // Closing drops the highlight, the list and its layout, so the next opening begins from
    // nothing.
    state.hovered.reset();
    state.list_shown = false;
    option_list_.reset();
    list_layout_.reset();
    return nullptr;
  }
  // list_shown lives in the tree, so a new view under an open menu does not count as an opening,
  // and the list keeps its tree and scroll position.
  const bool just_opened = !state.list_shown;
  if (just_opened) {
    // A fresh list tree, so each opening starts at the top until the overlay scrolls it.
    tree.children[1] = Tree();
    // The tree was just emptied, so the list has to be matched to it again even if the built list
    // still stands.
    list_reconciled_ = false;
  }
  state.list_shown = true;
  // The list is built only when the highlight it shows has changed, not on every pass.
  if (!option_list_ || option_list_->hovered != state.hovered) {
    // The highlight is stored beside the list it was built with; the test above compares the two
    // on the next pass.
    option_list_.emplace(BuiltList{state.hovered, build_list(state.hovered)});
    ++list_builds_;
    list_reconciled_ = false;
  }
  if (!list_reconciled_) {
    // The tree must match the list before the overlay uses the pair. A layout made for the earlier
    // list or tree no longer applies and is dropped with it.
    tree.children[1].diff(option_list_->list);
    list_reconciled_ = true;
    list_layout_.reset();
  }
  // Every row's label whole: the rows' bar, gap and scroll bar take what the field's padding
  // and chevron do.
  float widest = 0;
  // Uses the widths from the last layout and leaves the placeholder out, as it is not a row. A
  // widest label of 100 asks for a menu of 100 + 12 + 38 = 150.
  for (const MeasuredLabel& label : pick.labels) widest = std::max(widest, label.width);
  return std::make_unique<SelectMenuOverlay>(*this, selected_index_, option_list_->list,
                                             tree.children[1], tree.children[0], state,
                                             list_layout_, layout.bounds().translated(translation),
                                             select_width_for_label(widest), just_opened);
}

}  // namespace quellmark::ui
