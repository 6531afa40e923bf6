#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

#include "core/text.h"
#include "platform/thread.h"
#include "platform/windows/files.h"
#include "platform/windows/handle.h"
#include "platform/windows/object_security.h"
#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform {

namespace {

// The system's message followed by " (os error N)", the form users see for file failures.
OsError file_error(DWORD code) {
  OsError error = windows::windows_error(code);
  error.message = error.message + (" (os error " + std::to_string(code) + ")");
  return error;
}

Err<OsError> last_file_error() { return Err<OsError>{file_error(GetLastError())}; }

// Creates `directory` and every missing ancestor.
bool create_directories(const std::wstring& directory) {
  if (directory.empty()) return true;
  const DWORD attributes = GetFileAttributesW(directory.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  const auto slash = directory.find_last_of(L"\\/");
  if (slash != std::wstring::npos && slash > 0) {
    const std::wstring parent = directory.substr(0, slash);
    // Stop at a drive root such as "C:".
    if (!(parent.size() == 2 && parent[1] == L':') && !create_directories(parent)) return false;
  }
  return CreateDirectoryW(directory.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

OsResult<std::string> read_utf8_file(std::string_view path, std::size_t max_bytes) {
  windows::UniqueHandle file(CreateFileW(windows::to_wide(path).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return last_file_error();
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file.get(), &size) && static_cast<std::uint64_t>(size.QuadPart) > max_bytes)
    return Err<OsError>{file_too_large(static_cast<std::uint64_t>(size.QuadPart), max_bytes)};
  std::string content;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    // One byte past the bound tells a file that grew since its size was read.
    const std::size_t room = max_bytes - std::min(max_bytes, content.size());
    const DWORD want = static_cast<DWORD>(room < sizeof buffer ? room + 1 : sizeof buffer);
    if (!ReadFile(file.get(), buffer, want, &got, nullptr)) return last_file_error();
    if (got == 0) break;
    content.append(buffer, got);
    if (content.size() > max_bytes) return Err<OsError>{file_too_large(content.size(), max_bytes)};
  }
  if (!is_valid_utf8(content)) {
    return os_error(OsErrorKind::Failed, 0, "stream did not contain valid UTF-8");
  }
  return content;
}

namespace {

// Where a replace of `target` must go: a link is written through to the file it names, so the
// link stays; a read-only file is refused, as Windows' own rename over it would be (Wine renames
// over it). Absent: the refusal's code.
std::optional<std::wstring> replace_target(std::wstring target, DWORD& refusal) {
  windows::UniqueHandle existing(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                             nullptr));
  if (!existing) return target;  // nothing there yet, or not a file: the rename tells
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(existing.get(), &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
    refusal = ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  std::wstring final_path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(existing.get(), final_path.data(),
                                  static_cast<DWORD>(final_path.size()), VOLUME_NAME_DOS);
    if (length == 0) return target;
    if (length < final_path.size()) {
      final_path.resize(length);
      return final_path;
    }
    final_path.resize(length + 1);
  }
}

}  // namespace

OsResult<void> write_file_atomically(std::string_view path, std::string_view bytes) {
  DWORD refusal = 0;
  const std::optional<std::wstring> replaced = replace_target(windows::to_wide(path), refusal);
  if (!replaced) return Err<OsError>{file_error(refusal)};
  const std::wstring& target = *replaced;
  const auto slash = target.find_last_of(L"\\/");
  const std::wstring directory = slash == std::wstring::npos ? L"" : target.substr(0, slash);
  const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
  if (!create_directories(directory)) return last_file_error();

  std::random_device seed;
  std::mt19937_64 random(seed());
  std::wstring temporary;
  windows::UniqueHandle file;
  while (!file) {
    temporary = (directory.empty() ? L"" : directory + L"\\") +
                windows::to_wide(atomic_temporary_name(windows::to_utf8(name), random()));
    file.reset(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
      return last_file_error();
    }
  }

  const auto abandon = [&](DWORD code) {
    file.reset();
    DeleteFileW(temporary.c_str());
    return Err<OsError>{file_error(code)};
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1 << 20));
    DWORD put = 0;
    if (!WriteFile(file.get(), bytes.data() + written, chunk, &put, nullptr)) {
      return abandon(GetLastError());
    }
    written += put;
  }
  if (!FlushFileBuffers(file.get())) return abandon(GetLastError());
  file.reset();
  if (!MoveFileExW(temporary.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = GetLastError();
    DeleteFileW(temporary.c_str());
    return Err<OsError>{file_error(code)};
  }
  return {};
}

namespace {

// Windows puts each write of a handle opened to append only at the end of the file as it is
// then, but Wine finds the end and writes there in two steps, so two writers can land on the
// same end. A lock on one byte far beyond any log's end, where no write goes, lets one writer at
// a time append on both. A lock another process keeps too long is waited out: the line is
// written without it.
constexpr DWORD kAppendLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kAppendLockPatienceMs = 1000;

bool lock_for_append(HANDLE file, OVERLAPPED& place) {
  place.OffsetHigh = kAppendLockOffsetHigh;
  const ULONGLONG until = GetTickCount64() + kAppendLockPatienceMs;
  for (;;) {
    OVERLAPPED attempt = place;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &attempt))
      return true;
    if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount64() >= until) return false;
    Sleep(1);
  }
}

OsResult<void> append_bytes(std::string_view path, std::string_view bytes, bool range_lock) {
  // Append rights without write rights: every write goes to the end of the file. Read rights
  // let the handle take the lock.
  windows::UniqueHandle file(CreateFileW(windows::to_wide(path).c_str(),
                                         FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return last_file_error();
  OVERLAPPED place{};
  const bool locked = range_lock && lock_for_append(file.get(), place);
  std::size_t written = 0;
  DWORD failure = ERROR_SUCCESS;
  while (written < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(file.get(), bytes.data() + written, chunk, &put, nullptr)) {
      failure = GetLastError();
      break;
    }
    written += put;
  }
  if (locked) UnlockFileEx(file.get(), 0, 1, 0, &place);
  if (failure != ERROR_SUCCESS) return Err<OsError>{file_error(failure)};
  return {};
}

std::uint64_t name_hash(std::wstring_view text) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const wchar_t c : text) {
    hash ^= static_cast<std::uint64_t>(std::towlower(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

std::wstring hex(std::uint64_t value, int digits) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring out(static_cast<std::size_t>(digits), L'0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return out;
}

class NamedWriterLock final : public DiagnosticsWriterLock {
 public:
  explicit NamedWriterLock(std::shared_ptr<windows::UniqueHandle> mutex) : mutex_(std::move(mutex)) {}
  ~NamedWriterLock() override { ReleaseMutex(mutex_->get()); }

 private:
  std::shared_ptr<windows::UniqueHandle> mutex_;
};

// The writers' mutex of `file`, made once per file and process; null when it cannot be made or
// another program made one of that name.
std::shared_ptr<windows::UniqueHandle> writers_mutex(const std::filesystem::path& file) {
  // Leaked: the process-wide writer may still write while statics are destroyed at exit.
  static auto* cache_mutex = new std::mutex;
  static auto* cache = new std::map<std::filesystem::path, std::shared_ptr<windows::UniqueHandle>>;
  std::lock_guard guard(*cache_mutex);
  if (auto found = cache->find(file); found != cache->end()) return found->second;
  const std::wstring name = windows::diagnostics_writers_lock_name(file);
  windows::ObjectSecurity security(0, MUTEX_ALL_ACCESS, true);
  auto mutex = std::make_shared<windows::UniqueHandle>(CreateMutexExW(
      security.attributes(), name.c_str(), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL));
  if (!*mutex || !windows::owned_by_administrators(mutex->get())) return nullptr;
  cache->emplace(file, mutex);
  return mutex;
}

}  // namespace

OsResult<void> append_to_file(std::string_view path, std::string_view bytes) {
  return append_bytes(path, bytes, true);
}

OsResult<void> append_to_serialised_file(std::string_view path, std::string_view bytes) {
  return append_bytes(path, bytes, false);
}

std::unique_ptr<DiagnosticsWriterLock> lock_diagnostics_writers(const std::filesystem::path& file,
                                                                std::chrono::milliseconds patience) {
  std::shared_ptr<windows::UniqueHandle> mutex = writers_mutex(file);
  // A copy without administrator rights, or a name another program took first: the writers of
  // this process still rotate one at a time, and nobody else's object is waited on.
  if (!mutex) return lock_writers_in_process(file, patience);
  const DWORD wait = static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(
      patience.count(), 0, 0x7FFFFFFF));
  const DWORD result = WaitForSingleObject(mutex->get(), wait);
  // A writer that died holding it left nothing half-done that the next line cannot follow.
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return nullptr;
  return std::make_unique<NamedWriterLock>(std::move(mutex));
}

OsResult<std::string> current_directory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return last_file_error();
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
  if (length == 0 || length >= needed) return last_file_error();
  buffer.resize(length);
  return windows::to_utf8(buffer);
}

}  // namespace quellmark::platform

namespace quellmark::platform::windows {

std::wstring diagnostics_writers_lock_name(const std::filesystem::path& file) {
  std::wstring folder_identity;
  const std::filesystem::path folder = file.parent_path().empty() ? L"." : file.parent_path();
  UniqueHandle directory(CreateFileW(folder.wstring().c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (directory && GetFileInformationByHandle(directory.get(), &information)) {
    folder_identity = hex(information.dwVolumeSerialNumber, 8) +
                      hex((static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                              information.nFileIndexLow,
                          16);
  } else {
    // A folder that cannot be opened is named by its spelling.
    std::error_code ignored;
    folder_identity = hex(name_hash(std::filesystem::absolute(folder, ignored).wstring()), 16);
  }
  return L"Global\\Quellmark.DiagnosticsLog." + folder_identity + L"." +
         hex(name_hash(file.filename().wstring()), 16);
}

}  // namespace quellmark::platform::windows
