#include "platform/windows/sized_read.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

OsResult<std::uint32_t> read_at_reported_size(
    const std::function<SizedAnswer(std::uint32_t room)>& call) {
  const SizedAnswer size = call(0);
  if (size.error != 0 && size.error != ERROR_INSUFFICIENT_BUFFER)
    return Err<OsError>{windows_error(size.error)};
  if (size.size == 0) return 0u;
  const SizedAnswer fill = call(size.size);
  if (fill.error != 0) return Err<OsError>{windows_error(fill.error)};
  return std::min(fill.size, size.size);
}

}  // namespace quellmark::platform::windows
