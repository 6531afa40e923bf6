#pragma once

// The main window's frame for photographs: a feature page with its header, information and side
// panel; the collapsed sidebar under the pointer; the update notice; the unsaved-changes bar;
// and an editor over the backdrop.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/theme.h"
#include "toolkit/widget.h"

namespace quellmark::gallery {

std::vector<std::string> frame_scene_names();
toolkit::Size frame_scene_size();
std::string frame_shot_name(const std::string& scene, bool dark, bool chinese);

// One scene's state over the real system's services, with the language made current; it builds
// the view as the window would.
class FrameScene {
 public:
  FrameScene(const std::string& scene, bool chinese);
  ~FrameScene();
  toolkit::Element view() const;
  // Where the pointer rests for the shot, when the scene wants a hover.
  std::optional<toolkit::Point> pointer() const { return pointer_; }

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  std::optional<toolkit::Point> pointer_;
};

}  // namespace quellmark::gallery
