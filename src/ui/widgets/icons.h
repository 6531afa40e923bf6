#pragma once

// The interface's built-in icons: their table, the document text each is drawn from, the shared
// handles built once per process, the icon element pages use, the turned chevron frames, the
// program's logo and the row that shows an application's icon beside its name.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "observation/running_apps.h"
#include "platform/path_resolver.h"
#include "toolkit/icon.h"
#include "toolkit/theme.h"
#include "toolkit/widget.h"

namespace quellmark::ui {

// One icon: its child elements (one a line, each closed with " />") and the root's attributes;
// an absent attribute is left out of the document.
struct IconSpec {
  std::string body;
  std::optional<std::string> style, x, y, width, height, view_box, stroke_linecap,
      stroke_linejoin, stroke_width, stroke, fill;
};

struct BundledIcon {
  std::string_view path;  // "icons/NAME.svg"
  IconSpec outline;
};

// The 58 icons in table order, their bodies taken from the embedded drawings.
std::span<const BundledIcon> bundled_icons();

// The whole document: namespace, the present attributes in a fixed order, the body, the close.
std::string icon_svg_text(const IconSpec& outline);

// A parsed drawing shared by every element that shows it; rasters are made once per size and
// colour, on the interface thread that draws them.
class SvgHandle {
 public:
  static Result<SvgHandle> from_document(std::string text);

  const std::string& document() const { return doc_->text; }
  const toolkit::IconDrawing& drawing() const { return doc_->drawing; }
  toolkit::Image raster(std::uint32_t pixels, toolkit::Color color) const;
  long use_count() const { return doc_.use_count(); }
  friend bool operator==(const SvgHandle& a, const SvgHandle& b) { return a.doc_ == b.doc_; }

 private:
  struct Document {
    std::string text;
    toolkit::IconDrawing drawing;
    mutable std::map<std::tuple<std::uint32_t, std::uint32_t>, toolkit::Image> rasters;
  };
  std::shared_ptr<const Document> doc_;
};

// A new reference to the handle stored under exactly `path`; none outside the set.
std::optional<SvgHandle> bundled_icon(std::string_view path);

// A fixed icon by path; a path outside the set stops the program with `missing`.
SvgHandle required_icon(std::string_view path, const char* missing);

// Draws a handle into `bounds` in `color`.
void draw_svg(toolkit::Renderer& renderer, const SvgHandle& svg, const toolkit::Rectangle& bounds,
              toolkit::Color color);

using ColorFn = std::function<toolkit::Color(const toolkit::Theme&)>;

// The toolkit's SVG element over a shared handle, tinted by a colour from the theme.
class SvgView final : public toolkit::Widget {
 public:
  SvgView(SvgHandle svg, float width, float height, ColorFn color)
      : svg_(std::move(svg)), width_(width), height_(height), color_(std::move(color)) {}
  SvgView&& opacity(float o) && {
    opacity_ = o;
    return std::move(*this);
  }
  toolkit::LengthSize size() const override {
    return {toolkit::Length::fixed(width_), toolkit::Length::fixed(height_)};
  }
  toolkit::Node layout(toolkit::Tree& tree, toolkit::TextMeasurer& text,
                       const toolkit::Limits& limits) override;
  void draw(const toolkit::Tree& tree, toolkit::Renderer& renderer, toolkit::Layout layout,
            toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;

 private:
  SvgHandle svg_;
  float width_;
  float height_;
  ColorFn color_;
  float opacity_ = 1;
};

// The icon pages use: 18 by 18, in the secondary colour.
toolkit::Element ui_icon(std::string_view path);
// The same at half strength while its control is disabled: the icon keeps its own colour, so
// without this a disabled icon button looks exactly like an enabled one.
toolkit::Element ui_icon(std::string_view path, bool enabled);

// Frame k shows the right chevron turned clockwise by 5k degrees; 0 points right, 18 down.
inline constexpr int kChevronFrames = 19;
const std::array<SvgHandle, kChevronFrames>& chevron_frames();

// The program's logo: a 1080 by 1080 RGBA PNG carried as static bytes.
std::span<const std::uint8_t> app_logo_png();

// The first running app whose path matches, if any.
const RunningApp* matching_app(platform::PathResolver& paths, std::string_view executable_path,
                               std::span<const RunningApp> apps);
// The app's icon as an image, 20 by 20, or the generic app icon centred in a 20 by 20 box.
toolkit::Element app_icon_cell(const RunningApp* app);
toolkit::Element app_icon_cell(const SharedAppIcon& icon);
// The name shown for a path: the running app's, else the file name, else the whole path.
std::string app_display_name(const RunningApp* app, std::string_view executable_path);
// Icon and name, spacing 8, centred.
toolkit::Element app_icon_name_row(platform::PathResolver& paths, std::string_view executable_path,
                                   std::span<const RunningApp> apps);

// An extracted icon as the toolkit's image.
toolkit::Image app_icon_image(const AppIcon& icon);

}  // namespace quellmark::ui
