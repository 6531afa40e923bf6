/*
 * Lays out a row of tab buttons whose widths follow their labels. The builder at the end turns
 * each entry into a filling cell around a button and hands the cells, with a copy of their labels,
 * to a custom row. That row lays its cells out three times: unbounded to learn their natural
 * widths, at their allotted widths to find a common height, and at the exact final size to place
 * them. When space is short, labels wrap at spaces, so the longest word sets how narrow a tab
 * should get.
 */
#include "ui/widgets/tab_bar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string_view>

#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/widgets/styles.h"

namespace quellmark::ui {

using namespace toolkit;

namespace {

// The widest space-separated part of `label`: what its tab keeps on one line when it wraps.
float widest_part(TextMeasurer& text, std::string_view label, const TextStyle& style) {
  const float unbounded = std::numeric_limits<float>::infinity();
  float widest = 0;
  std::size_t start = 0;
  while (start < label.size()) {
    // Doubled spaces give an empty part, which is skipped. The last part ends at the label's end,
    // so start passes the size and the loop stops; an empty label gives 0.
    std::size_t end = label.find(' ', start);
    if (end == std::string_view::npos) end = label.size();
    if (end > start)
      widest = std::max(widest, text.measure(label.substr(start, end - start), style, unbounded,
                                             TextWrap::None)
                                    .width);
    start = end + 1;
  }
  return widest;
}

// Used both for the button's side padding and for the least width in layout, so the two stay in
// step.
constexpr float kTabPadding = 8;
constexpr float kTabLinePadding = 6;

// Needs one label per tab, in the same order, since layout reads both by one index.
class TabRow final : public Flex {
 public:
  TabRow(std::vector<Element> tabs, std::vector<std::string> labels, float spacing,
         float least_height)
      : Flex(Axis::Horizontal, std::move(tabs)),
        labels_(std::move(labels)),
        least_height_(least_height) {
    spacing_ = spacing;
    width_ = Length::fill();
  }

  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override {
    const float unbounded = std::numeric_limits<float>::infinity();
    const std::size_t n = children_.size();
    // Leaving early keeps n - 1 below from wrapping around and shares from dividing by zero.
    if (n == 0) return Node(limits.resolve(Length::fill(), Length::shrink(), {}));
    // Must match the text size set in tab_button, or the least widths would be measured for
    // another font size.
    const TextStyle style = default_text_style(14);
    std::vector<float> natural(n), least(n);
    for (std::size_t i = 0; i < n; ++i) {
      Limits measuring{{0, 0}, {unbounded, unbounded}};
      measuring.compress_width = measuring.compress_height = true;
      natural[i] = children_[i].widget().layout(tree.children[i], text, measuring).size().width;
      least[i] = std::min(natural[i], widest_part(text, labels_[i], style) + 2 * kTabPadding);
    }
    const float gaps = spacing_ * static_cast<float>(n - 1);
    // With no finite width to share out, or when asked to compress, each tab just keeps its
    // natural width.
    const bool bounded = std::isfinite(limits.max.width) && !limits.compress_width;
    const float room = bounded ? std::max(limits.max.width - gaps, 0.0f) : 0;
    const std::vector<float> widths = bounded ? shares(natural, least, room) : natural;
    // Every tab as tall as the tallest label makes one, and at least the bar's own height.
    float height = least_height_;
    for (std::size_t i = 0; i < n; ++i) {
      Limits at{{widths[i], 0}, {widths[i], unbounded}};
      at.compress_height = true;
      height =
          std::max(height, children_[i].widget().layout(tree.children[i], text, at).size().height);
    }
    // The parent's limit wins even over the least height.
    if (std::isfinite(limits.max.height)) height = std::min(height, limits.max.height);
    NodeList laid_out(n);
    const std::span<Node> nodes = laid_out.edit();
    float x = 0;
    for (std::size_t i = 0; i < n; ++i) {
      nodes[i] = children_[i].widget().layout(tree.children[i], text,
                                              Limits::exact({widths[i], height}));
      nodes[i].move_to({x, 0});
      x += widths[i] + (i + 1 < n ? spacing_ : 0);
    }
    const float width = bounded ? std::max(limits.max.width, x) : x;
    return Node({width, height}, std::move(laid_out));
  }

 private:
  // Equal shares while every label fits one; else each its label's width and the rest shared
  // out; else each its longest word and the rest shared by what each label lacks of its width.
  static std::vector<float> shares(const std::vector<float>& natural,
                                   const std::vector<float>& least, float room) {
    const std::size_t n = natural.size();
    const float equal = room / static_cast<float>(n);
    float natural_sum = 0, least_sum = 0, widest = 0;
    for (std::size_t i = 0; i < n; ++i) {
      natural_sum += natural[i];
      least_sum += least[i];
      widest = std::max(widest, natural[i]);
    }
    std::vector<float> out(n, equal);
    // The half unit of slack keeps tabs equal when a label is only marginally too wide.
    if (widest <= equal + 0.5f) return out;
    // For example, room 300 and naturals 50, 60, 130 leave 60 spare, so the tabs get 70, 80 and
    // 150.
    if (natural_sum <= room) {
      for (std::size_t i = 0; i < n; ++i)
        out[i] = natural[i] + (room - natural_sum) / static_cast<float>(n);
      return out;
    }
    if (least_sum <= room) {
      // Above zero here, because least_sum <= room < natural_sum. With room 300, naturals 60, 100,
      // 200 and leasts 60, 70, 110, the spare 60 covers half of the lacking 120, giving 60, 85 and
      // 155.
      const float lacking = natural_sum - least_sum;
      for (std::size_t i = 0; i < n; ++i)
        out[i] = least[i] + (natural[i] - least[i]) * (room - least_sum) / lacking;
      return out;
    }
    // Not even the longest words fit side by side: each takes its part by its longest word.
    for (std::size_t i = 0; i < n; ++i)
      out[i] = least_sum > 0 ? room * least[i] / least_sum : equal;
    return out;
  }

  std::vector<std::string> labels_;
  float least_height_;
};

Element tab_button(std::string label, bool selected, MessageFn on_press) {
  Element text = Text(std::move(label)).size(14).align_x(TextAlign::Center).width(Length::fill());
  return segmented_choice_face(std::move(text), Alignment::Center, selected)
      .width(Length::fill())
      .height(Length::fill())
      .padding(Padding{kTabLinePadding, kTabPadding, kTabLinePadding, kTabPadding})
      .selected(selected, segmented_choice_style)
      .on_press(std::move(on_press))
      .into_element();
}

}  // namespace

Element tab_bar(std::vector<TabEntry> tabs, float spacing, float least_height) {
  std::vector<Element> cells;
  std::vector<std::string> labels;
  for (TabEntry& tab : tabs) {
    // Copied before the next line moves the string into the button.
    labels.push_back(tab.label);
    Container cell(tab_button(std::move(tab.label), tab.selected, std::move(tab.on_press)));
    if (tab.id) {
      cells.push_back(std::move(cell).id(std::move(*tab.id)).width(Length::fill()).height(Length::fill()));
    } else {
      cells.push_back(std::move(cell).width(Length::fill()).height(Length::fill()));
    }
  }
  return TabRow(std::move(cells), std::move(labels), spacing, least_height);
}

}  // namespace quellmark::ui
