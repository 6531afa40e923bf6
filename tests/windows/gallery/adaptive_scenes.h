#pragma once

// The Adaptive Engine page in the whole window, for photographs: each tab with its sections
// open, the notice naming an invalid number, the preset editor in its three modes, and the side
// panel's status and presets.

#include <string>
#include <vector>

#include "toolkit/widget.h"

namespace quellmark::gallery {

// The page's tabs, tall enough for their open sections.
std::vector<std::string> adaptive_page_scene_names();
toolkit::Size adaptive_page_scene_size();
// The editor over the page, in a window of the usual height.
std::vector<std::string> adaptive_editor_scene_names();
toolkit::Size adaptive_editor_scene_size();
// Makes the interface's language current and builds the scene's window in it.
toolkit::Element adaptive_scene_view(const std::string& scene, bool chinese);
// The containers each scene must show.
std::vector<std::string> adaptive_scene_regions(const std::string& scene);

}  // namespace quellmark::gallery
