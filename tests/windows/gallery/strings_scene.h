#pragma once

// Gallery scenes of the string tables: the longest text of every area in a column as wide as the
// main column at the smallest window (380 px) or the side panel (228 px), and the whole table in
// pages for reading it through.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/widget.h"

namespace quellmark::gallery {

inline constexpr float kMainColumnWidth = 380;
inline constexpr float kSidePanelWidth = 228;
inline constexpr float kScenePadding = 16;

// The key of the longest text (in characters) of each area in `locale`, in area order.
std::vector<std::string_view> longest_keys(std::string_view locale);

// A row of each of the Traditional Chinese wording rules of the glossary: the adaptive engine,
// CPU sets, the blocked state, acknowledging an error, the unsaved notice, the description, the
// ellipsis and the units in brackets.
std::vector<std::string_view> wording_keys();

// One wrapped text per key, each in a container whose id is the key.
toolkit::Element texts_view(const std::vector<std::string_view>& keys, std::string_view locale,
                            float column_width);

// The keys of the table split into pages of about `page_height` pixels at `column_width`.
std::vector<std::vector<std::string_view>> table_pages(std::string_view locale,
                                                       float column_width, float page_height,
                                                       toolkit::TextMeasurer& text);

// Where each keyed container of `view` lies when laid out `width` wide, and the height of the
// whole view.
struct SceneLayout {
  std::map<std::string, toolkit::Rectangle> regions;
  float height = 0;
};
SceneLayout lay_out(toolkit::Element view, float width, toolkit::TextMeasurer& text);

// The style the scene's texts are drawn in: the interface's default.
toolkit::TextStyle scene_text_style();

}  // namespace quellmark::gallery
