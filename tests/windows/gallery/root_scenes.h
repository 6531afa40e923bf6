#pragma once

// The window's root view in each of its states, for photographs: the content alone, the status
// dialog, the exit prompt with and without unsaved changes, the notice while exiting, and the
// refusal to save over a page whose field holds no number, the pointer resting on that field.

#include <memory>
#include <optional>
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
// What the window showed before a scene's dialog opened, with the pointer resting over the
// container `hovered`: the page alone, its field's tip open.
struct RootScenePrelude {
  toolkit::Element view;
  std::string hovered;
};
std::optional<RootScenePrelude> root_scene_prelude(const std::string& scene, bool chinese);
std::string root_shot_name(const std::string& scene, bool dark, bool chinese);

}  // namespace quellmark::gallery
