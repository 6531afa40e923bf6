#pragma once

// The process list page for photographs: the grouped list with icons, a sort mark and every
// status colour; the filters panel; the context menu with its submenus, opened near the
// bottom-right corner; the details dialog's two tabs; the stop confirmation.

#include <string>
#include <vector>

#include "core/result.h"
#include "toolkit/widget.h"

namespace quellmark::gallery {

std::vector<std::string> process_scene_names();
bool is_process_scene(const std::string& scene);
toolkit::Size process_scene_size(const std::string& scene);
toolkit::Element process_scene_view(const std::string& scene, bool chinese);

// Whole 1120 by 760 window frames (view, layout, DirectWrite draw) of the Process List page
// scrolled to the middle of `processes` rows, drawn `frames` times after a first frame.
struct ProcessListFrameTimes {
  std::size_t processes = 0;
  double first_ms = 0;
  double median_ms = 0;
  double median_layout_ms = 0;  // the view and its layout, without drawing
  std::size_t rows_built = 0;  // by the last frame
  int frames = 0;
};
Result<ProcessListFrameTimes> time_process_list_frames(std::size_t processes, int frames);

}  // namespace quellmark::gallery
