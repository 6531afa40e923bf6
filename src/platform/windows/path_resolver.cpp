#include "platform/windows/path_resolver.h"

#include <windows.h>

#include <string>

#include "platform/windows/handle.h"
#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

OsResult<std::string> WindowsPathResolver::final_path(std::string_view path) {
  // No access rights and every sharing mode: the file is only named, never read. Backup semantics
  // let directories open too.
  UniqueHandle file(CreateFileW(to_wide(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return Err<OsError>{last_windows_error()};
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (length == 0) return Err<OsError>{last_windows_error()};
    if (length < buffer.size()) {
      buffer.resize(length);
      return to_utf8(buffer);
    }
    buffer.resize(length);  // the length needed, including the terminating NUL
  }
}

PathKind WindowsPathResolver::path_kind(std::string_view path) {
  const std::wstring wide = to_wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Unreadable;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // The reparse tag comes only with a directory listing of the name itself.
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(wide.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return PathKind::Unreadable;
    FindClose(search);
    if (IsReparseTagNameSurrogate(found.dwReserved0)) return PathKind::Link;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Directory : PathKind::File;
}

}  // namespace quellmark::platform::windows
