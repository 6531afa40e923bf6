#include "platform/windows/thread_control.h"

#include <windows.h>
// After windows.h:
#include <tlhelp32.h>

#include "platform/windows/handle.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

class WindowsThreadHandle final : public ThreadHandle {
 public:
  WindowsThreadHandle(HANDLE handle, std::uint32_t id) : handle_(handle), id_(id) {}
  std::uint32_t thread_id() const override { return id_; }
  HANDLE get() const { return handle_.get(); }

 private:
  UniqueHandle handle_;
  std::uint32_t id_;
};

HANDLE native(ThreadHandle& thread) { return static_cast<WindowsThreadHandle&>(thread).get(); }

Err<OsError> last_error() { return Err<OsError>{last_process_error()}; }

}  // namespace

ThreadWalk WindowsThreadControl::walk_threads() {
  ThreadWalk walk;
  HANDLE raw = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (raw == INVALID_HANDLE_VALUE) {
    walk.error = last_process_error();
    return walk;
  }
  UniqueHandle snapshot(raw);
  walk.created = true;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  BOOL more = Thread32First(snapshot.get(), &entry);
  while (more) {
    walk.entries.push_back({entry.th32OwnerProcessID, entry.th32ThreadID});
    entry.dwSize = sizeof entry;
    more = Thread32Next(snapshot.get(), &entry);
  }
  if (const DWORD end = GetLastError(); end != ERROR_NO_MORE_FILES) walk.error = process_error(end);
  return walk;
}

OsResult<std::unique_ptr<ThreadHandle>> WindowsThreadControl::open_thread(std::uint32_t thread_id,
                                                                          std::uint32_t access) {
  HANDLE handle = OpenThread(access, FALSE, thread_id);
  if (!handle) return last_error();
  return std::unique_ptr<ThreadHandle>(std::make_unique<WindowsThreadHandle>(handle, thread_id));
}

OsResult<bool> WindowsThreadControl::ended(ThreadHandle& thread) {
  const DWORD result = WaitForSingleObject(native(thread), 0);
  if (result == WAIT_OBJECT_0) return true;
  if (result == WAIT_TIMEOUT) return false;
  return last_error();
}

OsResult<std::uint32_t> WindowsThreadControl::owner_process_id(ThreadHandle& thread) {
  const DWORD pid = GetProcessIdOfThread(native(thread));
  if (pid == 0) return last_error();
  return static_cast<std::uint32_t>(pid);
}

OsResult<std::uint64_t> WindowsThreadControl::creation_time(ThreadHandle& thread) {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(native(thread), &created, &exited, &kernel, &user)) return last_error();
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

OsResult<std::uint32_t> WindowsThreadControl::id_of(ThreadHandle& thread) {
  const DWORD id = GetThreadId(native(thread));
  if (id == 0) return last_error();
  return static_cast<std::uint32_t>(id);
}

OsResult<std::int32_t> WindowsThreadControl::priority(ThreadHandle& thread) {
  const int value = GetThreadPriority(native(thread));
  if (value == THREAD_PRIORITY_ERROR_RETURN) return last_error();
  return static_cast<std::int32_t>(value);
}

OsResult<void> WindowsThreadControl::set_priority(ThreadHandle& thread, std::int32_t value) {
  if (!SetThreadPriority(native(thread), value)) return last_error();
  return {};
}

}  // namespace quellmark::platform::windows
