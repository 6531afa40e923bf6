#pragma once

// Whole pages of the window's content column, for photographs in the application's own theme:
// the By Activity page as set up and with texts typed that are not accepted, and the six
// priority pages with exclusions for running and absent apps.

#include <string>
#include <vector>

#include "toolkit/widget.h"

namespace quellmark::gallery {

std::vector<std::string> page_scene_names();
toolkit::Size page_scene_size();
// The priority pages, as wide as the window's content column gets.
std::vector<std::string> priority_page_scene_names();
toolkit::Size priority_page_scene_size();
// Makes the interface's language current ("zh-TW" or "en") and builds the scene in it.
toolkit::Element page_scene_view(const std::string& scene, bool chinese);
// The containers each scene must show content in (By Activity's labelled rows).
std::vector<std::string> page_scene_regions(const std::string& scene);

// The power plan pages inside the window's frame, their editors and side panel included: By CPU
// Load with rows the runtime applies, waits on and ignores; each rule editor (By CPU Load's with
// a threshold typed out of range); By Running App with a rule whose plan is no longer listed,
// and again with its picker opened by a press on the search; the tuning page with both sides
// open and a built-in preset on show; the group page.
std::vector<std::string> power_plan_scene_names();
// The container a scene's pointer presses before the shot; empty for none.
std::string power_plan_scene_pressed(const std::string& scene);
toolkit::Size power_plan_scene_size();
toolkit::Element power_plan_scene_view(const std::string& scene, bool chinese);
// The containers each scene must show content in.
std::vector<std::string> power_plan_scene_regions(const std::string& scene);

}  // namespace quellmark::gallery
