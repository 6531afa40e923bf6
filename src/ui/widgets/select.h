#pragma once

// The drop-down field through which every page offers a choice: the chosen option's label in a
// box with a chevron that turns as the menu opens, Ctrl with the wheel stepping through the
// options, and a menu of animated rows that opens over the page. `Select` is a thin template over
// the option type; everything it does is shared code in `SelectBase`.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/event.h"
#include "toolkit/theme.h"
#include "toolkit/widget.h"
#include "toolkit/widgets.h"
#include "ui/widgets/motion.h"
#include "ui/widgets/styles.h"

namespace quellmark::ui {

// The field's fixed geometry: 14-pixel text on a 1.3 line, padded so the label keeps clear of the
// chevron at the right end.
inline constexpr float kSelectTextSize = 14;
inline constexpr float kSelectLineHeight = 1.3f * kSelectTextSize;
inline constexpr toolkit::Padding kSelectPadding{7, 38, 7, 12};
inline constexpr float kSelectChevronSize = 18;
inline constexpr float kSelectChevronInset = 12;  // from the field's right edge

// The least width of a field that shows a label `widest` wide whole, clear of the chevron.
inline constexpr float select_width_for_label(float widest) {
  return widest + kSelectPadding.left + kSelectPadding.right;
}

// The menu's rows; the overlay sizes and scrolls the menu by the same figures.
inline constexpr float kSelectRowHeight = 40;
inline constexpr float kSelectRowSpacing = 2;
inline constexpr float kSelectMenuPadding = 8;
inline constexpr float kSelectRowPitch = kSelectRowHeight + kSelectRowSpacing;
inline constexpr const char* kSelectOptionsId = "select-options";

// A choice whose text the page made when it built the view; most pages' options.
template <class V>
struct LabeledChoice {
  std::string label;
  V value{};
  friend bool operator==(const LabeledChoice&, const LabeledChoice&) = default;
};

// What outlives a view pass where a field stands in the widget tree.
struct SelectState {
  std::optional<std::size_t> hovered;  // the keyboard highlight in the open menu
  MotionAnimation chevron;             // 0 closed, 1 open
  bool list_shown = false;             // the open menu's list was shown since it opened
};

struct MeasuredLabel {
  std::string text;
  float width = 0;
};

// The field's first child tree: the open flag, the modifiers last seen, and the labels a
// shrinking field measured, kept so an unchanged label is not measured again.
struct PickListState {
  bool open = false;
  toolkit::Modifiers modifiers;
  std::vector<MeasuredLabel> labels;
  std::optional<MeasuredLabel> placeholder;
};

// The menu's list as last laid out, at the origin, and the size it was laid out for. Kept by the
// field while its list stands, so that the many passes a frame and an event make over an open menu
// do not lay a long list out again each time.
struct SelectListLayout {
  toolkit::Size limits;
  toolkit::Node node;
};

// The status the field is drawn in; `over` tells an open field whether the pointer is on it.
struct SelectStatus {
  SelectFieldStatus kind = SelectFieldStatus::Active;
  bool over = false;
  friend bool operator==(const SelectStatus&, const SelectStatus&) = default;
};

// Closes a field's menu: its first child tree starts afresh, the highlight goes, and the layout
// and the next frame are asked for. Publishes and captures nothing; the caller decides both.
void close_select_menu(toolkit::Tree& pick_list, std::optional<std::size_t>& hovered,
                       toolkit::Shell& shell);

// The field's look, with the shown value in its own colour when it has one.
SelectFieldAppearance value_color_field_style(const Theme& theme, SelectFieldStatus status,
                                              std::optional<Color> value_color);
// A menu row's label always carries a colour, so it never takes the button's.
Color option_label_style(const Theme& theme, std::optional<Color> value_color);
ContainerStyle select_menu_container_style(const Theme& theme);

// The frame of the chevron's turn for a field, by its animation.
int select_chevron_frame(const SelectState& state);

// What the open menu picks from: the field's options by position.
class SelectChoices {
 public:
  virtual std::size_t option_count() const = 0;
  // The page's message for a copy of the option at `index`.
  virtual toolkit::AnyMessage choose(std::size_t index) const = 0;

 protected:
  ~SelectChoices() = default;
};

class SelectBase : public toolkit::Widget, public SelectChoices {
 public:
  std::optional<std::size_t> selected_index() const { return selected_index_; }
  toolkit::Length width_rule() const { return width_; }

  toolkit::LengthSize size() const override;
  toolkit::Node layout(toolkit::Tree& tree, toolkit::TextMeasurer& text,
                       const toolkit::Limits& limits) override;
  void draw(const toolkit::Tree& tree, toolkit::Renderer& renderer, toolkit::Layout layout,
            toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  toolkit::Tag tag() const override;
  toolkit::TreeState state() const override;
  std::vector<toolkit::Tree> children() const override;
  void diff(toolkit::Tree& tree) const override;
  void update(toolkit::Tree& tree, const toolkit::Event& event, toolkit::Layout layout,
              toolkit::Cursor cursor, toolkit::Shell& shell,
              const toolkit::Rectangle& viewport) override;
  toolkit::MouseCursor mouse_interaction(const toolkit::Tree& tree, toolkit::Layout layout,
                                         toolkit::Cursor cursor,
                                         const toolkit::Rectangle& viewport) const override;
  std::unique_ptr<toolkit::Overlay> overlay(toolkit::Tree& tree, toolkit::Layout layout,
                                            toolkit::TextMeasurer& text,
                                            const toolkit::Rectangle& viewport,
                                            toolkit::Vector translation) override;
  void operate(toolkit::Tree&, toolkit::Layout layout, toolkit::Operation& operation) override {
    operation.control(toolkit::ControlKind::Field, layout.bounds());
  }

  // How many times this field built its menu's list; for tests and benchmarks.
  int list_builds() const { return list_builds_; }

 protected:
  SelectBase(std::size_t count, std::optional<std::size_t> first,
             std::optional<std::size_t> last, bool has_selected)
      : count_(count), selected_index_(first), last_selected_index_(last),
        has_selected_(has_selected) {}

  // The text of an option; an option type that keeps its text gives it without a copy.
  virtual std::string_view option_text(std::size_t index, std::string& scratch) const = 0;
  virtual std::string_view selected_text(std::string& scratch) const = 0;
  // The value colour of the option at the selected index, when the field has a colour function.
  virtual std::optional<Color> selected_color(const Theme& theme) const = 0;
  // The colour of a menu row's label, holding what it needs for as long as the row lives.
  virtual std::function<std::optional<Color>(const Theme&)> row_label_color(
      std::size_t index) const = 0;

  toolkit::Length width_ = toolkit::Length::shrink();
  std::optional<std::string> placeholder_;
  // Set at each layout to whether the shown label had to be shortened.
  std::shared_ptr<bool> shortened_;

 private:
  // The texts as the field lays them out: at most kMaxLaidOutCharacters characters, cut into
  // `scratch` when longer.
  std::string_view option_label(std::size_t index, std::string& scratch) const;
  std::string_view selected_label(std::string& scratch) const;
  std::string_view placeholder_label(std::string& scratch) const;
  std::optional<std::size_t> wheel_step(float lines) const;
  toolkit::Element build_list(std::optional<std::size_t> hovered) const;
  // The widest of the options' and the placeholder's labels, measured once per text.
  float widest_label(toolkit::Tree& tree, toolkit::TextMeasurer& text) const;

  std::size_t count_;
  std::optional<std::size_t> selected_index_;
  std::optional<std::size_t> last_selected_index_;
  bool has_selected_;
  std::optional<SelectStatus> last_status_;
  // The shown label shortened to the laid-out field; empty while it fits whole.
  std::optional<std::string> shown_label_;
  struct BuiltList {
    std::optional<std::size_t> hovered;
    toolkit::Element list;
  };
  std::optional<BuiltList> option_list_;
  bool list_reconciled_ = false;
  // The list as last laid out; stands while the list and its tree stay as they are.
  std::optional<SelectListLayout> list_layout_;
  int list_builds_ = 0;
};

// The text a field shows for an option: the text itself, or its `label`. An option type without
// a label gives its own `select_label` beside it.
template <class T>
decltype(auto) select_label(const T& option) {
  if constexpr (std::is_same_v<T, std::string>) {
    return (option);
  } else {
    return (option.label);
  }
}

// The options' texts, for a table column that makes room for the widest.
template <class T>
std::vector<std::string> option_labels(const std::vector<T>& options) {
  std::vector<std::string> labels;
  labels.reserve(options.size());
  for (const T& option : options) labels.emplace_back(select_label(option));
  return labels;
}

template <class T>
class Select final : public SelectBase {
 public:
  using OnSelect = std::function<toolkit::AnyMessage(T)>;
  using ValueColor = std::optional<Color> (*)(const T&, const Theme&);

  // The selected value is found among the options by equality, the first equal one counting.
  Select(std::vector<T> options, std::optional<T> selected, OnSelect on_select)
      : SelectBase(options.size(), first_equal(options, selected), last_equal(options, selected),
                   selected.has_value()),
        options_(std::move(options)),
        selected_(std::move(selected)),
        on_select_(std::move(on_select)) {}

  Select&& width(toolkit::Length width) && {
    width_ = width;
    return std::move(*this);
  }
  // Told at each layout whether the field shortened its label to "…".
  Select&& shortened(std::shared_ptr<bool> flag) && {
    shortened_ = std::move(flag);
    return std::move(*this);
  }
  // Shown while no value is selected.
  Select&& placeholder(std::string text) && {
    placeholder_ = std::move(text);
    return std::move(*this);
  }
  // Colours the shown value and every menu row by its option.
  Select&& value_color(ValueColor color) && {
    value_color_ = color;
    return std::move(*this);
  }

  const std::vector<T>& options() const { return options_; }

  std::size_t option_count() const override { return options_.size(); }
  toolkit::AnyMessage choose(std::size_t index) const override {
    if (index >= options_.size() || !on_select_) return {};
    return on_select_(T(options_[index]));
  }

 protected:
  std::string_view option_text(std::size_t index, std::string& scratch) const override {
    return text_of(options_[index], scratch);
  }
  std::string_view selected_text(std::string& scratch) const override {
    return selected_ ? text_of(*selected_, scratch) : std::string_view();
  }
  std::optional<Color> selected_color(const Theme& theme) const override {
    const auto index = selected_index();
    if (value_color_ == nullptr || !index) return std::nullopt;
    return value_color_(options_[*index], theme);
  }
  std::function<std::optional<Color>(const Theme&)> row_label_color(
      std::size_t index) const override {
    if (value_color_ == nullptr) {
      return [](const Theme& theme) -> std::optional<Color> {
        return option_label_style(theme, std::nullopt);
      };
    }
    return [option = options_[index], color = value_color_](const Theme& theme)
               -> std::optional<Color> { return option_label_style(theme, color(option, theme)); };
  }

 private:
  static std::string_view text_of(const T& option, std::string& scratch) {
    if constexpr (std::is_reference_v<decltype(select_label(option))>) {
      return select_label(option);
    } else {
      scratch = select_label(option);
      return scratch;
    }
  }
  static std::optional<std::size_t> first_equal(const std::vector<T>& options,
                                                const std::optional<T>& selected) {
    if (!selected) return std::nullopt;
    for (std::size_t i = 0; i < options.size(); ++i)
      if (options[i] == *selected) return i;
    return std::nullopt;
  }
  static std::optional<std::size_t> last_equal(const std::vector<T>& options,
                                               const std::optional<T>& selected) {
    if (!selected) return std::nullopt;
    for (std::size_t i = options.size(); i-- > 0;)
      if (options[i] == *selected) return i;
    return std::nullopt;
  }

  std::vector<T> options_;
  std::optional<T> selected_;
  OnSelect on_select_;
  ValueColor value_color_ = nullptr;
};

}  // namespace quellmark::ui
