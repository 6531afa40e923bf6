#pragma once

// The process list page for photographs: the grouped list with icons, a sort mark and every
// status colour; the filters panel; the context menu with its submenus, opened near the
// bottom-right corner; the details dialog's two tabs; the stop confirmation.

#include <string>
#include <vector>

#include "toolkit/widget.h"

namespace quellmark::gallery {

std::vector<std::string> process_scene_names();
bool is_process_scene(const std::string& scene);
toolkit::Size process_scene_size(const std::string& scene);
toolkit::Element process_scene_view(const std::string& scene, bool chinese);

}  // namespace quellmark::gallery
