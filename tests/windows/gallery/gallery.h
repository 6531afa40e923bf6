#pragma once

// The widget gallery: every toolkit widget in named scenes, in either theme and language. The
// gallery program shows and photographs them; the screenshot tests lay the same views out to
// know where each widget must have drawn.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "toolkit/icon.h"
#include "toolkit/theme.h"
#include "toolkit/widget.h"

namespace quellmark::gallery {

enum class Language { English, Chinese };

struct Count {};
struct Edited {
  std::string value;
};
struct Checked {
  bool value;
};
struct Switched {
  bool value;
};
struct Slid {
  float value;
};
using Message = std::variant<Count, Edited, Checked, Switched, Slid>;

struct State {
  std::string scene = "controls";
  Language language = Language::English;
  bool dark = false;
  int counter = 0;
  std::string input;
  bool checked = true;
  bool switched = true;
  float slider = 40;
};

// Applies a message; what changed, for the program's log ("counter 1", "input C:/x").
std::string apply(State& state, const Message& message);

std::vector<std::string> scene_names();
bool is_scene(const std::string& name);
toolkit::Size scene_size();
std::shared_ptr<const toolkit::Theme> theme_of(const State& state);
const char* locale_of(Language language);
// Where the pointer rests for the photograph of a scene, if anywhere.
std::optional<toolkit::Point> pointer_of(const std::string& scene);

// Icons the scenes use, registered once.
toolkit::IconCache& gallery_icons();

toolkit::Element view(const State& state);

// A scene of `runs` text runs for timing frames.
toolkit::Element text_runs_view(int runs, Language language);

// The ids of the containers around the scene's widgets, which a test checks for drawn content.
std::vector<std::string> marked_regions(const std::string& scene);

// The middle of the container `id` in `view` laid out at `size` and drawn once, so that rows
// built only as they are drawn are there too.
std::optional<toolkit::Point> centre_of(toolkit::Element view, toolkit::Size size,
                                        toolkit::TextMeasurer& text, const std::string& id);

}  // namespace quellmark::gallery
