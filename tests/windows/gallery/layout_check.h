#pragma once

// Every gallery scene of every page, window, dialog and shared widget, laid out with
// DirectWrite's measures at its own size, at the window's default size and at its least size (or
// the page columns those leave), in English and Traditional Chinese, and drawn through the fit
// check: a line for each text cut by its box and each thing laid out past the window's edges.

#include <string>
#include <vector>

#include "toolkit/geometry.h"
#include "ui/page.h"

namespace quellmark::gallery {

struct LayoutProblem {
  std::string scene;  // the scene set and the scene, "adaptive editor priority"
  std::string line;   // the scene, language, size and what is wrong
};

std::vector<LayoutProblem> layout_problems();

inline constexpr toolkit::Size kDefaultWindow{1120, 760};
inline constexpr toolkit::Size kLeastWindow{900, 620};
// The size a page scene (its content padded 20 a side) takes to show `page` as a window of
// `window` shows it when it opens: sidebar and side panel expanded; as tall as the window.
toolkit::Size page_column(toolkit::Size window, Page page);
// What part of the window a scene of the pages and features lists shows: the page column, the
// expanded side panel's content, or a dialog over the whole window.
enum class ScenePart { PageColumn, SidePanel, Window };
ScenePart scene_part(const std::string& scene);
// The size such a scene takes to show its part as a window of `window` does when it opens.
toolkit::Size opening_size(toolkit::Size window, const std::string& scene, Page page);

}  // namespace quellmark::gallery
