#include "platform/windows/machine_marks.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/handle.h"
#include "platform/windows/object_security.h"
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

// Marks live in the machine-wide namespace, where any user may create a mutex of any name. Ours
// are owned by the Administrators group and open to administrators and the system alone; a mark
// of the same name that anyone else made keeps nothing alive.
OsResult<std::unique_ptr<HeldMark>> WindowsMachineMarks::hold(std::string_view name) {
  ObjectSecurity security(0, MUTEX_ALL_ACCESS, true);
  UniqueHandle handle(CreateMutexExW(security.attributes(), to_wide(name).c_str(), 0,
                                     SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL));
  if (!handle) return Err<OsError>{last_windows_error()};
  if (!owned_by_administrators(handle.get())) {
    return os_error(OsErrorKind::AccessDenied, ERROR_ACCESS_DENIED,
                    "A process without administrator rights made the mark.");
  }
  const DWORD result = WaitForSingleObject(handle.get(), 0);
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED)
    return os_error(OsErrorKind::Failed, ERROR_BUSY, "Another process holds the mark.");
  return std::unique_ptr<HeldMark>(std::make_unique<WindowsHeldMark>(std::move(handle)));
}

MarkProbe WindowsMachineMarks::probe(std::string_view name, std::chrono::milliseconds wait) {
  UniqueHandle handle(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL, FALSE,
                                 to_wide(name).c_str()));
  if (!handle) {
    const DWORD error = GetLastError();
    // Every mark of ours lets administrators in, so one that shuts this elevated program out
    // was made by someone else. Anything else: never take the mark for gone.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_ACCESS_DENIED ? MarkProbe::Absent
                                                                         : MarkProbe::Held;
  }
  if (!owned_by_administrators(handle.get())) return MarkProbe::Absent;
  const DWORD result = WaitForSingleObject(handle.get(), milliseconds(wait));
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return MarkProbe::Held;
  ReleaseMutex(handle.get());
  return MarkProbe::Free;
}

}  // namespace quellmark::platform::windows
