#pragma once

// Whole pages of the window's content column, for photographs in the application's own theme:
// the By Activity page as set up and with texts typed that are not accepted, the six priority
// pages with exclusions for running and absent apps, and the process list page's scenes.

#include <string>
#include <vector>

#include "toolkit/widget.h"

namespace quellmark::gallery {

std::vector<std::string> page_scene_names();
toolkit::Size page_scene_size(const std::string& scene);
// The priority pages, as wide as the window's content column gets.
std::vector<std::string> priority_page_scene_names();
toolkit::Size priority_page_scene_size();
// Makes the interface's language current ("zh-TW" or "en") and builds the scene in it.
toolkit::Element page_scene_view(const std::string& scene, bool chinese);
// The containers each scene must show content in (By Activity's labelled rows; none for the
// process list's).
std::vector<std::string> page_scene_regions(const std::string& scene);

}  // namespace quellmark::gallery
