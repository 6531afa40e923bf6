#pragma once

// The main window's frame for photographs: a feature page with its header, information and side
// panel; the collapsed sidebar under the pointer; the update notice; the unsaved-changes bar,
// also over the By Activity page whose column makes room for it; and an editor over the backdrop.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/theme.h"
#include "toolkit/widget.h"
#include "ui/page.h"

namespace quellmark {
struct AppState;
struct Settings;
}  // namespace quellmark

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
  // A scene another file arranges: `settings` adjusts the defaults the state starts from, `setup`
  // the state itself.
  FrameScene(bool chinese, const std::function<void(Settings&)>& settings,
             const std::function<void(AppState&)>& setup);
  ~FrameScene();
  toolkit::Element view() const;
  toolkit::Element view_at(float width) const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// A page as the window shows it, for the check that every control lies inside its column: every
// feature switched on and the process gate as Wine leaves it (the status panels at their
// longest), the side panel open or closed, and optionally a path the file picker filled into the
// page's app search.
struct PageInFrame {
  Page page = Page::Home;
  bool side_panel_closed = false;
  std::string browsed;
  // Done last, after the page is shown and its caches filled: sections opened, a draft changed.
  std::function<void(AppState&)> then = {};
};
std::unique_ptr<FrameScene> page_in_frame(const PageInFrame& shown, bool chinese);
// The path such a scene has the file picker fill in: long enough to need the field's width.
inline constexpr const char* kBrowsedPath =
    "C:\\Program Files\\Common Files\\Microsoft Shared\\ink\\TabTip.exe";
// A few of those pages for photographs: Memory Trim, whose status is the tallest side panel,
// also with its first two sections open; the Adaptive Engine on its first tab; By Foreground
// and By Running App with a browsed path; and By CPU Load and By Time, whose rule names want
// room beside the side panel.
std::vector<std::string> page_in_frame_scene_names();
toolkit::Element page_in_frame_scene_view(const std::string& scene, bool chinese);

}  // namespace quellmark::gallery
