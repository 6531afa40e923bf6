#pragma once

// Whole-file reads and atomic replacement. Every file the program writes goes through
// write_file_atomically, so a failed write never leaves a half-written file behind.

#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace quellmark::platform {

// The whole file as UTF-8 text. Kind NotFound when the file or its directory does not exist;
// a file that is not valid UTF-8 fails with "stream did not contain valid UTF-8".
OsResult<std::string> read_utf8_file(std::string_view path);

// Replaces the file at `path` with `bytes`: missing directories are created, the bytes go to a
// temporary file "." + name + "." + six random letters or digits in the same directory, are
// flushed to disk and then renamed over the target. On any failure the target keeps its previous
// content and the temporary file is removed.
OsResult<void> write_file_atomically(std::string_view path, std::string_view bytes);

// Adds `bytes` at the end of the file at `path`, creating it when missing. The end is found by
// the system at the moment of each write, so appends from other processes never land over these
// bytes nor these over theirs.
OsResult<void> append_to_file(std::string_view path, std::string_view bytes);

// The name of a temporary file for `file_name`, with six characters from `random_source`.
std::string atomic_temporary_name(std::string_view file_name, unsigned long long random_source);

// The process's current working directory, UTF-8.
OsResult<std::string> current_directory();

}  // namespace quellmark::platform
