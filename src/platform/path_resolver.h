#pragma once

// Resolution of a path through the file system to the final path of the file it names.

#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace quellmark::platform {

class PathResolver {
 public:
  virtual ~PathResolver() = default;
  // Opens the existing file or directory without access rights (sharing everything) and reads its
  // final path; relative paths resolve against the current directory.
  virtual OsResult<std::string> final_path(std::string_view path) = 0;
};

}  // namespace quellmark::platform
