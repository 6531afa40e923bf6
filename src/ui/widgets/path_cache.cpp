#include "ui/widgets/path_cache.h"

namespace quellmark::ui {

platform::OsResult<std::string> CachedPathResolver::final_path(std::string_view path) {
  auto found = answers_.find(std::string(path));
  if (found != answers_.end()) return found->second;
  auto answer = files_->final_path(path);
  answers_.emplace(std::string(path), answer);
  return answer;
}

}  // namespace quellmark::ui
