#pragma once

// Gallery scenes of the interface's shared widgets, one per group, each at its own size, and the
// small state they edit when shown in a window.

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "settings/settings.h"
#include "toolkit/theme.h"
#include "toolkit/widget.h"
#include "ui/pages/priority/state.h"
#include "windows/gallery/gallery.h"

namespace quellmark::gallery {

struct WidgetsState {
  std::string scene = "buttons";
  Language language = Language::English;
  bool dark = false;
  bool checked = false;
  bool expanded = false;
  int presses = 0;
  std::string search;
  ui::PriorityPageState priority;
  Settings settings;
  std::size_t choice = 0;  // the option the select scenes' first field shows
};

struct WidgetPressed {
  int id;
};
struct WidgetChecked {
  bool value;
};
struct WidgetSection {};
struct WidgetSearch {
  std::string text;
};
struct WidgetChose {
  std::size_t index;
};
struct WidgetBrowse {};
using WidgetsMessage = std::variant<WidgetPressed, WidgetChecked, WidgetSection, WidgetSearch,
                                    ui::PriorityPageMessage, WidgetChose, WidgetBrowse>;

// Paths compared as text only: the gallery's rules and apps name no real files.
platform::PathResolver& text_paths();

std::vector<std::string> widget_scene_names();
bool is_widget_scene(const std::string& name);
toolkit::Size widget_scene_size(const std::string& scene);
WidgetsState widget_state(const std::string& scene, Language language, bool dark);
std::shared_ptr<const toolkit::Theme> widget_theme(const WidgetsState& state);

// Sets the texts' language for the scene; the widgets read it while the view is built.
void use_language(Language language);

// Applies a message; the line the window's log reports ("checked 1", "section 1").
std::string apply_widgets(WidgetsState& state, WidgetsMessage message);

toolkit::Element widgets_view(const WidgetsState& state);

// The containers a photograph must show content in.
std::vector<std::string> widget_regions(const std::string& scene);

// What the photograph of a scene does before it is taken: where the pointer goes, what it
// presses, how long the frames run on the gallery's hand-driven clock.
struct SceneScript {
  std::optional<toolkit::Point> pointer;
  bool right_press = false;
  bool left_press = false;
  int elapsed_ms = 1000;  // every motion has settled by then
};
SceneScript widget_script(const std::string& scene);

// Where the pointer rests, and presses in "plan-open", on the plan picker's field; the list
// opens below it, over the "below" row.
inline constexpr toolkit::Point kPlanPickerField{490, 45};

// Where the "help-tip" scene's label row lies; its info icon ends the row.
inline constexpr toolkit::Rectangle kHelpTipRow{16, 170, 360, 34};

// The flow a window test drives: where its widgets lie in the "flow" scene.
inline constexpr const char* kFlowScene = "flow";

// The scene of drop-down fields a window test drives: the "choice" field shows the state's
// choice, each choice logs "chose N LABEL"; "coloured" holds priority fields, "empty" a field
// without options.
inline constexpr const char* kSelectScene = "select";
// Where the "select-above" scene's field stands, near its bottom edge.
inline constexpr float kSelectAboveFieldY = 486;
// The choices' labels in the scene's language.
std::string select_choice_label(std::size_t index);

// A rule table of `rows` rules for timing frames.
toolkit::Element rule_table_bench_view(int rows);

}  // namespace quellmark::gallery
