#pragma once

// What the Win32 file services show the tests of their own: the name of the lock the writers of
// one diagnostics log share.

#include <filesystem>
#include <string>

namespace quellmark::platform::windows {

// "Global\Quellmark.DiagnosticsLog." followed by the identity of the log's folder (its volume's
// serial number and its file index, so every spelling of the folder names the same lock) and a
// hash of the file's name. Made by an elevated program, owned by the Administrators group and
// open to administrators and the system alone: a process of the same user cannot hold it.
std::wstring diagnostics_writers_lock_name(const std::filesystem::path& file);

}  // namespace quellmark::platform::windows
