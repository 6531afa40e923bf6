#include "platform/windows/processes.h"

#include <windows.h>
// After windows.h:
#include <psapi.h>
#include <tlhelp32.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/windows/dynamic_function.h"
#include "platform/windows/fiber_local.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

using NtQueryInformationProcessFn = LONG NTAPI(HANDLE, int, PVOID, ULONG, PULONG);

// PROCESS_EXTENDED_BASIC_INFORMATION: ProcessBasicInformation asked with this size.
struct ExtendedBasicInformation {
  SIZE_T size = sizeof(ExtendedBasicInformation);
  ULONG_PTR basic[6] = {};
  ULONG flags = 0;
};
constexpr ULONG kProcessDeletingFlag = 1u << 2;  // IsProcessDeleting

// Windows marks a process that is being torn down from the start of its termination, while its
// exit code still reads STILL_ACTIVE until the last thread ends.
bool process_deleting(HANDLE process) {
  static NtQueryInformationProcessFn* const fn = resolve_function<NtQueryInformationProcessFn>(
      L"ntdll.dll", "NtQueryInformationProcess");
  if (!fn) return false;
  ExtendedBasicInformation information;
  if (fn(process, 0, &information, sizeof information, nullptr) != 0) return false;
  return (information.flags & kProcessDeletingFlag) != 0;
}

class WindowsProcessHandle final : public ProcessHandle {
 public:
  WindowsProcessHandle(HANDLE handle, std::uint32_t pid) : handle_(handle), pid_(pid) {}
  std::uint32_t pid() const override { return pid_; }
  bool ended() override {
    DWORD code = 0;
    if (GetExitCodeProcess(handle_.get(), &code) && code != STILL_ACTIVE) return true;
    return process_deleting(handle_.get());
  }
  HANDLE get() const { return handle_.get(); }

  // A cycle opens every process two or three times: the blocks of closed handles are kept on
  // each thread for its next opens instead of going back to the heap.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size);

 private:
  UniqueHandle handle_;
  std::uint32_t pid_;
};

// What the process calls of one thread keep for the next: the blocks of closed handles, and the
// buffer the image path is read into (grown to the largest size asked of it).
struct ProcessCallScratch {
  std::array<void*, 8> handle_blocks{};
  std::size_t handle_count = 0;
  std::wstring image_name;

  ProcessCallScratch() = default;
  ProcessCallScratch(const ProcessCallScratch&) = delete;
  ProcessCallScratch& operator=(const ProcessCallScratch&) = delete;
  ~ProcessCallScratch() {
    for (std::size_t i = 0; i < handle_count; ++i)
      ::operator delete(handle_blocks[i]);
  }
};

FiberLocal<ProcessCallScratch>& call_scratch() { return fiber_local<ProcessCallScratch>(); }

void* WindowsProcessHandle::operator new(std::size_t size) {
  ProcessCallScratch* scratch = call_scratch().get();
  if (scratch && scratch->handle_count > 0 && size == sizeof(WindowsProcessHandle))
    return scratch->handle_blocks[--scratch->handle_count];
  return ::operator new(size);
}

void WindowsProcessHandle::operator delete(void* block, std::size_t size) {
  // A handle closed after its thread's scratch went gives its block back to the heap.
  ProcessCallScratch* scratch = call_scratch().peek();
  if (scratch && scratch->handle_count < scratch->handle_blocks.size() &&
      size == sizeof(WindowsProcessHandle)) {
    scratch->handle_blocks[scratch->handle_count++] = block;
    return;
  }
  ::operator delete(block);
}

HANDLE native(ProcessHandle& process) { return native_process_handle(process); }

Err<OsError> last_error() { return Err<OsError>{last_process_error()}; }
Err<OsError> error_of(DWORD code) { return Err<OsError>{process_error(code)}; }

using IsProcessCriticalFn = BOOL WINAPI(HANDLE, PBOOL);
using GetProcessInformationFn = BOOL WINAPI(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
using NtQueryObjectFn = LONG NTAPI(HANDLE, int, PVOID, ULONG, PULONG);

GetProcessInformationFn* get_process_information() {
  static GetProcessInformationFn* const fn =
      resolve_function<GetProcessInformationFn>(L"kernel32.dll", "GetProcessInformation");
  if (!fn) SetLastError(kMissingFunctionError);
  return fn;
}

bool has_unpaired_surrogate(std::wstring_view units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const wchar_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return true;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) return true;
  }
  return false;
}

}  // namespace

void* native_process_handle(ProcessHandle& process) {
  return static_cast<WindowsProcessHandle&>(process).get();
}

NativePath native_path_from_units(std::wstring_view units) {
  NativePath path;
  path.text = to_utf8(units);  // unpaired surrogates become U+FFFD
  path.valid_unicode = !has_unpaired_surrogate(units);
  path.units.assign(units.begin(), units.end());
  return path;
}

ToolhelpWalk WindowsProcesses::walk_processes() {
  ToolhelpWalk walk;
  walk_processes_into(walk);
  return walk;
}

void WindowsProcesses::walk_processes_into(ToolhelpWalk& walk) {
  walk.created = false;
  walk.error.reset();
  std::size_t count = 0;
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot) {
    walk.created = true;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
      std::size_t length = 0;
      while (length < MAX_PATH && entry.szExeFile[length] != L'\0')
        ++length;
      // The entries of the last walk are written over, their names into the room they had.
      if (count == walk.entries.size()) walk.entries.emplace_back();
      ToolhelpProcess& row = walk.entries[count++];
      row.pid = entry.th32ProcessID;
      row.parent_pid = entry.th32ParentProcessID;
      to_utf8(std::wstring_view(entry.szExeFile, length), row.exe_file);
      entry = PROCESSENTRY32W{};
      entry.dwSize = sizeof entry;
    }
    if (const DWORD end = GetLastError(); end != ERROR_NO_MORE_FILES)
      walk.error = process_error(end);
  }
  walk.entries.resize(count);
}

OsResult<std::uint32_t> WindowsProcesses::session_id(std::uint32_t pid) {
  DWORD session = 0;
  if (!ProcessIdToSessionId(pid, &session)) return last_error();
  return static_cast<std::uint32_t>(session);
}

OsResult<std::unique_ptr<ProcessHandle>> WindowsProcesses::open_process(std::uint32_t pid,
                                                                        std::uint32_t access) {
  HANDLE handle = OpenProcess(access, FALSE, pid);
  if (!handle) return last_error();
  return std::unique_ptr<ProcessHandle>(std::make_unique<WindowsProcessHandle>(handle, pid));
}

OsResult<ProcessTimes> WindowsProcesses::times(ProcessHandle& process) {
  FILETIME creation{}, exit{}, kernel{}, user{};
  if (!GetProcessTimes(native(process), &creation, &exit, &kernel, &user)) return last_error();
  const auto number = [](const FILETIME& time) {
    return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  };
  return ProcessTimes{number(creation), number(exit), number(kernel), number(user)};
}

OsResult<bool> WindowsProcesses::is_critical(ProcessHandle& process) {
  static IsProcessCriticalFn* const fn =
      resolve_function<IsProcessCriticalFn>(L"kernel32.dll", "IsProcessCritical");
  if (!fn) return error_of(kMissingFunctionError);
  BOOL critical = FALSE;
  if (!fn(native(process), &critical)) return last_error();
  return critical != FALSE;
}

OsResult<std::uint32_t> WindowsProcesses::protection_level(ProcessHandle& process) {
  GetProcessInformationFn* fn = get_process_information();
  if (!fn) return error_of(kMissingFunctionError);
  PROCESS_PROTECTION_LEVEL_INFORMATION info{};
  if (!fn(native(process), ProcessProtectionLevelInfo, &info, sizeof info)) return last_error();
  return static_cast<std::uint32_t>(info.ProtectionLevel);
}

OsResult<std::uint32_t> WindowsProcesses::granted_access(ProcessHandle& process) {
  static NtQueryObjectFn* const fn =
      resolve_function<NtQueryObjectFn>(L"ntdll.dll", "NtQueryObject");
  if (!fn) return error_of(kMissingFunctionError);
  // PUBLIC_OBJECT_BASIC_INFORMATION: Attributes, then GrantedAccess.
  alignas(8) unsigned char buffer[56] = {};
  const LONG status =
      fn(native(process), 0 /* ObjectBasicInformation */, buffer, sizeof buffer, nullptr);
  if (status < 0) {
    return os_error(OsErrorKind::Failed, static_cast<std::uint32_t>(status),
                    "NtQueryObject failed with status " + std::to_string(status) + ".");
  }
  ULONG granted = 0;
  std::memcpy(&granted, buffer + 4, sizeof granted);
  return static_cast<std::uint32_t>(granted);
}

OsResult<NativePath> read_growing_path(
    const std::function<OsResult<NativePath>(std::uint32_t capacity_units)>& read) {
  constexpr std::uint32_t kLargest = 32768;
  std::uint32_t capacity = 512;
  for (;;) {
    auto path = read(capacity);
    if (path) {
      if (path->units.empty() && path->text.empty()) return error_of(ERROR_INVALID_DATA);
      return path;
    }
    if (path.error().code != ERROR_INSUFFICIENT_BUFFER || capacity >= kLargest) return path;
    capacity = capacity * 2 > kLargest ? kLargest : capacity * 2;
  }
}

OsResult<NativePath> WindowsProcesses::image_path(ProcessHandle& process) {
  return read_growing_path([&](std::uint32_t capacity) { return image_name(process, capacity); });
}

OsResult<NativePath> WindowsProcesses::image_name(ProcessHandle& process,
                                                  std::uint32_t capacity_units) {
  ProcessCallScratch* scratch = call_scratch().get();
  std::wstring own;
  std::wstring& buffer = scratch ? scratch->image_name : own;
  if (buffer.size() < capacity_units) buffer.resize(capacity_units);
  DWORD size = capacity_units;
  if (!QueryFullProcessImageNameW(native(process), 0, buffer.data(), &size)) return last_error();
  return native_path_from_units(std::wstring_view(buffer.data(), size));
}

std::optional<TokenUser> WindowsProcesses::token_user(ProcessHandle& process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(native(process), TOKEN_QUERY, &raw)) return std::nullopt;
  UniqueHandle token(raw);
  DWORD length = 0;
  if (GetTokenInformation(token.get(), ::TokenUser, nullptr, 0, &length) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || length == 0) {
    return std::nullopt;
  }
  // 8-byte aligned: the SID pointer inside points into the buffer.
  std::vector<std::uint64_t> buffer((length + 7) / 8, 0);
  if (!GetTokenInformation(token.get(), ::TokenUser, buffer.data(),
                           static_cast<DWORD>(buffer.size() * 8), &length)) {
    return std::nullopt;
  }
  const auto* info = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  PSID sid = info->User.Sid;
  if (!sid || !IsValidSid(sid)) return std::nullopt;
  const DWORD sid_length = GetLengthSid(sid);
  TokenUser user;
  user.sid.assign(static_cast<const std::uint8_t*>(sid),
                  static_cast<const std::uint8_t*>(sid) + sid_length);
  return user;
}

std::optional<std::string> WindowsProcesses::account_name(const TokenUser& user) {
  if (user.sid.empty()) return std::nullopt;
  std::vector<std::uint64_t> sid_buffer((user.sid.size() + 7) / 8, 0);
  std::memcpy(sid_buffer.data(), user.sid.data(), user.sid.size());
  PSID sid = sid_buffer.data();
  DWORD name_length = 0, domain_length = 0;
  SID_NAME_USE use{};
  if (LookupAccountSidW(nullptr, sid, nullptr, &name_length, nullptr, &domain_length, &use) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || name_length == 0) {
    return std::nullopt;
  }
  std::wstring name(name_length, L'\0');
  std::wstring domain(domain_length, L'\0');
  if (!LookupAccountSidW(nullptr, sid, name.data(), &name_length,
                         domain_length ? domain.data() : nullptr, &domain_length, &use)) {
    return std::nullopt;
  }
  const std::size_t end = name.find(L'\0');
  if (end != std::wstring::npos) name.resize(end);
  if (name.empty()) return std::nullopt;
  return to_utf8(name);
}

WellKnownAccount WindowsProcesses::well_known_account(const TokenUser& user) {
  if (user.sid.empty()) return WellKnownAccount::None;
  std::vector<std::uint64_t> sid_buffer((user.sid.size() + 7) / 8, 0);
  std::memcpy(sid_buffer.data(), user.sid.data(), user.sid.size());
  PSID sid = sid_buffer.data();
  if (IsWellKnownSid(sid, WinLocalSystemSid)) return WellKnownAccount::LocalSystem;
  if (IsWellKnownSid(sid, WinLocalServiceSid)) return WellKnownAccount::LocalService;
  if (IsWellKnownSid(sid, WinNetworkServiceSid)) return WellKnownAccount::NetworkService;
  return WellKnownAccount::None;
}

OsResult<std::uint64_t> WindowsProcesses::working_set(ProcessHandle& process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(native(process), &counters, sizeof counters)) return last_error();
  return static_cast<std::uint64_t>(counters.WorkingSetSize);
}

OsResult<PowerThrottling> WindowsProcesses::power_throttling(ProcessHandle& process) {
  GetProcessInformationFn* fn = get_process_information();
  if (!fn) return error_of(kMissingFunctionError);
  PROCESS_POWER_THROTTLING_STATE state{};
  state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
  if (!fn(native(process), ProcessPowerThrottling, &state, sizeof state)) return last_error();
  return PowerThrottling{state.ControlMask, state.StateMask};
}

OsResult<std::uint32_t> WindowsProcesses::priority_class(ProcessHandle& process) {
  const DWORD priority = GetPriorityClass(native(process));
  if (priority == 0) return last_error();
  return static_cast<std::uint32_t>(priority);
}

OsResult<IoTransferCounts> WindowsProcesses::io_transfer_counts(ProcessHandle& process) {
  IO_COUNTERS counters{};
  if (!GetProcessIoCounters(native(process), &counters)) return last_error();
  return IoTransferCounts{counters.ReadTransferCount, counters.WriteTransferCount};
}

}  // namespace quellmark::platform::windows
