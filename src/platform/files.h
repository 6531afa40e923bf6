#pragma once

// Whole-file reads and atomic replacement. Every file the program writes goes through
// write_file_atomically, so a failed write never leaves a half-written file behind.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace quellmark::platform {

// The whole file as UTF-8 text. Kind NotFound when the file or its directory does not exist;
// a file that is not valid UTF-8 fails with "stream did not contain valid UTF-8". A file larger
// than `max_bytes` is refused before it is read, with "the file is {size} bytes, more than the
// {max_bytes} bytes allowed"; no more than that is ever read of one that grows meanwhile.
OsResult<std::string> read_utf8_file(std::string_view path,
                                     std::size_t max_bytes = static_cast<std::size_t>(-1));

// The refusal of a file larger than `max_bytes`.
OsError file_too_large(std::uint64_t size, std::size_t max_bytes);

// Replaces the file at `path` with `bytes`: missing directories are created, the bytes go to a
// temporary file "." + name + "." + six random letters or digits in the same directory, are
// flushed to disk and then renamed over the target. On any failure the target keeps its previous
// content and the temporary file is removed.
OsResult<void> write_file_atomically(std::string_view path, std::string_view bytes);

// Adds `bytes` at the end of the file at `path`, creating it when missing. The end is found by
// the system at the moment of each write, so appends from other processes never land over these
// bytes nor these over theirs.
OsResult<void> append_to_file(std::string_view path, std::string_view bytes);

// As append_to_file, for a caller that already keeps every other writer of the file out (the
// diagnostics log holds its writers' lock): the file takes no lock of its own, so a reader that
// holds one cannot delay the write.
OsResult<void> append_to_serialised_file(std::string_view path, std::string_view bytes);

// The name of a temporary file for `file_name`, with six characters from `random_source`.
std::string atomic_temporary_name(std::string_view file_name, unsigned long long random_source);

// The process's current working directory, UTF-8.
OsResult<std::string> current_directory();

}  // namespace quellmark::platform
