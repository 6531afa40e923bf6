#pragma once

// The bounds of a laid-out view's containers that carry an id, by id.

#include <map>
#include <string>

#include "toolkit/operation.h"

namespace quellmark::testing {

class Regions final : public toolkit::CollectingOperation {
 public:
  void container(const toolkit::WidgetId* id, const toolkit::Rectangle& bounds) override {
    if (id != nullptr) found[id->name] = bounds;
  }
  void finish() override {}
  std::map<std::string, toolkit::Rectangle> found;
};

}  // namespace quellmark::testing
