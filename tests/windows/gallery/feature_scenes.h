#pragma once

// The feature pages of the content column with their sections open, for photographs: the CPU
// Limiter and its editor holding a value it refuses, both CPU allocation pages with the presets
// panel and the tile editor, Memory Trim, Timer Resolution, App Suspension with protected,
// suspended and absent apps and with apps the gate refused, Background Efficiency and the
// scheduler separation page.

#include <string>
#include <vector>

#include "toolkit/widget.h"
#include "ui/page.h"

namespace quellmark::gallery {

std::vector<std::string> feature_scene_names();
toolkit::Size feature_scene_size();
// The page a scene shows.
Page feature_scene_page(const std::string& scene);
// Makes the interface's language current ("zh-TW" or "en") and builds the scene in it.
toolkit::Element feature_scene_view(const std::string& scene, bool chinese);

}  // namespace quellmark::gallery
