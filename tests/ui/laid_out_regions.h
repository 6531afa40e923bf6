#pragma once

// Where a freshly drawn frame put every container that carries an id.

#include <map>
#include <string>

#include "support/toolkit/regions.h"
#include "toolkit/geometry.h"
#include "ui/ui_fixture.h"

namespace quellmark::testing {

inline std::map<std::string, toolkit::Rectangle> laid_out_regions(UiFixture& ui) {
  ui.draw();
  Regions found;
  ui.harness().runtime().user_interface()->operate(found);
  return found.found;
}

}  // namespace quellmark::testing
