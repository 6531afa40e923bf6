#pragma once

// Whole pages of the window's content column, for photographs in the application's own theme:
// the By Activity page as set up and with texts typed that are not accepted, the six priority
// pages with exclusions for running and absent apps, and the process list page's scenes.

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "toolkit/widget.h"
#include "ui/page.h"

namespace quellmark::gallery {

std::vector<std::string> page_scene_names();
toolkit::Size page_scene_size(const std::string& scene);
// The priority pages, as wide as the window's content column gets.
std::vector<std::string> priority_page_scene_names();
toolkit::Size priority_page_scene_size();
// The page a scene of the two lists above shows.
Page page_scene_page(const std::string& scene);
// Makes the interface's language current ("zh-TW" or "en") and builds the scene in it.
toolkit::Element page_scene_view(const std::string& scene, bool chinese);
// The containers each scene must show content in (By Activity's labelled rows; none for the
// process list's).
std::vector<std::string> page_scene_regions(const std::string& scene);

// The power plan pages inside the window's frame, their editors and side panel included: By CPU
// Load with rows the runtime applies, waits on and ignores, and again with the pointer on a
// row's Edit button; each rule editor (By CPU Load's with a threshold typed out of range); By
// Running App with a rule whose plan is no longer listed, and again with its picker opened by a
// press on the search; By Foreground with a browsed path in its search; the tuning page with
// both sides open and a built-in preset on show; the group page.
std::vector<std::string> power_plan_scene_names();
// The container a scene's pointer presses before the shot; empty for none.
std::string power_plan_scene_pressed(const std::string& scene);
// The container a scene's pointer rests on, unpressed, for the shot; empty for none.
std::string power_plan_scene_rested(const std::string& scene);
toolkit::Size power_plan_scene_size();
toolkit::Element power_plan_scene_view(const std::string& scene, bool chinese);
// The containers each scene must show content in.
std::vector<std::string> power_plan_scene_regions(const std::string& scene);

}  // namespace quellmark::gallery

namespace quellmark::gallery {

// --- Home, the action log and the settings pages, in the whole window

// Scenes of one window size; `pointer` is where the pointer rests for the photograph.
struct WindowSceneSet {
  std::vector<std::string> names;
  toolkit::Size size;
  std::optional<toolkit::Point> (*pointer)(const std::string& scene) = nullptr;
};
// Home wide (with the pointer over a CPU sample) and narrow, the log of 512 entries scrolled
// halfway with its side panel, the three settings pages (the accent details open with 9 saved
// colours), and About after a check that found a newer release.
std::vector<WindowSceneSet> window_scene_sets();
toolkit::Element window_scene_view(const std::string& scene, bool chinese);
// The containers each of those scenes must show drawn content in.
std::vector<std::string> window_scene_regions(const std::string& scene);
// Whole-window frames (view, layout, draw) of home, wide and narrow, with full histories and
// DirectWrite text, drawn `frames` times each after a first frame.
struct HomeFrameTimes {
  std::string scene;
  toolkit::Size size;
  double first_ms = 0;
  double median_ms = 0;
  double median_layout_ms = 0;  // the view and its layout, without drawing
  int frames = 0;
};
Result<std::vector<HomeFrameTimes>> time_home_frames(int frames);

}  // namespace quellmark::gallery
