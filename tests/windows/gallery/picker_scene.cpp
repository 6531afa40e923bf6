/*
 * Builds the app picker over five fixture apps and looks up its state in a laid-out tree. The apps
 * and the paths of those without an interactive process are each built once and shared by later
 * calls. The scene holds no state of its own: typing and browsing leave it as messages, and the
 * text shown comes from the widgets state passed in.
 */
#include "windows/gallery/picker_scene.h"

#include "toolkit/widgets.h"
#include "ui/widgets/app_candidates.h"
#include "ui/widgets/blocks.h"

namespace quellmark::gallery {

using namespace toolkit;

namespace {

const std::vector<RunningApp>& picker_apps() {
  static const std::vector<RunningApp> apps = [] {
    struct Fixture {
      const char* name;
      const char* path;
      bool interactive;
    };
    const Fixture fixtures[] = {
        {"Code.exe", "C:\\Program Files\\Editor\\Code.exe", true},
        {"steam.exe", "C:\\Program Files (x86)\\Steam\\steam.exe", true},
        {"PING.EXE", kPickerSearchedPath, true},
        {"SearchIndexer.exe", "C:\\Windows\\System32\\SearchIndexer.exe", false},
        {"notepad.exe", "C:\\Windows\\notepad.exe", true},
    };
    std::vector<RunningApp> out;
    for (const Fixture& f : fixtures) out.push_back({f.name, {f.path, true, {}}, f.interactive, nullptr});
    return out;
  }();
  return apps;
}

// Derived from the fixtures' flag, so the two cannot disagree; at present it holds just the path
// of SearchIndexer.exe.
const std::vector<std::string>& non_interactive_paths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    for (const RunningApp& app : picker_apps())
      if (!app.interactive) out.push_back(app.executable_path.text);
    return out;
  }();
  return paths;
}

}  // namespace

Element picker_scene(const WidgetsState& s) {
  const ui::PathMessageFn typed = [](std::string text) {
    return AnyMessage(WidgetsMessage{WidgetSearch{std::move(text)}});
  };
  Element picker = ui::AppPicker(
      ui::app_picker_field(s.search, typed),
      ui::app_suspension_candidates(text_paths(), picker_apps(), s.search, non_interactive_paths()),
      typed, [] { return AnyMessage(WidgetsMessage{WidgetBrowse{}}); });
  // With no search text the second argument is an empty function, so there is no clear message to
  // send.
  Element field = ui::search_field_with_clear(
      std::move(picker),
      s.search.empty() ? ui::MessageFn() : ui::send(WidgetsMessage{WidgetSearch{""}}));
  return Column(elements(Container(std::move(field)).id(WidgetId{kPickerFieldId})))
      .padding(Padding::all(16));
}

// Depth first, a node before its children; the pointer is into the tree and lasts no longer than
// it does. Null if nothing matches.
const ui::AppPickerState* find_picker_state(const Tree& tree) {
  if (const auto* s = tree.state.get_if<ui::AppPickerState>()) return s;
  for (const Tree& child : tree.children)
    if (const auto* s = find_picker_state(child)) return s;
  return nullptr;
}

}  // namespace quellmark::gallery
