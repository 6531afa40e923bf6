#pragma once

// Photographs and windows of the shared-widget scenes, on a hand-driven clock so a fade can be
// caught at a chosen instant.

#include <filesystem>
#include <functional>
#include <string>

#include "windows/gallery/widgets_scene.h"

namespace quellmark::gallery {

// The scene after its script, with the frames run to `at_ms` (all settled when negative).
int shoot_widget_scene(const WidgetsState& state, int at_ms, const std::filesystem::path& file);
// Every scene in both themes and languages, named SCENE-THEME-LANG.png.
int shoot_widget_scenes(const std::filesystem::path& dir);
// The flow scene in a real window, reporting messages and what the user sees change.
int run_widgets_window(const WidgetsState& state, int seconds,
                       const std::function<void(const std::string&)>& report);
// A rule table of 1,000 rows in a 1120 by 760 window, at the top and scrolled to the middle.
int bench_rule_table();

}  // namespace quellmark::gallery
