#pragma once

// Final paths remembered by text, so views can compare rule paths with running apps on every
// pass without asking the file system each time. The application state owns one and clears it
// when a new running-app list arrives, since the files behind the texts may have changed.

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/path_resolver.h"

namespace quellmark::ui {

class CachedPathResolver final : public platform::PathResolver {
 public:
  explicit CachedPathResolver(platform::PathResolver& files) : files_(&files) {}

  // The first answer for a text, failures included, until `clear`.
  platform::OsResult<std::string> final_path(std::string_view path) override;
  platform::PathKind path_kind(std::string_view path) override { return files_->path_kind(path); }
  void clear() { answers_.clear(); }
  std::size_t size() const { return answers_.size(); }

 private:
  platform::PathResolver* files_;
  std::unordered_map<std::string, platform::OsResult<std::string>> answers_;
};

}  // namespace quellmark::ui
