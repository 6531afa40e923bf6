// Host back end of the file services, for the native test build.

#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "core/paths.h"
#include "core/text.h"
#include "platform/thread.h"

namespace quellmark::platform {

namespace {

// Codes outside the two tests stay Failed. The number is kept both as the error's code and in its
// text, so on Linux ENOENT becomes NotFound with code 2 and "No such file or directory (os error
// 2)".
OsError errno_error(int code) {
  OsErrorKind kind = OsErrorKind::Failed;
  if (code == ENOENT || code == ENOTDIR) kind = OsErrorKind::NotFound;
  if (code == EACCES || code == EPERM) kind = OsErrorKind::AccessDenied;
  return OsError{kind, static_cast<std::uint32_t>(code),
                 std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"};
}

Err<OsError> from_errno(int code) { return Err<OsError>{errno_error(code)}; }

}  // namespace

OsResult<std::string> read_utf8_file(std::string_view path, std::size_t max_bytes) {
  const std::string file(path);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return from_errno(errno);
  struct stat status {};
  // An oversized regular file is turned away before any of it is read. For a pipe or device the
  // reported size says nothing about the length, so those, like a failed fstat, are held to the
  // bound by the loop alone.
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::uint64_t>(status.st_size) > max_bytes) {
    ::close(fd);
    return Err<OsError>{file_too_large(static_cast<std::uint64_t>(status.st_size), max_bytes)};
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    // One byte past the bound tells a file that grew since its size was read.
    const std::size_t room = max_bytes - std::min(max_bytes, content.size());
    // With max_bytes 10 and 10 bytes already held, room is 0 and one byte is asked for: getting
    // none means the file ends exactly at the bound, getting one makes 11 and fails below. A room
    // of 65535 asks for 65536, so the request never exceeds the buffer.
    const ssize_t got = ::read(fd, buffer, room < sizeof buffer ? room + 1 : sizeof buffer);
    if (got < 0) {
      // Saved first because close may overwrite errno.
      const int code = errno;
      ::close(fd);
      return from_errno(code);
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    if (content.size() > max_bytes) {
      ::close(fd);
      return Err<OsError>{file_too_large(content.size(), max_bytes)};
    }
  }
  ::close(fd);
  // Checked on the whole content, since a character of several bytes may be split between two
  // reads.
  if (!is_valid_utf8(content)) {
    return os_error(OsErrorKind::Failed, 0, "stream did not contain valid UTF-8");
  }
  return content;
}

// The bytes go into a new file beside the target, which is then renamed over it, so whoever opens
// the path finds the old content or the new, never a part of it.
OsResult<void> write_file_atomically(std::string_view path, std::string_view bytes) {
  namespace fs = std::filesystem;
  fs::path target = path_from_utf8(path);
  // A link is written through to the file it names, so the link stays; a file without write
  // permission is refused even where the process could replace it.
  struct stat status {};
  // stat follows links, so the mode tested is that of the file a link names. A target that does
  // not exist skips this block.
  if (::stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    // Refused only when all three write bits are clear: mode 0444 fails here, 0644 goes on.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return from_errno(EACCES);
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
      const fs::path resolved = fs::canonical(target, ec);
      // This also moves the directory taken below to that of the real file, which keeps the
      // temporary on the file system rename needs.
      if (!ec) target = resolved;
    }
  }
  const fs::path directory = target.parent_path();
  // A bare file name has no parent; the temporary is then created relative to the current
  // directory, like the target.
  if (!directory.empty()) {
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec) return from_errno(ec.value());
  }

  std::random_device seed;
  std::mt19937_64 random(seed());
  fs::path temporary;
  int fd = -1;
  // O_EXCL makes open fail with EEXIST when the name is taken, so an existing file is never
  // reused; the loop then draws another number.
  while (fd < 0) {
    temporary = directory / atomic_temporary_name(path_to_utf8(target.filename()), random());
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return from_errno(errno);
  }

  // The code arrives by value, so the caller has read errno before close and unlink can change it.
  const auto abandon = [&](int code) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return from_errno(code);
  };
  std::size_t written = 0;
  // One write may take fewer bytes than asked: if 4096 of 10000 are taken, the next call offers
  // 5904 from offset 4096. Empty input skips the loop and still yields an empty file.
  while (written < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    written += static_cast<std::size_t>(put);
  }
  // Synced before the rename, so the target's name does not come to stand for data that has yet to
  // reach the disk.
  if (::fsync(fd) != 0) return abandon(errno);
  ::close(fd);
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    // The descriptor is already closed here, so abandon, which closes it, must not be used.
    const int code = errno;
    ::unlink(temporary.c_str());
    return from_errno(code);
  }
  return {};
}

// O_APPEND puts each write at the current end of the file. A failure part way leaves the bytes
// already written in place, and a missing parent directory is an error, unlike in
// write_file_atomically.
OsResult<void> append_to_file(std::string_view path, std::string_view bytes) {
  const std::string file(path);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return from_errno(errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return from_errno(code);
    }
    written += static_cast<std::size_t>(put);
  }
  ::close(fd);
  return {};
}

OsResult<void> append_to_serialised_file(std::string_view path, std::string_view bytes) {
  return append_to_file(path, bytes);
}

std::unique_ptr<DiagnosticsWriterLock> lock_diagnostics_writers(const std::filesystem::path& file,
                                                                std::chrono::milliseconds patience) {
  return lock_writers_in_process(file, patience);
}

OsResult<std::string> current_directory() {
  // With an error code passed in, a working directory that can't be read comes back as an error
  // instead of an exception.
  std::error_code ec;
  const auto path = std::filesystem::current_path(ec);
  if (ec) return from_errno(ec.value());
  return path_to_utf8(path);
}

}  // namespace quellmark::platform
