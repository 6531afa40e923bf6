#pragma once

// Where a recorded frame drew a text, read from the recording renderer's calls.

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/geometry.h"

namespace quellmark::testing {

// The boxes of the text runs that read `text`, in drawing order.
inline std::vector<toolkit::Rectangle> drawn_text_boxes(const std::vector<std::string>& calls,
                                                        const std::string& text) {
  std::vector<toolkit::Rectangle> boxes;
  const std::string prefix = "text '" + text + "' ";
  for (const std::string& call : calls) {
    if (call.rfind(prefix, 0) != 0) continue;
    toolkit::Rectangle r;
    if (std::sscanf(call.c_str() + prefix.size(), "%f,%f %fx%f", &r.x, &r.y, &r.width,
                    &r.height) == 4)
      boxes.push_back(r);
  }
  return boxes;
}

}  // namespace quellmark::testing
