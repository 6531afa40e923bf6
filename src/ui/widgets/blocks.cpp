/*
 * Builds the shared controls by wrapping the given elements in containers, rows, tooltips and
 * motion layers, the larger builders using the smaller ones. Two widgets decide at layout what
 * composition cannot: LabelBeside moves a label above its control when the row is too narrow, and
 * ShortenedText cuts a line and tells the tip around it through a shared flag. That flag, and the
 * progress cell shared by a motion layer and a style, are how separately built parts of one
 * control stay in step. ellipsize does the cutting and can be used without any widget.
 */
#include "ui/widgets/blocks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/tooltip.h"
#include "toolkit/unicode.h"
#include "ui/strings/strings.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/styles.h"

namespace quellmark::ui {

using namespace toolkit;

namespace {

// An all-default style: the tip adds no look of its own, and help_label gives its tip body
// panel_style instead.
ContainerStyle transparent_tip(const Theme&) { return {}; }

Element tooltip_text(std::string_view key) { return Text(translate_or_key(key)); }

}  // namespace

TextInput text_field(std::string placeholder, std::string value) {
  return TextInput(std::move(placeholder), std::move(value))
      .size(14)
      .padding(Padding::all(5))
      .width(Length::fill())
      .style(text_input_style);
}

Element with_motion_layer(Element widget, bool target, MotionKind kind, std::uint8_t option,
                          std::optional<ProgressCell> cell) {
  // The cell matters only to the first three kinds, and the option is not used for visibility.
  // Without a cell a new one starts at the target's own end value, 1 or 0. A caller whose style
  // reads the progress must pass the cell that style holds, or the style would never see the
  // layer's changes.
  switch (kind) {
    case MotionKind::Hover:
    case MotionKind::Selection:
    case MotionKind::Check:
      return MotionLayer::with_cell(kind, std::move(widget), target,
                                    cell ? std::move(*cell) : ProgressCell(target ? 1.0f : 0.0f),
                                    option);
    case MotionKind::Visibility:
      return MotionLayer::visibility(std::move(widget), target);
    // Named one by one instead of under a default, so a compiler that checks switches can point
    // out a kind added later.
    case MotionKind::Toggle:
    case MotionKind::Chevron:
    case MotionKind::SegmentedChoice:
    case MotionKind::WidthPair:
    case MotionKind::Keyed:
      break;
  }
  return MotionLayer::drawn(kind, std::move(widget), target, option);
}

Container panel(Element content) {
  return fluid_box(std::move(content))
      .width(Length::fill())
      .padding(Padding::all(12))
      .themed(panel_style);
}

std::string label_with_unit(std::string_view label, std::string_view unit) {
  // Names and values pair up by position: the label fills "name" and the unit fills "value" in the
  // locale's pattern.
  return fill_placeholders(translate_or_key("common.label_with_unit"), {"name", "value"},
                           {label, unit});
}

Element help_label(std::string_view key, std::string_view unit_key, std::string_view help,
                   float tip_padding) {
  const std::string help_key = help.empty() ? std::string(key) + "_help" : std::string(help);
  // Label, unit and help text are all looked up in this one locale. A label or unit without a
  // translation shows its key; a missing help text just leaves out the icon.
  const auto locale = current_locale();
  const std::optional<std::string_view> help_text = translate(*locale, help_key);
  std::string label(translate_borrowed_key(*locale, key).value_or(key));
  if (!unit_key.empty())
    label = label_with_unit(label, translate_borrowed_key(*locale, unit_key).value_or(unit_key));
  Row row;
  row.add(Text(std::move(label)));
  // An entry whose text is the help key itself counts as none, like a missing one.
  if (help_text && *help_text != help_key) {
    // With the default padding of 12 the tip may be 320 + 2 * 12 = 344 wide.
    Element body = Container(Text(std::string(*help_text)).width(Length::fixed(kHelpTextWidth)))
                       .padding(Padding::all(tip_padding))
                       .themed(panel_style);
    // The help text keeps its whole width; the panel's padding comes on top of it.
    row.add(Tooltip(ui_icon("icons/info.svg"), std::move(body), TooltipPosition::Top)
                .gap(0)
                .padding(5)
                .wrap_width(kHelpTextWidth + 2 * tip_padding)
                .snap_within_viewport(true)
                .style(transparent_tip));
  }
  return std::move(row).spacing(8).align_items(Alignment::Center);
}

Element at_least_tall(Element content, float height) {
  // The spacer has no width but the full height, so the row is never lower than it: shorter
  // content is centred against it, and taller content sets the height itself.
  return Row(elements(Space(Length::fixed(0), Length::fixed(height)), std::move(content)))
      .align_items(Alignment::Center)
      .width(Length::fill());
}

Element at_most_wide(Element content, float width) {
  // The inner container stops growing at the given width, and the outer one takes all the room and
  // pushes it to the end. With a width of 300, an offer of 500 leaves 200 free in front, while an
  // offer of 200 gives the content all 200.
  return Container(Container(std::move(content)).width(Length::fill()).max_width(width))
      .width(Length::fill())
      .align_x(Alignment::End);
}

namespace {

// The least a label needs beside its control: its widest Latin word whole, two characters of
// any other, and its help icon.
float least_label_width(TextMeasurer& text, std::string_view label) {
  const TextStyle style = default_text_style();
  const float unbounded = std::numeric_limits<float>::infinity();
  float widest = 0;
  std::size_t start = 0;
  while (start < label.size()) {
    std::size_t end = label.find(' ', start);
    if (end == std::string_view::npos) end = label.size();
    std::string_view word = label.substr(start, end - start);
    // In UTF-8 a byte of 0x80 or more belongs to a character outside ASCII. One such byte is
    // enough for the word to be measured by its first two characters, since a text without spaces
    // would otherwise count as one very long word.
    if (std::any_of(word.begin(), word.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      word = first_characters(word, 2);
    }
    if (!word.empty())
      widest = std::max(widest, text.measure(word, style, unbounded, TextWrap::None).width);
    // After the last word this lies past the end of the label and stops the loop. Two spaces in a
    // row give an empty word, which the check above skips.
    start = end + 1;
  }
  // The room for the help icon is added whether or not the label has one, because only its text is
  // known here.
  return widest + 24;
}

// A label beside its control while the control leaves the label its least; above the control
// where it does not, so the label is never cut to nothing by a wide control.
class LabelBeside final : public Flex {
 public:
  LabelBeside(Element label, Element control, std::string text)
      : Flex(Axis::Horizontal, elements(std::move(label), std::move(control))),
        text_(std::move(text)) {
    width_ = Length::fill();
  }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override {
    // Set again on every pass, because an earlier layout may have left the members on the vertical
    // arrangement.
    axis_ = Axis::Horizontal;
    spacing_ = 12;
    align_ = Alignment::Center;
    Node row = Flex::layout(tree, text, limits);
    // Child 0 is the label, as the constructor orders them, and half a pixel is allowed for
    // rounding. In a row 300 wide with a control of 200 the label gets 300 - 200 - 12 = 88; if it
    // needs 104, the pair is stacked. With an unbounded width the row always stays.
    if (!std::isfinite(limits.max.width) || row.children.empty() ||
        row.children[0].size().width + 0.5f >= least_label_width(text, text_))
      return row;
    axis_ = Axis::Vertical;
    spacing_ = 4;
    align_ = Alignment::Start;
    return Flex::layout(tree, text, limits);
  }

 private:
  // Only measured, never drawn: the label itself arrives as a finished element.
  std::string text_;
};

}  // namespace

Row labeled_row(std::string_view key, Element control, std::string_view unit_key) {
  // The row grows past its 34 px with a title that wraps or a taller control, so neither spills
  // over the row below.
  Element label = at_least_tall(fluid_box(help_label(key, unit_key)).width(Length::fill()));
  // Builds the same string that help_label shows, for LabelBeside to measure. If the two drift
  // apart, the row stacks at the wrong width.
  std::string text = translate_or_key(key);
  if (!unit_key.empty()) text = label_with_unit(text, translate_or_key(unit_key));
  return Row(elements(Element(LabelBeside(std::move(label), std::move(control), std::move(text)))))
      .align_items(Alignment::Center)
      .width(Length::fill());
}

Element dialog_backdrop() {
  return Container(Space(Length::fill(), Length::fill()))
      .width(Length::fill())
      .height(Length::fill())
      .style(ContainerStyle{Color{0, 0, 0, 0.45f}, {}, std::nullopt});
}

Element centred_dialog_card(Element card, float margin) {
  // The margin is padding outside the Opaque wrapper, so only the card itself stops presses.
  return Container(Opaque(std::move(card)))
      .width(Length::fill())
      .height(Length::fill())
      .padding(Padding::all(margin))
      .center();
}

Element strong_rule() {
  return Container(Space(Length::fill(), Length::fixed(1)))
      .width(Length::fill())
      .height(Length::fixed(1))
      .themed([](const Theme& t) {
        ContainerStyle s;
        s.background = t.extended.background.strong.color;
        return s;
      });
}

Element section_card(Element header, Element body) {
  // Only the header strip is padded here; the body has to bring its own padding.
  Element head = fluid_box(std::move(header)).padding(Padding::all(12)).themed(section_header_style);
  Element column =
      Column(elements(std::move(head), strong_rule(), std::move(body))).width(Length::fill());
  return fluid_box(std::move(column)).width(Length::fill()).clip(true).themed(card_style);
}

Element selection_bar(bool selected) {
  // The style keeps a copy of the cell and the layer takes the original, so the bar fades only
  // because copies share one value: the layer writes the progress and the style reads it. The copy
  // must be captured before the cell is moved away below.
  ProgressCell cell(selected ? 1.0f : 0.0f);
  Element bar = Container(Space(Length::shrink(), Length::shrink()))
                    .width(Length::fixed(3))
                    .height(Length::fixed(18))
                    .themed([cell](const Theme& t) { return selection_bar_style(t, cell.get()); });
  return MotionLayer::with_cell(MotionKind::Selection, std::move(bar), selected, std::move(cell));
}

namespace {

Element section_with_header(Element header, bool expanded, MessageFn on_toggle, Column body) {
  Element button = AnimatedButton(std::move(header))
                       .width(Length::fill())
                       .padding(12)
                       .subtle()
                       .on_press(std::move(on_toggle))
                       .into_element();
  // The body is built whether or not the section is expanded, and the visibility layer decides if
  // it shows. A collapsed section therefore still costs its caller the building of its body.
  Element shown = MotionLayer::visibility(
      fluid_box(std::move(body).spacing(24)).padding(Padding::all(12)), expanded);
  Element column = Column(elements(std::move(button), std::move(shown))).width(Length::fill());
  // Drawn on its own clipped layer: nothing of the section spills out while it scrolls.
  return fluid_box(fluid_box(std::move(column)).width(Length::fill()).themed(panel_style))
      .clip(true);
}

Element section_header_row(std::string_view title_key, bool expanded, Element header_extra) {
  Element title = at_least_tall(fluid_box(help_label(title_key)).width(Length::fill()));
  Element chevron = MotionLayer::drawn(MotionKind::Chevron, ui_icon("icons/chevron-right.svg"),
                                       expanded);
  // The title fills the free width and so pushes the extra items and the chevron to the right end.
  // The spacing of 8 and the 18 px icon make up kSectionChevronRoom, by which controls outside the
  // section line up, so these values must change together.
  return Row(elements(std::move(title), std::move(header_extra), std::move(chevron)))
      .spacing(8)
      .align_items(Alignment::Center)
      .width(Length::fill());
}

}  // namespace

Element collapsible_section(std::string_view title_key, bool expanded, MessageFn on_toggle,
                            Element header_extra, Column body) {
  return section_with_header(section_header_row(title_key, expanded, std::move(header_extra)),
                             expanded, std::move(on_toggle), std::move(body));
}

Element collapsible_section(std::string_view title_key, bool expanded, MessageFn on_toggle,
                            Element header_extra, Column body, Element header_below) {
  // The extra line becomes part of the header button's content, so it lies within the area that
  // sends on_toggle.
  Element header =
      Column(elements(section_header_row(title_key, expanded, std::move(header_extra)),
                      std::move(header_below)))
          .spacing(8)
          .width(Length::fill());
  return section_with_header(std::move(header), expanded, std::move(on_toggle), std::move(body));
}

Element remove_button(MessageFn on_remove) {
  // Read before on_remove is moved into the button below; afterwards its state could no longer be
  // relied on.
  const bool enabled = static_cast<bool>(on_remove);
  Element icon = SvgView(required_icon("icons/trash-2.svg", "Trash icon is bundled"), 18, 18,
                         [enabled](const Theme& t) { return remove_icon_style(t, enabled); });
  // The icon and its padding fill the button exactly: 7 + 18 + 7 = 32. The outer box of 40 then
  // leaves 4 on either side.
  Element button = AnimatedButton(std::move(icon))
                       .padding(7)
                       .width(Length::fixed(32))
                       .height(Length::fixed(32))
                       .danger_subtle()
                       .on_press_maybe(std::move(on_remove))
                       .into_element();
  Element tip = Tooltip(std::move(button), tooltip_text("common.remove"), TooltipPosition::Top)
                    .gap(0)
                    .padding(5)
                    .snap_within_viewport(true)
                    .style(transparent_tip);
  return fluid_box(std::move(tip)).width(Length::fixed(40)).align_x(Alignment::Center);
}

Element search_field_with_clear(Element input, MessageFn clear, std::optional<WidgetId> clear_id) {
  // The input is the stack's first child with or without the cross, so its place in the widget
  // tree stays the same when the cross appears or goes while the user types.
  Stack stack(elements(std::move(input)));
  if (!clear) return stack;
  Element button =
      AnimatedButton(ui_icon("icons/x.svg")).padding(3).subtle().on_press(std::move(clear)).into_element();
  Element tip = Tooltip(std::move(button), tooltip_text("common.clear"), TooltipPosition::Left)
                    .gap(0)
                    .padding(5)
                    .snap_within_viewport(true)
                    .style(transparent_tip);
  Container box = clear_id ? Container(std::move(tip)).id(std::move(*clear_id))
                           : Container(std::move(tip));
  // This box covers the whole field only to place the cross at its right end, centred in height
  // and 5 px in from the edge.
  return std::move(stack).push(std::move(box)
                                   .width(Length::fill())
                                   .height(Length::fill())
                                   .padding(Padding{0, 5, 0, 5})
                                   .align_x(Alignment::End)
                                   .align_y(Alignment::Center));
}

namespace {

// One line shortened to its box at layout; `cut` tells the tip around it whether it was.
class ShortenedText final : public Widget {
 public:
  ShortenedText(std::string text, TextStyle style,
                std::function<std::optional<Color>(const Theme&)> color, std::shared_ptr<bool> cut)
      : text_(std::move(text)), style_(std::move(style)), color_(std::move(color)),
        cut_(std::move(cut)) {}
  LengthSize size() const override { return {Length::shrink(), Length::shrink()}; }
  Node layout(Tree&, TextMeasurer& text, const Limits& limits) override {
    // Only layout writes the flag and the shown text. Drawing and the surrounding tip read what
    // the latest layout decided, so a change of width takes effect with the next one.
    const TextMetrics whole =
        text.measure(text_, style_, std::numeric_limits<float>::infinity(), TextWrap::None);
    *cut_ = whole.width > limits.max.width + 0.5f;
    // A text 100.3 wide in a box of 100 is within the half pixel of tolerance and stays whole,
    // though the node below still reports 100.
    shown_ = *cut_ ? ellipsize(text, text_, style_, limits.max.width) : text_;
    // The height is that of the whole text, so the line keeps its height even when nothing of it
    // fits.
    return Node(limits.resolve(Length::shrink(), Length::shrink(),
                               {std::min(whole.width, limits.max.width), whole.height}));
  }
  void draw(const Tree&, Renderer& renderer, Layout layout, Cursor,
            const Rectangle& viewport) const override {
    const Rectangle bounds = layout.bounds();
    if (!bounds.intersects(viewport)) return;
    // A text shortened to nothing is still handed on, empty, with what it was.
    if (shown_.empty() && !*cut_) return;
    // No colour function and a function that returns no colour both end in the surrounding text
    // colour.
    std::optional<Color> color;
    if (color_) color = color_(current_theme());
    renderer.draw_text(TextRun{shown_, style_, color.value_or(current_text_color()), bounds,
                               TextAlign::Start, TextAlign::Start, TextWrap::None,
                               *cut_ ? text_ : std::string()});
  }

 private:
  std::string text_;
  TextStyle style_;
  std::function<std::optional<Color>(const Theme&)> color_;
  std::shared_ptr<bool> cut_;
  std::string shown_;
};

}  // namespace

Element fitted_text(std::string text, TextStyle style,
                    std::function<std::optional<Color>(const Theme&)> color) {
  // Shared by the line, which writes it at layout, and the tip, which only reads it. It starts out
  // false, so no tip is due before a layout has found the text too wide.
  auto cut = std::make_shared<bool>(false);
  text = bounded_text(std::move(text));
  // Copied after bounding and before the move below, so the tip holds the same bounded text that
  // the line was given.
  std::string whole = text;
  Element shown = ShortenedText(std::move(text), std::move(style), std::move(color), cut);
  return whole_text_tip(std::move(shown), std::move(whole), std::move(cut));
}

Element whole_text_tip(Element content, std::string text, std::shared_ptr<const bool> cut) {
  // The text is bounded here as well, because callers other than fitted_text may pass one of any
  // length.
  return Tooltip(std::move(content), Text(bounded_text(std::move(text))).size(12),
                 TooltipPosition::Bottom)
      .gap(4)
      .padding(6)
      .snap_within_viewport(true)
      .only_while(std::move(cut));
}

std::string ellipsize(TextMeasurer& measurer, std::string_view whole, const TextStyle& style,
                      float max_width) {
  // What does not fit anyway is not measured: a huge text costs what its first characters do.
  const std::string bounded = bounded_text(whole);
  const std::string_view text = bounded;
  const float unbounded = std::numeric_limits<float>::infinity();
  auto width_of = [&](std::string_view s) {
    return measurer.measure(s, style, unbounded, TextWrap::None).width;
  };
  if (max_width >= width_of(text)) return std::string(text);
  static constexpr std::string_view kEllipsis = "\u2026";
  // Past this point the ellipsis alone is known to fit, so the search below has at least one
  // answer for a text with any characters.
  if (width_of(kEllipsis) > max_width) return {};
  // Byte offsets where each prefix of k characters ends, k = 0 .. n - 1.
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so only the first byte of each character is
    // recorded and no cut can split one. For "aé b" the offsets are 0, 1, 3, 4, as é takes two
    // bytes.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
  }
  // Binary search over the entries of `ends`, taking width to grow with length: the first lo
  // entries fit, and those past hi do not. Entry mid - 1 is the prefix of mid - 1 characters. If
  // two of four entries fit, mid is 2 (fits, lo = 2), then 3 (too wide, hi = 2), and one character
  // stays before the ellipsis.
  std::size_t lo = 0, hi = ends.size();
  std::string candidate;
  while (lo < hi) {
    // Rounded up, because with hi = lo + 1 rounding down would give lo again and the loop would
    // never end.
    const std::size_t mid = (lo + hi + 1) / 2;
    candidate.assign(text.substr(0, ends[mid - 1]));
    candidate += kEllipsis;
    if (max_width >= width_of(candidate)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  // Reached only when no character start was found in the text; it keeps lo - 1 from wrapping
  // around below.
  if (lo == 0) return std::string(kEllipsis);
  // Built anew because the candidate holds the last prefix tried, which may be one that was too
  // wide.
  std::string out(text.substr(0, ends[lo - 1]));
  out += kEllipsis;
  return out;
}

std::string ellipsize_text(TextMeasurer& measurer, std::string_view text, float max_width,
                           int text_size) {
  return ellipsize(measurer, text, default_text_style(static_cast<float>(text_size)), max_width);
}

}  // namespace quellmark::ui
