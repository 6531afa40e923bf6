#pragma once

// The interface's icon drawings, embedded by the build from the pinned icon package that
// scripts/setup installs. Each is a whole SVG document keyed by its path, such as
// "icons/house.svg".

#include <optional>
#include <span>
#include <string_view>

namespace quellmark::toolkit {

struct IconSource {
  std::string_view path;
  std::string_view svg;
};

// Every embedded icon, in the order of the interface's icon table.
std::span<const IconSource> icon_set();

// The document stored under exactly `path` (letter case counts); none outside the set.
std::optional<std::string_view> icon_set_svg(std::string_view path);

}  // namespace quellmark::toolkit
