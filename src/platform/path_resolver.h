#pragma once

// Resolution of a path through the file system to the final path of the file it names.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace quellmark::platform {

// What a path names without following a link at its last step; Unreadable when its metadata
// cannot be read.
enum class PathKind : std::uint8_t { File, Directory, Link, Unreadable };

class PathResolver {
 public:
  virtual ~PathResolver() = default;
  // Opens the existing file or directory without access rights (sharing everything) and reads its
  // final path; relative paths resolve against the current directory.
  virtual OsResult<std::string> final_path(std::string_view path) = 0;
  // Links, junctions and other name-surrogate reparse points count as Link.
  virtual PathKind path_kind(std::string_view path) = 0;
};

}  // namespace quellmark::platform
