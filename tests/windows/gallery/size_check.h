#pragma once

// What keeps its size on every page in the whole window: each icon drawn in a box of its own
// shape, each tab's label whole, and every control where it was when a section opens or closes
// or the unsaved-changes card comes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "toolkit/renderer.h"
#include "toolkit/text.h"
#include "toolkit/user_interface.h"
#include "windows/gallery/layout_check.h"

namespace quellmark::gallery {

// What a draw put where, in window coordinates: every image with its raster's size and every
// text with what it was shortened from. Clips are not applied; what lies outside the viewports
// is left out by the widgets themselves.
class ShapeRecorder final : public toolkit::Renderer {
 public:
  void fill_quad(const toolkit::Quad&) override {}
  void draw_text(const toolkit::TextRun& run) override;
  void draw_image(const toolkit::Image& image, const toolkit::Rectangle& bounds) override;
  void draw_line(toolkit::Point, toolkit::Point, toolkit::Color, float) override {}
  void draw_polyline(std::span<const toolkit::Point>, toolkit::Color, float) override {}
  void push_clip(const toolkit::Rectangle&) override {}
  void pop_clip() override {}
  void push_translation(toolkit::Vector offset) override;
  void pop_translation() override;
  void push_opacity(float) override {}
  void pop_opacity() override {}

  struct DrawnImage {
    toolkit::Rectangle box;
    std::uint32_t width;
    std::uint32_t height;
  };
  struct DrawnText {
    toolkit::Rectangle box;
    std::string text;
    std::string whole;
  };
  std::vector<DrawnImage> images;
  std::vector<DrawnText> texts;

 private:
  toolkit::Vector offset_;
  std::vector<toolkit::Vector> translations_;
};

// Draws `ui` as it stands and once for each viewport's worth of each scroller's content.
void draw_all_scrolled(toolkit::UserInterface& ui, ShapeRecorder& recorder);

// A line for each image drawn in a box of another shape than its raster's (an icon squeezed
// by its row).
std::vector<std::string> misshapen_icons(const ShapeRecorder& drawn);
// A line for each text shortened inside a container whose id names a tab ("….tab.2").
std::vector<std::string> cut_tab_labels(toolkit::UserInterface& ui, const ShapeRecorder& drawn);
// Lines for the controls laid out in `before` that stand elsewhere sideways in `after`, for the
// controls starting above `above`: `after` may hold more controls (a section opened) or fewer.
std::vector<std::string> moved_sideways(const std::vector<toolkit::Rectangle>& before,
                                        const std::vector<toolkit::Rectangle>& after,
                                        float above);
// Every control of `ui`, in tree order, as laid out.
std::vector<toolkit::Rectangle> laid_out_controls(toolkit::UserInterface& ui);

// The checks above for every page in the whole window at the default and least sizes, its
// side panel open and closed, in English or Traditional Chinese.
void frame_size_problems(bool chinese, toolkit::TextMeasurer& measurer,
                         std::vector<LayoutProblem>& out);

}  // namespace quellmark::gallery
