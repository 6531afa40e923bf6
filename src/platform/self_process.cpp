#include "platform/self_process.h"

#include "core/paths.h"

namespace quellmark::platform {

Result<std::string> executable_directory(const SelfProcess& self) {
  auto path = self.executable_path();
  if (!path) return fail(path.error().message);
  return path_to_utf8(path_from_utf8(*path).parent_path());
}

}  // namespace quellmark::platform
