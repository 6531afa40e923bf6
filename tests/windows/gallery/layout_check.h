#pragma once

// Every gallery scene of every page, window, dialog and shared widget, laid out with
// DirectWrite's measures at its own size, at the window's default size and at its least size (or
// the page columns those leave), in English and Traditional Chinese, and drawn through the fit
// check: a line for each text cut by its box and each thing laid out past the window's edges.

#include <string>
#include <vector>

#include "toolkit/geometry.h"

namespace quellmark::gallery {

struct LayoutProblem {
  std::string scene;  // the scene set and the scene, "adaptive editor priority"
  std::string line;   // the scene, language, size and what is wrong
};

std::vector<LayoutProblem> layout_problems();

inline constexpr toolkit::Size kDefaultWindow{1120, 760};
inline constexpr toolkit::Size kLeastWindow{900, 620};
// The page column a window of `window` leaves between the sidebar and the folded side panel.
toolkit::Size page_column(toolkit::Size window);

}  // namespace quellmark::gallery
