#pragma once

// The main window's frame for photographs: a feature page with its header, information and side
// panel; the collapsed sidebar under the pointer; the update notice; the unsaved-changes bar,
// also over the By Activity page whose column makes room for it; and an editor over the backdrop.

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
// The scene's view, holding its state; and where the pointer rests for its shot.
toolkit::Element frame_scene_view(const std::string& scene, bool chinese);
std::optional<toolkit::Point> frame_scene_pointer(const std::string& scene);

// One scene's state over the real system's services, with the language made current; it builds
// the view as the window would.
class FrameScene {
 public:
  FrameScene(const std::string& scene, bool chinese);
  ~FrameScene();
  toolkit::Element view() const;
  toolkit::Element view_at(float width) const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace quellmark::gallery
