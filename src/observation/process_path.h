#pragma once

// How executable paths are compared: rules, snapshots and the pickers all go through these.

#include <string_view>

#include "core/windows_path.h"
#include "platform/path_resolver.h"

namespace quellmark {

// Whether two paths name the same executable. Equal normalized texts match and texts that differ
// in anything but ASCII letter case do not, without touching the file system. Only texts that
// differ in ASCII case alone are resolved to their final paths: both unresolvable match, one
// unresolvable does not, two resolved paths match when their normalized forms are equal. Callers
// holding a lock compare with normalize_process_path alone.
bool process_paths_match(platform::PathResolver& files, std::string_view a, std::string_view b);

// process_paths_match for two texts already trimmed of white space, which are not trimmed again:
// what the rule lookups use, which trim each side once for many comparisons.
bool trimmed_paths_match(platform::PathResolver& files, std::string_view a, std::string_view b);

}  // namespace quellmark
