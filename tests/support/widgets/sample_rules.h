#pragma once

// A By Running App rule table filled with sample rules, shared by the gallery's scene and the
// frame-time benchmarks.

#include <functional>
#include <vector>

#include "observation/running_apps.h"
#include "platform/path_resolver.h"
#include "toolkit/widget.h"

namespace quellmark::testing {

// `count` running apps "appN.exe" under C:\Apps.
std::vector<RunningApp> sample_running_apps(int count);

// A table of `rows` rules; the first rules name the given apps, the rest tools that do not run.
// `built`, when given, counts the rows the table builds.
toolkit::Element sample_rule_table(int rows, const std::vector<RunningApp>& apps,
                                   platform::PathResolver& paths, int* built = nullptr);

}  // namespace quellmark::testing
