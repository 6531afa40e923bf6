#include "platform/windows/machine_marks.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/handle.h"
#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

class WindowsHeldMark final : public HeldMark {
 public:
  explicit WindowsHeldMark(UniqueHandle handle) : handle_(std::move(handle)) {}
  ~WindowsHeldMark() override { ReleaseMutex(handle_.get()); }

 private:
  UniqueHandle handle_;
};

DWORD milliseconds(std::chrono::milliseconds wait) {
  return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 0x7FFFFFFF));
}

}  // namespace

OsResult<std::unique_ptr<HeldMark>> WindowsMachineMarks::hold(std::string_view name) {
  UniqueHandle handle(CreateMutexW(nullptr, FALSE, to_wide(name).c_str()));
  if (!handle) return Err<OsError>{last_windows_error()};
  const DWORD result = WaitForSingleObject(handle.get(), 0);
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED)
    return os_error(OsErrorKind::Failed, ERROR_BUSY, "Another process holds the mark.");
  return std::unique_ptr<HeldMark>(std::make_unique<WindowsHeldMark>(std::move(handle)));
}

MarkProbe WindowsMachineMarks::probe(std::string_view name, std::chrono::milliseconds wait) {
  UniqueHandle handle(
      OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, to_wide(name).c_str()));
  if (!handle) {
    // A mark that exists but cannot be opened still has an owner: never take it for gone.
    return GetLastError() == ERROR_FILE_NOT_FOUND ? MarkProbe::Absent : MarkProbe::Held;
  }
  const DWORD result = WaitForSingleObject(handle.get(), milliseconds(wait));
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return MarkProbe::Held;
  ReleaseMutex(handle.get());
  return MarkProbe::Free;
}

}  // namespace quellmark::platform::windows
