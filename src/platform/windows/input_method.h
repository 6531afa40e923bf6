#pragma once

// The input method (IME) of the main window: its composition and candidate windows follow the
// caret of the focused text field, and committed text arrives as typed text. imm32 is resolved
// at run time so a system without it still starts.

#include <windows.h>

#include <optional>
#include <string>

#include "toolkit/geometry.h"

namespace quellmark::platform::windows {

// Turns the window's input method on while a text field wants it and off otherwise, so keys
// typed on a page reach it instead of a composition.
void enable_input_method(HWND window, bool enabled);

// Places the composition and candidate windows at `caret` (client device pixels).
void place_input_method_windows(HWND window, const RECT& caret);

// The committed text of a WM_IME_COMPOSITION carrying GCS_RESULTSTR, as UTF-8.
std::optional<std::string> input_method_result(HWND window);

}  // namespace quellmark::platform::windows
