#pragma once

// A whole view drawn offscreen: built, laid out against the size, optionally hovered, and
// written as a PNG in a theme. The gallery and the screenshot tests use it.

#include <filesystem>
#include <memory>
#include <optional>

#include "core/result.h"
#include "toolkit/theme.h"
#include "toolkit/widget.h"

namespace quellmark::platform::windows {

class DWriteText;

struct ViewShot {
  toolkit::Size size{480, 320};
  float scale = 1;
  std::shared_ptr<const toolkit::Theme> theme;  // light when null
  // Where the pointer rests while the shot is taken; hover looks and tooltips follow it.
  std::optional<toolkit::Point> pointer;
  // The left button pressed and released there first: a field takes focus, a picker opens.
  bool press = false;
  DWriteText* text = nullptr;  // a fresh engine for "en-us" when null
};

Result<void> render_view_to_png(const std::filesystem::path& file, toolkit::Element view,
                                const ViewShot& shot);

}  // namespace quellmark::platform::windows
