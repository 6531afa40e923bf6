/*
 * Turns the embedded icon drawings into tintable elements and pairs applications with an icon and
 * a name for display. Data moves through stages kept in function-local statics, built on first
 * use: the table of specs, the map of parsed handles made from it, and the chevron frames, which
 * rework one table row. Handles share their document, so a raster made for one element serves
 * others that show the same icon at that size and colour. Drawing runs from the element through
 * draw_svg to that cache. The application helpers fall back to a bundled icon and the path when no
 * running app matches.
 */
#include "ui/widgets/icons.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "core/windows_path.h"
#include "observation/process_path.h"
#include "toolkit/controls.h"
#include "toolkit/icon_set.h"
#include "toolkit/renderer.h"
#include "toolkit/theme.h"
#include "toolkit/widgets.h"
#include "ui/widgets/styles.h"

namespace quellmark::ui {

using namespace toolkit;

namespace {

[[noreturn]] void stop(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::abort();
}

// The child elements of an embedded document, one a line without indentation.
std::string body_of(std::string_view svg) {
  std::size_t open = svg.find("<svg");
  std::size_t start = open == std::string_view::npos ? open : svg.find('>', open);
  std::size_t end = svg.rfind("</svg>");
  if (start == std::string_view::npos || end == std::string_view::npos || end <= start) return {};
  std::string_view inner = svg.substr(start + 1, end - start - 1);
  std::string body;
  while (!inner.empty()) {
    std::size_t line_end = inner.find('\n');
    std::string_view line = inner.substr(0, line_end);
    inner = line_end == std::string_view::npos ? std::string_view() : inner.substr(line_end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.remove_suffix(1);
    if (line.empty()) continue;
    // The break goes before every line but the first, so two indented lines with a blank one
    // between them give two lines joined by a single break, with none at the end.
    if (!body.empty()) body += '\n';
    body += line;
  }
  return body;
}

// Sets the root attributes afresh, since body_of keeps only what lies between the tags. Style, x
// and y stay unset and so do not reach the document.
IconSpec outline_for(std::string_view path, std::string body) {
  IconSpec outline;
  outline.body = std::move(body);
  outline.width = "24";
  outline.height = "24";
  outline.view_box = "0 0 24 24";
  outline.stroke_linecap = "round";
  outline.stroke_linejoin = "round";
  outline.stroke_width = "2";
  outline.stroke = "currentColor";
  outline.fill = "none";
  // The check mark sits half a unit higher and is drawn bolder, for the small checkbox box.
  if (path == "icons/check.svg") {
    outline.view_box = "0 -0.5 24 24";
    outline.stroke_width = "4";
  }
  return outline;
}

// Makes the colour part of the raster key, red in the top byte and alpha in the lowest. Channels
// are clamped and rounded to 8 bits, so (1, 0.5, 0, 1) gives 0xFF8000FF, and colours that round
// alike share a raster.
std::uint32_t packed(Color c) {
  auto byte = [](float v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  };
  return byte(c.r) << 24 | byte(c.g) << 16 | byte(c.b) << 8 | byte(c.a);
}

}  // namespace

std::span<const BundledIcon> bundled_icons() {
  // The vector does not change once built, so the spans handed out and the row pointer in
  // chevron_frames stay valid.
  static const std::vector<BundledIcon> table = [] {
    std::vector<BundledIcon> rows;
    rows.reserve(toolkit::icon_set().size());
    for (const IconSource& source : toolkit::icon_set())
      rows.push_back(BundledIcon{source.path, outline_for(source.path, body_of(source.svg))});
    return rows;
  }();
  return table;
}

std::string icon_svg_text(const IconSpec& outline) {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  auto attribute = [&out](const char* name, const std::optional<std::string>& value) {
    if (!value) return;
    out += ' ';
    out += name;
    out += "=\"";
    out += *value;
    out += '"';
  };
  attribute("style", outline.style);
  attribute("x", outline.x);
  attribute("y", outline.y);
  attribute("width", outline.width);
  attribute("height", outline.height);
  attribute("viewBox", outline.view_box);
  attribute("fill", outline.fill);
  attribute("stroke", outline.stroke);
  attribute("stroke-width", outline.stroke_width);
  attribute("stroke-linecap", outline.stroke_linecap);
  attribute("stroke-linejoin", outline.stroke_linejoin);
  out += '>';
  out += outline.body;
  out += "</svg>";
  return out;
}

Result<SvgHandle> SvgHandle::from_document(std::string text) {
  // Parsing has to come before the text is moved into the document below.
  auto drawing = parse_icon(text);
  if (!drawing) return err(drawing.error());
  SvgHandle handle;
  handle.doc_ = std::make_shared<const Document>(Document{std::move(text), std::move(*drawing), {}});
  return handle;
}

Image SvgHandle::raster(std::uint32_t pixels, Color color) const {
  // The map is mutable, so a const handle can fill it. There is no lock, so calls must stay on one
  // thread. Opacity is not in the key because SvgView applies it in the renderer: fading an icon
  // needs no new raster. Entries stay until the last handle to the document goes.
  auto key = std::make_tuple(pixels, packed(color));
  auto it = doc_->rasters.find(key);
  if (it != doc_->rasters.end()) return it->second;
  Image image = tint(rasterize_coverage(doc_->drawing, pixels), pixels, color);
  doc_->rasters.emplace(key, image);
  return image;
}

namespace {

const std::unordered_map<std::string_view, SvgHandle>& icon_map() {
  static const std::unordered_map<std::string_view, SvgHandle> map = [] {
    std::unordered_map<std::string_view, SvgHandle> m;
    m.reserve(58);
    for (const BundledIcon& row : bundled_icons()) {
      auto handle = SvgHandle::from_document(icon_svg_text(row.outline));
      // The embedded drawings are checked by the tests; one that does not parse is left out
      // and its callers stop with their own message.
      if (handle) m.insert_or_assign(row.path, std::move(*handle));
    }
    return m;
  }();
  return map;
}

}  // namespace

std::optional<SvgHandle> bundled_icon(std::string_view path) {
  const auto& map = icon_map();
  auto it = map.find(path);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

SvgHandle required_icon(std::string_view path, const char* missing) {
  auto icon = bundled_icon(path);
  if (!icon) stop(missing);
  return std::move(*icon);
}

void draw_svg(Renderer& renderer, const SvgHandle& svg, const Rectangle& bounds, Color color) {
  // Without this, the minimum of 1 below would still make a raster for an empty box.
  if (bounds.width <= 0 || bounds.height <= 0) return;
  // One size serves both axes, taken from the longer side and rounded: an 18 by 12 box asks for
  // 18, and a box 0.3 on each side asks for 1 instead of 0.
  auto pixels =
      static_cast<std::uint32_t>(std::lround(std::max(std::max(bounds.width, bounds.height), 1.0f)));
  Image image = svg.raster(pixels, color);
  if (image.pixels) renderer.draw_image(image, bounds);
}

Node SvgView::layout(Tree&, TextMeasurer&, const Limits& limits) {
  return Node(limits.resolve(Length::fixed(width_), Length::fixed(height_), {width_, height_}));
}

void SvgView::draw(const Tree&, Renderer& renderer, Layout layout, Cursor,
                   const Rectangle& viewport) const {
  Rectangle b = layout.bounds();
  // Leaving early also means that an icon out of view costs no raster.
  if (!b.intersects(viewport)) return;
  // An empty colour function makes the icon follow the current text colour.
  Color color = color_ ? color_(current_theme()) : current_text_color();
  // Push and pop depend on the same test and must stay paired, so no return may come between them.
  if (opacity_ < 1) renderer.push_opacity(std::max(opacity_, 0.0f));
  draw_svg(renderer, svg_, b, color);
  if (opacity_ < 1) renderer.pop_opacity();
}

Element ui_icon(std::string_view path) { return ui_icon(path, true); }

Element ui_icon(std::string_view path, bool enabled) {
  return SvgView(required_icon(path, "Every UI icon is bundled"), 18, 18, icon_color)
      .opacity(enabled ? 1.0f : 0.5f);
}

// Each frame wraps the chevron's body in a group turned about (12, 12), the centre of its 24 by 24
// box; frame 9, for example, is turned by 45 degrees. Each frame is parsed into its own handle
// with its own rasters.
const std::array<SvgHandle, kChevronFrames>& chevron_frames() {
  static const std::array<SvgHandle, kChevronFrames> frames = [] {
    const BundledIcon* chevron = nullptr;
    for (const BundledIcon& row : bundled_icons())
      if (row.path == "icons/chevron-right.svg") chevron = &row;
    if (chevron == nullptr) stop("Every UI icon is bundled");
    const std::string document = icon_svg_text(chevron->outline);
    const std::string& body = chevron->outline.body;
    std::array<SvgHandle, kChevronFrames> out;
    for (int k = 0; k < kChevronFrames; ++k) {
      std::string turned = "<g transform=\"rotate(" + std::to_string(5 * k) + " 12 12)\">" + body +
                           "</g>";
      std::string text;
      // Copies the document with the body replaced by the turned group. The search runs on the
      // unturned document and resumes after the match, so inserted text is not searched again. An
      // empty body would match everywhere without moving forward, so that case copies the rest and
      // leaves.
      for (std::size_t at = 0;;) {
        std::size_t found = document.find(body, at);
        if (found == std::string::npos || body.empty()) {
          text += document.substr(at);
          break;
        }
        text += document.substr(at, found - at);
        text += turned;
        at = found + body.size();
      }
      auto handle = SvgHandle::from_document(std::move(text));
      if (!handle) stop("Every UI icon is bundled");
      out[static_cast<std::size_t>(k)] = std::move(*handle);
    }
    return out;
  }();
  return frames;
}

// The result points into the caller's span and lasts only as long as that list does.
const RunningApp* matching_app(platform::PathResolver& paths, std::string_view executable_path,
                               std::span<const RunningApp> apps) {
  for (const RunningApp& app : apps) {
    if (app.refused()) continue;  // counted by the pickers, never shown as a rule's app
    if (process_paths_match(paths, app.executable_path.text, executable_path)) return &app;
  }
  return nullptr;
}

Image app_icon_image(const AppIcon& icon) {
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(icon.pixels.size() * 4);
  for (std::size_t i = 0; i < icon.pixels.size(); ++i) {
    // Shifting the bytes out, lowest first, makes the order independent of the machine: 0xFF332211
    // becomes 11 22 33 FF.
    const std::uint32_t p = icon.pixels[i];  // B in the low byte, then G, R, A
    (*pixels)[i * 4 + 0] = static_cast<std::uint8_t>(p);
    (*pixels)[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
    (*pixels)[i * 4 + 2] = static_cast<std::uint8_t>(p >> 16);
    (*pixels)[i * 4 + 3] = static_cast<std::uint8_t>(p >> 24);
  }
  return Image{icon.width, icon.height, std::move(pixels)};
}

Element app_icon_cell(const RunningApp* app) {
  // No app is handled like an app without an icon, so both end in the generic picture.
  return app_icon_cell(app != nullptr ? app->icon : SharedAppIcon());
}

Element app_icon_cell(const SharedAppIcon& icon) {
  if (icon) {
    return ImageView(app_icon_image(*icon))
        .width(Length::fixed(20))
        .height(Length::fixed(20));
  }
  // The generic icon is 18 wide; the box gives it the same 20 by 20 space as a real one, so names
  // in a list line up.
  return Container(ui_icon("icons/app-window.svg"))
      .width(Length::fixed(20))
      .height(Length::fixed(20))
      .center();
}

std::string app_display_name(const RunningApp* app, std::string_view executable_path) {
  if (app != nullptr) return app->name;
  if (auto name = last_path_component(executable_path)) return std::string(*name);
  return std::string(executable_path);
}

Element app_icon_name_row(platform::PathResolver& paths, std::string_view executable_path,
                          std::span<const RunningApp> apps) {
  // One lookup serves both cells, so the icon and the name belong to the same app.
  const RunningApp* app = matching_app(paths, executable_path, apps);
  return Row(elements(app_icon_cell(app), Text(app_display_name(app, executable_path))))
      .spacing(8)
      .align_items(Alignment::Center);
}

}  // namespace quellmark::ui
