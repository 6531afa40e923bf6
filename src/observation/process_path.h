#pragma once

// How executable paths are compared: rules, snapshots and the pickers all go through these.

#include <string>
#include <string_view>

namespace quellmark {

// The comparison form of a path (UTF-8; lossy conversion happens at the platform boundary):
// Unicode white space trimmed at both ends and every "/" turned into "\". Letter case and
// everything else stay as they are.
std::string normalize_process_path(std::string_view path);

// Two file names are equal after trimming Unicode white space, ignoring ASCII letter case.
bool names_equal_trimmed(std::string_view a, std::string_view b);

}  // namespace quellmark
