/*
 * Declares controls as value objects that a caller builds by chaining rvalue setters on a
 * temporary and the toolkit then drives through the Widget overrides. Sizes are requested through
 * size(), resolved in layout, and the resulting Layout is what drawing and event handling work
 * from. Callbacks are stored as std::function objects that yield an AnyMessage, so a control can
 * carry any message type without being a template itself. For buttons and toggles an empty
 * callback is also the disabled state, with no separate flag to keep in step. The checkbox and the
 * toggler differ only in mark, style and drawing; ToggleControl does the rest.
 */
#pragma once

// The leaf controls: text, button, checkbox, toggler, slider, image and icon. Each takes its
// colours at draw time from a style function over the theme in use and its interaction status.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "toolkit/icon.h"
#include "toolkit/renderer.h"
#include "toolkit/theme.h"
#include "toolkit/widget.h"
#include "toolkit/widgets.h"

namespace quellmark::toolkit {

// Text drawn by controls and the text widget unless told otherwise.
inline constexpr float kDefaultTextSize = 14;
inline constexpr std::uint16_t kDefaultTextWeight = 600;
TextStyle default_text_style(float size = kDefaultTextSize);

// --- Text

class Text final : public Widget {
 public:
  explicit Text(std::string content) : content_(std::move(content)) {}
  // Sets the line height along with the size, so size(20) gives lines of 26. Any line height set
  // earlier in the chain is overwritten. The setters are rvalue-qualified and return the same
  // object, so they chain on a temporary or on a moved control, not on a plain named one.
  Text&& size(float pixels) && {
    style_.size = pixels;
    style_.line_height = 1.3f * pixels;
    return std::move(*this);
  }
  Text&& weight(std::uint16_t w) && {
    style_.weight = w;
    return std::move(*this);
  }
  Text&& family(std::string f) && {
    style_.family = std::move(f);
    return std::move(*this);
  }
  // An absolute height in pixels, not a factor of the text size. Call it after size, which would
  // otherwise replace it with 1.3 times the new size.
  Text&& line_height(float pixels) && {
    style_.line_height = pixels;
    return std::move(*this);
  }
  QUELLMARK_TOOLKIT_SETTER(Text, color, color_, std::optional<Color>)
  // The colour from the theme at draw time; an empty answer keeps the surrounding colour.
  QUELLMARK_TOOLKIT_SETTER(Text, themed, color_fn_,
                           std::function<std::optional<Color>(const Theme&)>)
  QUELLMARK_TOOLKIT_SETTER(Text, width, width_, Length)
  QUELLMARK_TOOLKIT_SETTER(Text, height, height_, Length)
  QUELLMARK_TOOLKIT_SETTER(Text, align_x, align_x_, TextAlign)
  QUELLMARK_TOOLKIT_SETTER(Text, align_y, align_y_, TextAlign)
  QUELLMARK_TOOLKIT_SETTER(Text, wrap, wrap_, TextWrap)

  const std::string& content() const { return content_; }
  const TextStyle& style() const { return style_; }

  // Reports the lengths that were asked for, not measured ones; the text measurer is only handed
  // to layout, so a shrink length is resolved there.
  LengthSize size() const override { return {width_, height_}; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;

 private:
  std::string content_;
  TextStyle style_ = default_text_style();
  // Kept apart from style_ because it may be unset, which is different from any real colour,
  // transparent included.
  std::optional<Color> color_;
  // Holds a function and not a colour because the theme is not known while the widget is being
  // built.
  std::function<std::optional<Color>(const Theme&)> color_fn_;
  Length width_ = Length::shrink();
  Length height_ = Length::shrink();
  TextAlign align_x_ = TextAlign::Start;
  TextAlign align_y_ = TextAlign::Start;
  TextWrap wrap_ = TextWrap::Word;
};

// --- Button

enum class ButtonStatus : std::uint8_t { Active, Hovered, Pressed, Disabled };

// The defaults are fully transparent, so a style function that leaves the shadow alone gets an
// invisible one.
struct Shadow {
  Color color = Color::transparent();
  Vector offset;
  float blur = 0;
};

// The complete answer of a style function for one status. Nothing is merged in from another status
// here, so a custom style has to fill in what it wants for each of them.
struct ButtonAppearance {
  std::optional<Color> background;
  Color text_color;
  Border border;
  Shadow shadow;
};

using ButtonStyleFn = std::function<ButtonAppearance(const Theme&, ButtonStatus)>;

// The toolkit's own looks: a filled primary button and a quiet one that only shows on hover.
ButtonAppearance button_primary(const Theme& theme, ButtonStatus status);
ButtonAppearance button_text(const Theme& theme, ButtonStatus status);

class Button final : public Widget {
 public:
  // Takes over the content, which is a whole element and not just a string, so a button can wrap
  // an icon, a row or any other widget.
  explicit Button(Element content) : content_(std::move(content)) {}
  // Without a message the button is disabled.
  template <class M>
  Button&& on_press(M message) && {
    // Each call copies the stored message and leaves the original in place, so the same button can
    // be pressed many times. The message type must therefore be copyable, which std::function also
    // demands of what it holds.
    on_press_ = [m = std::move(message)] { return AnyMessage(m); };
    return std::move(*this);
  }
  template <class M>
  Button&& on_press_maybe(std::optional<M> message) && {
    // An empty optional leaves on_press_ as it was: a fresh button stays disabled, but a message
    // set earlier in the chain is kept. To clear one, pass an empty function to on_press_with.
    if (message) on_press_ = [m = std::move(*message)] { return AnyMessage(m); };
    return std::move(*this);
  }
  // For builders that carry a page's message without knowing its type; empty disables.
  Button&& on_press_with(std::function<AnyMessage()> make) && {
    // Replaces whatever was set before. The function is stored unwrapped, so an empty one makes
    // enabled() return false.
    on_press_ = std::move(make);
    return std::move(*this);
  }
  QUELLMARK_TOOLKIT_SETTER(Button, padding, padding_, Padding)
  QUELLMARK_TOOLKIT_SETTER(Button, width, width_, Length)
  QUELLMARK_TOOLKIT_SETTER(Button, height, height_, Length)
  QUELLMARK_TOOLKIT_SETTER(Button, style, style_, ButtonStyleFn)
  QUELLMARK_TOOLKIT_SETTER(Button, clip, clip_, bool)

  bool enabled() const { return static_cast<bool>(on_press_); }

  LengthSize size() const override { return {width_, height_}; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;
  Tag tag() const override;
  TreeState state() const override;
  // Button is the one control here that holds another widget, so it also takes part in building
  // and diffing child trees and can pass on an overlay. Keep children and diff in agreement about
  // content_, or the content's state will not line up with its tree.
  std::vector<Tree> children() const override;
  void diff(Tree& tree) const override;
  void operate(Tree& tree, Layout layout, Operation& operation) override;
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override;
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override;
  std::unique_ptr<Overlay> overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                   const Rectangle& viewport, Vector translation) override;

 private:
  // Needs the tree as well as the cursor: the position alone can tell hovered from active, but not
  // whether a press is under way, and the widget has no field for that.
  ButtonStatus status(const Tree& tree, Layout layout, Cursor cursor) const;

  Element content_;
  // Empty means disabled; enabled() tests exactly this, so check it before calling, as calling an
  // empty std::function throws.
  std::function<AnyMessage()> on_press_;
  Padding padding_ = Padding::symmetric(5, 10);
  Length width_ = Length::shrink();
  Length height_ = Length::shrink();
  ButtonStyleFn style_ = button_primary;
  bool clip_ = false;
};

// --- Checkbox and toggler

enum class ToggleStatus : std::uint8_t { Active, Hovered, Disabled };

// Unlike the other colours, text_color may be left empty, so a style can decline to choose a label
// colour.
struct CheckboxAppearance {
  Color background;
  Color icon_color;
  Border border;
  std::optional<Color> text_color;
};

using CheckboxStyleFn = std::function<CheckboxAppearance(const Theme&, ToggleStatus, bool)>;
// The last argument is the checked state, so one function covers all six pairs of status and
// value.
CheckboxAppearance checkbox_primary(const Theme& theme, ToggleStatus status, bool checked);

// Shared by checkbox and toggler: a mark, a gap and an optional label; a press anywhere on it
// flips the value.
class ToggleControl : public Widget {
 public:
  // Only the width can be chosen; the height always shrinks to the mark and label.
  LengthSize size() const override { return {width_, Length::shrink()}; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  Tag tag() const override;
  TreeState state() const override;
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override;
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override;
  // Reports the bounds of the whole control, label included, and does so whether or not it is
  // enabled.
  void operate(Tree&, Layout layout, Operation& operation) override {
    operation.control(ControlKind::Toggle, layout.bounds());
  }

  bool enabled() const { return static_cast<bool>(on_toggle_); }

 protected:
  // Protected, because only a subclass can supply the mark. The value is fixed here and has no
  // setter.
  ToggleControl(std::string label, bool value) : label_(std::move(label)), value_(value) {}
  // Takes no tree, in contrast to Button's, since ToggleStatus has no pressed state that would
  // have to be remembered between events.
  ToggleStatus status(Layout layout, Cursor cursor) const;
  void draw_label(Renderer& renderer, Layout layout, std::optional<Color> color) const;
  // Layout is shared in this base, so this is how it learns the dimensions of the subclass's mark.
  // The setters can still change the size after construction, which is why it is asked for and not
  // stored.
  virtual Size mark_size() const = 0;

  std::string label_;
  bool value_;
  // Receives the new value, not the current one: a control built with true calls it with false.
  // Empty means disabled.
  std::function<AnyMessage(bool)> on_toggle_;
  Length width_ = Length::shrink();
  float spacing_ = 8;
  TextStyle text_style_ = default_text_style();
};

class Checkbox final : public ToggleControl {
 public:
  Checkbox(std::string label, bool checked) : ToggleControl(std::move(label), checked) {}
  // Called with the new value; without it the checkbox is disabled.
  template <class F>
  Checkbox&& on_toggle(F make) && {
    // Runs the caller's function at each toggle and wraps whatever it returns, so it must be
    // callable with a bool and be copyable.
    on_toggle_ = [f = std::move(make)](bool v) { return AnyMessage(f(v)); };
    return std::move(*this);
  }
  QUELLMARK_TOOLKIT_SETTER(Checkbox, box_size, size_, float)
  QUELLMARK_TOOLKIT_SETTER(Checkbox, spacing, spacing_, float)
  QUELLMARK_TOOLKIT_SETTER(Checkbox, width, width_, Length)
  QUELLMARK_TOOLKIT_SETTER(Checkbox, style, style_, CheckboxStyleFn)
  Checkbox&& text_size(float pixels) && {
    // Rebuilds the whole label style from the defaults for this size, so the line height and
    // weight come from the same place as in other controls.
    text_style_ = default_text_style(pixels);
    return std::move(*this);
  }

  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;

 private:
  // The same side twice keeps the box square, 16 by 16 by default.
  Size mark_size() const override { return {size_, size_}; }
  float size_ = 16;
  CheckboxStyleFn style_ = checkbox_primary;
};

// Background means the track and foreground the knob. Both borders default to zero width and
// transparent, so a style only has to name the two fills.
struct TogglerAppearance {
  Color background;
  float background_border_width = 0;
  Color background_border_color = Color::transparent();
  Color foreground;
  float foreground_border_width = 0;
  Color foreground_border_color = Color::transparent();
  std::optional<Color> text_color;
  std::optional<float> radius;  // of the track; half its height when absent
  float padding_ratio = 0.1f;   // gap between knob and track, as a share of the height
};

using TogglerStyleFn = std::function<TogglerAppearance(const Theme&, ToggleStatus, bool)>;
TogglerAppearance toggler_primary(const Theme& theme, ToggleStatus status, bool on);

class Toggler final : public ToggleControl {
 public:
  // The value comes first and the label is optional, the reverse of Checkbox, which requires its
  // label.
  explicit Toggler(bool on, std::string label = {}) : ToggleControl(std::move(label), on) {}
  template <class F>
  Toggler&& on_toggle(F make) && {
    on_toggle_ = [f = std::move(make)](bool v) { return AnyMessage(f(v)); };
    return std::move(*this);
  }
  // A setter called size would hide the inherited size() query when called on a Toggler, so the
  // using-declaration below brings that one back into scope.
  QUELLMARK_TOOLKIT_SETTER(Toggler, size, size_, float)
  QUELLMARK_TOOLKIT_SETTER(Toggler, spacing, spacing_, float)
  QUELLMARK_TOOLKIT_SETTER(Toggler, width, width_, Length)
  QUELLMARK_TOOLKIT_SETTER(Toggler, style, style_, TogglerStyleFn)
  using ToggleControl::size;

  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;

 private:
  // The track is twice as wide as it is high: the default size of 20 gives 40 by 20.
  Size mark_size() const override { return {2 * size_, size_}; }
  float size_ = 20;
  TogglerStyleFn style_ = toggler_primary;
};

// --- Slider

struct SliderAppearance {
  Color rail_filled;
  Color rail_empty;
  float rail_width = 4;
  Color handle;
  Border handle_border;
};

using SliderStyleFn = std::function<SliderAppearance(const Theme&, ButtonStatus)>;
// Sliders borrow ButtonStatus instead of having an enum of their own, because they too can be held
// down.
SliderAppearance slider_primary(const Theme& theme, ButtonStatus status);

// The value nearest `raw` that lies on the step grid from `min`, inside the range.
float snap_to_step(float raw, float min, float max, float step);

class Slider final : public Widget {
 public:
  // The bounds may come in either order: 10 and 0 are stored as a range from 0 to 10, so later
  // code can rely on min_ not exceeding max_. The value is stored as given, without clamping.
  template <class F>
  Slider(float min, float max, float value, F on_change)
      : min_(std::min(min, max)),
        max_(std::max(min, max)),
        value_(value),
        on_change_([f = std::move(on_change)](float v) { return AnyMessage(f(v)); }) {}
  QUELLMARK_TOOLKIT_SETTER(Slider, step, step_, float)
  QUELLMARK_TOOLKIT_SETTER(Slider, width, width_, Length)
  QUELLMARK_TOOLKIT_SETTER(Slider, height, height_, float)
  QUELLMARK_TOOLKIT_SETTER(Slider, style, style_, SliderStyleFn)
  template <class M>
  Slider&& on_release(M message) && {
    // Optional, and separate from on_change_, which gets the value; this message is fixed when the
    // slider is built and copied for each release.
    on_release_ = [m = std::move(message)] { return AnyMessage(m); };
    return std::move(*this);
  }

  // The height is a plain number, so a slider can stretch along its width only.
  LengthSize size() const override { return {width_, Length::fixed(height_)}; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;
  Tag tag() const override;
  // Anything about a drag in progress belongs in the tree, as the widget itself has no field for
  // it.
  TreeState state() const override;
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override;
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override;
  void operate(Tree&, Layout layout, Operation& operation) override {
    operation.control(ControlKind::Slider, layout.bounds());
  }

 private:
  float value_at(const Rectangle& bounds, float x) const;

  float min_, max_, value_;
  // In units of the value, not pixels, so a narrow range such as 0 to 1 needs a smaller step to
  // offer anything in between.
  float step_ = 1;
  // Fills the available width, where text, buttons and toggles shrink by default; a slider has no
  // content to take a width from.
  Length width_ = Length::fill();
  float height_ = 16;
  std::function<AnyMessage(float)> on_change_;
  std::function<AnyMessage()> on_release_;
  SliderStyleFn style_ = slider_primary;
};

// --- Image and icon

// A raster drawn at its own size times `scale` unless given a size, centred in its bounds.
class ImageView final : public Widget {
 public:
  explicit ImageView(Image image) : image_(std::move(image)) {}
  QUELLMARK_TOOLKIT_SETTER(ImageView, width, width_, std::optional<Length>)
  QUELLMARK_TOOLKIT_SETTER(ImageView, height, height_, std::optional<Length>)
  QUELLMARK_TOOLKIT_SETTER(ImageView, opacity, opacity_, float)
  QUELLMARK_TOOLKIT_SETTER(ImageView, scale, scale_, float)

  LengthSize size() const override;
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;

 private:
  Size natural() const;
  Image image_;
  // Empty means not given, and the image's own size applies. Each axis can be set without the
  // other.
  std::optional<Length> width_;
  std::optional<Length> height_;
  float opacity_ = 1;
  float scale_ = 1;
};

// A named icon from the cache, rasterised at its size and tinted; by default in the text colour.
class IconView final : public Widget {
 public:
  // The cache is borrowed, not owned or copied, so it must outlive the widget.
  IconView(IconCache& cache, std::string name, float size = 16)
      : cache_(&cache), name_(std::move(name)), size_(size) {}
  QUELLMARK_TOOLKIT_SETTER(IconView, color, color_, std::optional<Color>)
  QUELLMARK_TOOLKIT_SETTER(IconView, themed, color_fn_,
                           std::function<std::optional<Color>(const Theme&)>)
  // Device pixels per logical pixel the raster is made for.
  QUELLMARK_TOOLKIT_SETTER(IconView, raster_scale, raster_scale_, float)
  QUELLMARK_TOOLKIT_SETTER(IconView, opacity, opacity_, float)

  LengthSize size() const override { return {Length::fixed(size_), Length::fixed(size_)}; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;

 private:
  IconCache* cache_;
  std::string name_;
  // One number serves for both sides, so an icon always takes up a square.
  float size_;
  std::optional<Color> color_;
  std::function<std::optional<Color>(const Theme&)> color_fn_;
  // Affects only the raster and not the space taken: at size 16, a scale of 2 asks for 32 pixels a
  // side while size() still reports 16.
  float raster_scale_ = 1;
  float opacity_ = 1;
};

}  // namespace quellmark::toolkit
