#pragma once

// The window's root view in each of its states, for photographs: the content alone, the status
// dialog, the exit prompt with and without unsaved changes, and the notice while exiting.

#include <memory>
#include <string>
#include <vector>

#include "toolkit/theme.h"
#include "toolkit/widget.h"
#include "ui/shell/root_view.h"

namespace quellmark::gallery {

std::vector<std::string> root_scene_names();
// In the language in use.
RootViewModel root_scene_model(const std::string& scene);
toolkit::Size root_scene_size();
std::shared_ptr<const toolkit::Theme> root_theme(bool dark);
// Makes the interface's language current ("zh-TW" or "en") and builds the scene in it.
toolkit::Element root_scene_view(const std::string& scene, bool chinese);
std::string root_shot_name(const std::string& scene, bool dark, bool chinese);

}  // namespace quellmark::gallery
