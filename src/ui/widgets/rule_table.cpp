#include "ui/widgets/rule_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "toolkit/controls.h"
#include "toolkit/renderer.h"
#include "toolkit/scrollable.h"
#include "toolkit/theme.h"
#include "toolkit/lazy_column.h"
#include "toolkit/widgets.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/select.h"
#include "ui/widgets/styles.h"

namespace quellmark::ui {

using namespace toolkit;

namespace {

std::optional<Color> secondary_text(const Theme& t) { return t.extended.secondary.base.color; }
std::optional<Color> palette_text(const Theme& t) { return t.palette.text; }

std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

constexpr float kRuleSpacing = 12;
constexpr float kRulePadding = 12;  // around a row's cells
constexpr float kUnbounded = std::numeric_limits<float>::infinity();

float text_width(TextMeasurer& text, std::string_view s, const TextStyle& style) {
  return std::ceil(text.measure(s, style, kUnbounded, TextWrap::None).width);
}

// The room of `count` letters of a word and the ellipsis that may follow them.
float letters_width(TextMeasurer& text, std::size_t count, const TextStyle& style) {
  static constexpr std::string_view kSample = "Abcdefghijklmnopqrstuvwxyz";
  std::string letters;
  while (letters.size() < count) letters += kSample;
  letters.resize(count);
  return text_width(text, letters + "\u2026", style);
}

// A text's width in narrow letters, without measuring it: a character of three or four bytes in
// UTF-8 (East Asian ones among them) counts two.
std::size_t looks_wide(std::string_view s) {
  std::size_t units = 0;
  for (char c : s) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;
    units += byte >= 0xE0 ? 2 : 1;
  }
  return units;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether a word of `s` (between spaces) is wider than the column, counting only Latin words
// unless `every_word`: a Latin word wider than the column would be broken inside it, or drawn
// past its edge.
bool has_word_wider_than(TextMeasurer& text, std::string_view s, const TextStyle& style,
                         float width, bool every_word) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t end = s.find(' ', start);
    if (end == std::string_view::npos) end = s.size();
    const std::string_view word = s.substr(start, end - start);
    if ((every_word || is_ascii(word)) && !word.empty() && text_width(text, word, style) > width)
      return true;
    start = end + 1;
  }
  return false;
}

// A text that takes its cell's width: wrapped over lines while its words fit the cell, otherwise
// one line cut with an ellipsis at the cell's edge. A title's words are never broken; the line
// breaker would break a Chinese one between any two characters ("應用程式名 / 稱"), so a title
// with such a word that is too wide for one line is cut whole. A name's Chinese words may break.
class WrappedOrCut final : public Widget {
 public:
  WrappedOrCut(std::string text, bool title, std::shared_ptr<bool> cut = nullptr)
      : text_(std::move(text)), title_(title), cut_(std::move(cut)) {}
  LengthSize size() const override { return {Length::fill(), Length::shrink()}; }
  Node layout(Tree&, TextMeasurer& text, const Limits& limits) override {
    const float width = limits.max.width;
    const TextStyle style = default_text_style();
    const bool one_line = text_width(text, text_, style) <= width + 0.5f;
    const bool breakable = !title_ || is_ascii(text_);
    const TextMetrics wrapped = text.measure(text_, style, width, TextWrap::Word);
    const bool wraps = one_line || (breakable && wrapped.width <= width + 0.5f &&
                                    !has_word_wider_than(text, text_, style, width, title_));
    if (cut_) *cut_ = !wraps;
    if (wraps) {
      shown_ = text_;
      wrap_ = TextWrap::Word;
      return Node(
          limits.resolve(Length::fill(), Length::shrink(), {wrapped.width, wrapped.height}));
    }
    shown_ = ellipsize_text(text, text_, width, static_cast<int>(style.size));
    wrap_ = TextWrap::None;
    return Node(limits.resolve(Length::fill(), Length::shrink(), {width, style.line_height}));
  }
  void draw(const Tree&, Renderer& renderer, Layout layout, Cursor,
            const Rectangle& viewport) const override {
    const Rectangle bounds = layout.bounds();
    if (!bounds.intersects(viewport) || text_.empty()) return;
    renderer.draw_text(TextRun{shown_, default_text_style(), current_text_color(), bounds,
                               TextAlign::Start, TextAlign::Start, wrap_,
                               shown_ == text_ ? std::string() : text_});
  }

 private:
  std::string text_;
  bool title_;
  std::shared_ptr<bool> cut_;
  std::string shown_;
  TextWrap wrap_ = TextWrap::Word;
};

// The header or a row of a table: each cell laid out at its column's width, measured in the
// row's own width, so the header and every row line up.
class ColumnsRow final : public Flex {
 public:
  ColumnsRow(RuleColumns columns, std::vector<Element> cells, Alignment align)
      : Flex(Axis::Horizontal, std::move(cells)), columns_(std::move(columns)) {
    width_ = Length::fill();
    spacing_ = kRuleSpacing;
    align_ = align;
  }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override {
    const std::vector<float> widths = rule_column_widths(*columns_, limits.max.width, text);
    NodeList laid_out(children_.size());
    const std::span<Node> nodes = laid_out.edit();
    float x = 0;
    float height = 0;
    for (std::size_t i = 0; i < children_.size(); ++i) {
      const float w = i < widths.size() ? widths[i] : 0;
      const Limits cell{{w, 0}, {w, limits.max.height}};
      Node node = children_[i].widget().layout(tree.children[i], text, cell);
      node.move_to({x, 0});
      x += w + spacing_;
      height = std::max(height, node.size().height);
      nodes[i] = std::move(node);
    }
    if (align_ == Alignment::Center)
      for (Node& node : nodes) node.bounds.y = (height - node.size().height) / 2;
    const float used = children_.empty() ? 0 : x - spacing_;
    const float width = std::isfinite(limits.max.width) ? limits.max.width : used;
    return Node(Size{std::max(width, limits.min.width), std::max(height, limits.min.height)},
                std::move(laid_out));
  }

 private:
  RuleColumns columns_;
};

// The columns of a table whose page gave only titles.
RuleColumns plain_columns(bool status_column, std::vector<std::string> titles) {
  std::vector<RuleColumn> extra;
  extra.reserve(titles.size());
  for (std::string& title : titles) extra.push_back(RuleColumn{std::move(title)});
  return rule_columns(status_column, std::move(extra));
}

// The least width a table's row needs: every column at its least, the spacing and the row's own
// padding.
float least_row_width(std::span<const RuleColumn> columns, TextMeasurer& text) {
  const std::vector<float> widths = rule_column_widths(columns, kUnbounded, text);
  const float spacing = kRuleSpacing * static_cast<float>(widths.empty() ? 0 : widths.size() - 1);
  return std::accumulate(widths.begin(), widths.end(), 0.0f) + spacing + 2 * kRulePadding;
}

// The width a table that scrolls sideways anyway is pinned to: a column of drop-downs gets its
// widest label's room there, whatever less it would keep on a page it fits.
float scrolled_row_width(std::span<const RuleColumn> columns, TextMeasurer& text) {
  std::vector<RuleColumn> roomy(columns.begin(), columns.end());
  for (RuleColumn& column : roomy)
    if (!column.fit.empty()) column.least = 0;
  return least_row_width(roomy, text);
}

// Lays its content out exactly `width` wide, however wide the space: in a sideways scroller the
// table's filling parts would otherwise take an unbounded width.
class PinnedWidth final : public Widget {
 public:
  PinnedWidth(Element content, std::shared_ptr<const float> width)
      : content_(std::move(content)), width_(std::move(width)) {}
  LengthSize size() const override { return {Length::fixed(*width_), Length::shrink()}; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override {
    const Limits pinned{{*width_, limits.min.height}, {*width_, limits.max.height}};
    Node node = content_.widget().layout(tree.children[0], text, pinned);
    const Size size = node.size();
    return Node(size, std::move(node));
  }
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override {
    content_.widget().draw(tree.children[0], renderer, layout.child(0), cursor, viewport);
  }
  std::vector<Tree> children() const override {
    std::vector<Tree> c;
    c.emplace_back(content_);
    return c;
  }
  void diff(Tree& tree) const override {
    if (tree.children.size() != 1) {
      tree.children = children();
      return;
    }
    tree.children[0].diff(content_);
  }
  void operate(Tree& tree, Layout layout, Operation& operation) override {
    content_.widget().operate(tree.children[0], layout.child(0), operation);
  }
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override {
    content_.widget().update(tree.children[0], event, layout.child(0), cursor, shell, viewport);
  }
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override {
    return content_.widget().mouse_interaction(tree.children[0], layout.child(0), cursor,
                                               viewport);
  }
  std::unique_ptr<Overlay> overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                   const Rectangle& viewport, Vector translation) override {
    return content_.widget().overlay(tree.children[0], layout.child(0), text, viewport,
                                     translation);
  }

 private:
  Element content_;
  std::shared_ptr<const float> width_;
};

// A table shown as it is while its columns get their least widths, and scrolled sideways where
// they do not, rather than squeezing its drop-downs: at the width where every drop-down reads
// whole.
class RoomyTable final : public Widget {
 public:
  // `least` is where the layout leaves the width for the sideways table to be pinned to.
  RoomyTable(RuleColumns columns, Element fitted, Element sideways, std::shared_ptr<float> least,
             float outside)
      : columns_(std::move(columns)), fitted_(std::move(fitted)), sideways_(std::move(sideways)),
        least_(std::move(least)), outside_(outside) {}
  LengthSize size() const override { return {Length::fill(), Length::shrink()}; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override {
    const float least = least_row_width(*columns_, text) + outside_;
    scrolled_ = std::isfinite(limits.max.width) && limits.max.width + 0.5f < least;
    *least_ = scrolled_ ? scrolled_row_width(*columns_, text) + outside_ : least;
    Node node = shown().widget().layout(tree.children[index()], text, limits);
    const Size size = node.size();
    return Node(size, std::move(node));
  }
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override {
    shown().widget().draw(tree.children[index()], renderer, layout.child(0), cursor, viewport);
  }
  std::vector<Tree> children() const override {
    std::vector<Tree> c;
    c.emplace_back(fitted_);
    c.emplace_back(sideways_);
    return c;
  }
  void diff(Tree& tree) const override {
    if (tree.children.size() != 2) {
      tree.children = children();
      return;
    }
    tree.children[0].diff(fitted_);
    tree.children[1].diff(sideways_);
  }
  void operate(Tree& tree, Layout layout, Operation& operation) override {
    shown().widget().operate(tree.children[index()], layout.child(0), operation);
  }
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override {
    shown().widget().update(tree.children[index()], event, layout.child(0), cursor, shell,
                            viewport);
  }
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override {
    return shown().widget().mouse_interaction(tree.children[index()], layout.child(0), cursor,
                                              viewport);
  }
  std::unique_ptr<Overlay> overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                   const Rectangle& viewport, Vector translation) override {
    return shown().widget().overlay(tree.children[index()], layout.child(0), text, viewport,
                                    translation);
  }

 private:
  std::size_t index() const { return scrolled_ ? 1 : 0; }
  const Element& shown() const { return scrolled_ ? sideways_ : fitted_; }
  Element& shown() { return scrolled_ ? sideways_ : fitted_; }

  RuleColumns columns_;
  Element fitted_;
  Element sideways_;
  std::shared_ptr<float> least_;
  float outside_;
  bool scrolled_ = false;
};

}  // namespace

Element table_header(RuleColumns columns) {
  std::vector<Element> titles;
  titles.reserve(columns->size());
  for (const RuleColumn& column : *columns) {
    if (column.width > 0)
      titles.push_back(column_title(column.title, Length::fill(), column.centred));
    else
      titles.push_back(WrappedOrCut(column.title, true));
  }
  return ColumnsRow(std::move(columns), std::move(titles), Alignment::Start);
}

Element table_cells(RuleColumns columns, std::vector<Element> cells) {
  return ColumnsRow(std::move(columns), std::move(cells), Alignment::Center);
}

RuleColumns rule_columns(bool status_column, std::vector<RuleColumn> extra, bool readable_names) {
  std::vector<RuleColumn> columns;
  columns.reserve(extra.size() + 5);
  columns.push_back({translate_or_key("common.enable"), kEnableColumn});
  if (status_column) columns.push_back({translate_or_key("common.status"), kStatusColumn});
  // Below its least the app's icon would leave its name no letter.
  columns.push_back({translate_or_key("process_list.app_name"), 0, 2, {}, false,
                     kLeastNameColumn});
  columns.push_back({translate_or_key("process_list.executable_path"), 0, 3, {}, false,
                     readable_names ? kLeastPathColumn : 0});
  for (RuleColumn& column : extra) {
    // Only the labels a layout would measure are kept: every row's layout reads them.
    std::vector<std::string> fit;
    if (column.fit.size() > kMeasuredFitLabels) {
      for (std::size_t i : widest_looking(column.fit, kMeasuredFitLabels))
        fit.push_back(std::move(column.fit[i]));
    } else {
      fit = std::move(column.fit);
    }
    columns.push_back({std::move(column.title), 0,
                       column.portion > 0 ? column.portion : std::uint16_t{2}, std::move(fit),
                       false, column.least, column.least_letters});
  }
  columns.push_back({translate_or_key("common.actions"), kActionsColumn, 0, {}, true});
  return std::make_shared<const std::vector<RuleColumn>>(std::move(columns));
}

std::vector<float> rule_column_widths(std::span<const RuleColumn> columns, float width,
                                      TextMeasurer& text) {
  const TextStyle title_style = default_text_style();
  const TextStyle field_style = default_text_style(kSelectTextSize);
  const std::size_t n = columns.size();
  std::vector<float> widths(n, 0);
  std::vector<float> floors(n, 0);
  // Each flexible column's own least: what it names, and its letters' room.
  std::vector<float> leasts(n, 0);
  float free = width - kRuleSpacing * static_cast<float>(n > 0 ? n - 1 : 0);
  std::vector<std::size_t> flexible;
  for (std::size_t i = 0; i < n; ++i) {
    const RuleColumn& column = columns[i];
    if (column.width > 0) {
      widths[i] = std::max(column.width, text_width(text, column.title, title_style));
      free -= widths[i];
      continue;
    }
    leasts[i] = column.least;
    if (column.least_letters > 0)
      leasts[i] = std::max(leasts[i], letters_width(text, column.least_letters, title_style));
    auto measure_label = [&](const std::string& label) {
      floors[i] = std::max(floors[i], select_width_for_label(text_width(text, label, field_style)));
    };
    if (column.fit.size() > kMeasuredFitLabels) {
      for (std::size_t k : widest_looking(column.fit, kMeasuredFitLabels))
        measure_label(column.fit[k]);
    } else {
      for (const std::string& label : column.fit) measure_label(label);
    }
    flexible.push_back(i);
  }
  if (!std::isfinite(free)) {
    // A row that may take any width takes what its columns need at least.
    for (std::size_t i : flexible) {
      const float least = leasts[i];
      widths[i] = least > 0 ? least : std::max(floors[i], kLeastTextColumn);
    }
    return widths;
  }
  free = std::max(free, 0.0f);
  float portions = 0, floored = 0, text_least = 0;
  for (std::size_t i : flexible) {
    portions += columns[i].portion;
    floored += floors[i];
    if (floors[i] == 0) text_least += leasts[i] > 0 ? leasts[i] : kLeastTextColumn;
  }
  if (portions <= 0) return widths;
  auto plain_share = [&](std::size_t i) { return free * columns[i].portion / portions; };

  const float for_floors = free - text_least;
  // A drop-down column's floor is its widest label's room; a text column's, its least.
  auto floor_of = [&](std::size_t i) {
    if (floors[i] > 0) return floors[i];
    return leasts[i] > 0 ? leasts[i] : kLeastTextColumn;
  };
  if (floored <= for_floors) {
    // Columns whose share is below their floor take the floor; the others share the rest.
    std::vector<std::size_t> open = flexible;
    float rest = free;
    for (bool changed = true; changed;) {
      changed = false;
      float open_portions = 0;
      for (std::size_t i : open) open_portions += columns[i].portion;
      for (auto it = open.begin(); it != open.end();) {
        if (open_portions > 0 && rest * columns[*it].portion / open_portions < floor_of(*it)) {
          widths[*it] = floor_of(*it);
          rest -= floor_of(*it);
          it = open.erase(it);
          changed = true;
        } else {
          ++it;
        }
      }
      if (!changed) {
        for (std::size_t i : open) widths[i] = rest * columns[i].portion / open_portions;
      }
    }
    return widths;
  }
  // Too narrow for every label: the drop-downs give up room in proportion, never below their
  // plain share, and the text columns share what is left.
  float rest = free;
  float text_portions = 0;
  for (std::size_t i : flexible) {
    if (floors[i] == 0) {
      text_portions += columns[i].portion;
      continue;
    }
    widths[i] = std::max(plain_share(i), std::max(for_floors, 0.0f) * floors[i] / floored);
    rest -= widths[i];
  }
  rest = std::max(rest, 0.0f);
  for (std::size_t i : flexible)
    if (floors[i] == 0 && text_portions > 0) widths[i] = rest * columns[i].portion / text_portions;
  return widths;
}

std::vector<std::size_t> widest_looking(std::span<const std::string> labels, std::size_t count) {
  std::vector<std::pair<std::size_t, std::size_t>> looks;  // (width, position)
  looks.reserve(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) looks.emplace_back(looks_wide(labels[i]), i);
  if (looks.size() > count) {
    std::nth_element(looks.begin(), looks.begin() + static_cast<std::ptrdiff_t>(count),
                     looks.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    looks.resize(count);
  }
  std::vector<std::size_t> positions;
  positions.reserve(looks.size());
  for (const auto& look : looks) positions.push_back(look.second);
  return positions;
}

std::uint64_t path_row_key(std::string_view path) {
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL;
  std::uint64_t v2 = 0x6c7967656e657261ULL, v3 = 0x7465646279746573ULL;
  auto round = [&] {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  };
  std::string bytes(path);
  bytes.push_back(static_cast<char>(0xFF));
  const std::size_t length = bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t m = 0;
    for (int k = 0; k < 8; ++k)
      m |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
    v3 ^= m;
    round();
    v0 ^= m;
  }
  std::uint64_t last = static_cast<std::uint64_t>(length & 0xFF) << 56;
  for (int k = 0; i + k < length; ++k)
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xFF;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

Element status_badge(std::string_view key) {
  const std::string tone(key);
  return Container(Text(translate_or_key(key)).size(12).wrap(TextWrap::None))
      .padding(Padding::symmetric(4, 8))
      .themed([tone](const Theme& t) { return status_pill_style(t, tone); });
}

Element column_title(std::string text, Length width, bool centred) {
  return Text(std::move(text)).width(width).align_x(centred ? TextAlign::Center : TextAlign::Start);
}

Element path_cell(std::string_view path, std::uint16_t share) {
  return Container(fitted_text(std::string(path), default_text_style(), secondary_text))
      .width(Length::fill_portion(share))
      .clip(true);
}

Element app_cell(platform::PathResolver& paths, std::string_view path,
                 std::span<const RunningApp> apps, std::uint16_t share) {
  const RunningApp* app = matching_app(paths, path, apps);
  Element row = Row(elements(app_icon_cell(app),
                             fitted_text(app_display_name(app, path), default_text_style(),
                                         palette_text)))
                    .spacing(8)
                    .align_items(Alignment::Center);
  return Container(std::move(row)).width(Length::fill_portion(share)).clip(true);
}

Element app_rule_table(std::optional<std::string> extra_column_header, RuleRows rows,
                       std::string empty_message) {
  std::vector<std::string> extra;
  if (extra_column_header) extra.push_back(std::move(*extra_column_header));
  return rule_table(true, std::move(extra), std::move(rows), std::move(empty_message));
}

Element rule_table(bool status_column, std::vector<std::string> extra_column_headers,
                   RuleRows rows, std::string empty_message) {
  return rule_table(plain_columns(status_column, std::move(extra_column_headers)), std::move(rows),
                    std::move(empty_message));
}

Element rule_table(RuleColumns columns, RuleRows rows, std::string empty_message) {
  auto card = [&] {
    Element head = table_header(columns);
    Element body = rows.keys.empty()
                       ? Element(Container(Text(empty_message).themed(secondary_text))
                                     .padding(Padding::all(16)))
                       : Element(LazyKeyedColumn(rows.keys, rows.build));
    return section_card(std::move(head), std::move(body));
  };
  // The card's border is all that lies outside the rows.
  return sideways_when_narrow(columns, card, 2);
}

Element sideways_when_narrow(RuleColumns columns, const std::function<Element()>& build,
                             float outside) {
  Element fitted = build();
  // In a sideways scroller the table is as wide as its columns' least widths.
  auto least = std::make_shared<float>(0.0f);
  Element sideways = Scrollable(PinnedWidth(build(), least))
                         .direction(ScrollDirection::Horizontal)
                         .width(Length::fill());
  return RoomyTable(std::move(columns), std::move(fitted), std::move(sideways), std::move(least),
                    outside);
}

Element rule_name_text(std::string name) {
  auto cut = std::make_shared<bool>(false);
  name = bounded_text(std::move(name));
  std::string whole = name;
  return whole_text_tip(WrappedOrCut(std::move(name), false, cut), std::move(whole),
                        std::move(cut));
}

Element app_rule_table_row(platform::PathResolver& paths, std::string_view executable_path,
                           std::span<const RunningApp> running_apps, Element enable_cell,
                           Element status_cell, std::vector<Element> extra_cells,
                           Element actions_cell) {
  return rule_table_row(paths, executable_path, running_apps, std::move(enable_cell),
                        std::move(status_cell), std::move(extra_cells), std::move(actions_cell));
}

Element rule_table_row(platform::PathResolver& paths, std::string_view executable_path,
                       std::span<const RunningApp> running_apps, Element enable_cell,
                       std::optional<Element> status_cell, std::vector<Element> extra_cells,
                       Element actions_cell) {
  // Only the fixed columns' titles and the drop-downs' labels shape the widths; a table that
  // names neither keeps the page's titles out of its rows.
  RuleColumns columns =
      plain_columns(status_cell.has_value(), std::vector<std::string>(extra_cells.size()));
  return rule_table_row(std::move(columns), paths, executable_path, running_apps,
                        std::move(enable_cell), std::move(status_cell), std::move(extra_cells),
                        std::move(actions_cell));
}

Element rule_table_row(RuleColumns columns, platform::PathResolver& paths,
                       std::string_view executable_path, std::span<const RunningApp> running_apps,
                       Element enable_cell, std::optional<Element> status_cell,
                       std::vector<Element> extra_cells, Element actions_cell) {
  std::vector<Element> cells;
  cells.reserve(extra_cells.size() + 5);
  cells.push_back(fluid_box(std::move(enable_cell)).width(Length::fill()));
  if (status_cell) cells.push_back(fluid_box(std::move(*status_cell)).width(Length::fill()));
  cells.push_back(app_cell(paths, executable_path, running_apps, 1));
  cells.push_back(path_cell(executable_path, 1));
  for (Element& cell : extra_cells)
    cells.push_back(fluid_box(std::move(cell)).width(Length::fill()));
  cells.push_back(std::move(actions_cell));
  return Container(table_cells(std::move(columns), std::move(cells)))
      .width(Length::fill())
      .padding(Padding::all(kRulePadding));
}

Element ruled_row(Element row) {
  Element line = Container(Space(Length::fill(), Length::fixed(1)))
                     .width(Length::fill())
                     .height(Length::fixed(1))
                     .themed([](const Theme& t) {
                       ContainerStyle st;
                       st.background = t.extended.background.strong.color;
                       return st;
                     });
  return Column(elements(std::move(row), std::move(line))).width(Length::fill());
}

Element rule_search_row(std::string search, AppCandidates candidates, PathMessageFn on_search,
                        MessageFn on_browse, MessageFn on_add, std::string_view search_id,
                        std::string_view add_id) {
  auto row = [search = std::move(search), candidates = std::move(candidates),
              on_search = std::move(on_search), on_browse = std::move(on_browse),
              on_add = std::move(on_add), search_id = std::string(search_id),
              add_id = std::string(add_id)](Size offered, TextMeasurer& measurer) -> Element {
    constexpr float kSpacing = 8;
    constexpr float kAddPadding = 10;
    const bool searching = !search.empty();
    Element picker = AppPicker(app_picker_field(search, on_search), candidates, on_search,
                               on_browse);
    // The clear button lies over the end of the field.
    MessageFn clear;
    if (searching) clear = [on_search] { return on_search(std::string()); };
    Element field = search_field_with_clear(std::move(picker), std::move(clear));
    // Every rule page's Add has the one primary look.
    Element button = AnimatedButton(Text(translate_or_key("common.add")))
                         .padding(5, kAddPadding)
                         .primary()
                         .on_press_maybe(on_add)
                         .into_element();
    // The field keeps its own width beside the button where the row has it, and gives way
    // first where it does not: the button is never squeezed.
    Tree measured(button);
    const float button_width =
        button.widget().layout(measured, measurer, Limits::none()).size().width;
    const float field_room = std::max(0.0f, offered.width - button_width - kSpacing);
    return Row(elements(Container(std::move(field)).id(WidgetId{search_id}).max_width(field_room),
                        Container(std::move(button)).id(WidgetId{add_id})))
        .spacing(kSpacing)
        .align_items(Alignment::Center)
        .width(Length::fill());
  };
  return Responsive(std::move(row)).stable(true).lengths({Length::fill(), Length::shrink()});
}

}  // namespace quellmark::ui
