#pragma once

#include "platform/path_resolver.h"

namespace quellmark::platform::windows {

class WindowsPathResolver final : public PathResolver {
 public:
  OsResult<std::string> final_path(std::string_view path) override;
  PathKind path_kind(std::string_view path) override;
};

}  // namespace quellmark::platform::windows
