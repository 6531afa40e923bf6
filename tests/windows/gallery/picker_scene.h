#pragma once

// The app picker as App Suspension shows it, over fixture apps (Wine leaves the product's
// running-app list empty): one app without an interactive process, which is listed but cannot
// be chosen, and "ping.exe", which a window test searches for.

#include <optional>
#include <string>

#include "toolkit/widget.h"
#include "ui/widgets/app_picker.h"
#include "windows/gallery/widgets_scene.h"

namespace quellmark::gallery {

inline constexpr const char* kPickerScene = "picker";
// The container around the picker's field.
inline constexpr const char* kPickerFieldId = "picker";
// Where a photograph presses to open the dropdown: inside the field.
inline constexpr toolkit::Point kPickerFieldPoint{60, 30};
// The fixture app a window test searches for, and its path.
inline constexpr const char* kPickerSearchedApp = "ping";
inline constexpr const char* kPickerSearchedPath = "C:\\Windows\\System32\\PING.EXE";

toolkit::Element picker_scene(const WidgetsState& state);

// The picker's state in a view's tree, if the view holds one.
const ui::AppPickerState* find_picker_state(const toolkit::Tree& tree);

}  // namespace quellmark::gallery
