#pragma once

// Byte streams and child processes with piped standard streams: the watchdog child and its line
// protocol run over these.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quellmark::platform {

// The writing end of a stream; destroying it closes the stream.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  // Writes every byte (repeating partial writes) or fails with the system's text.
  virtual Result<void> write_all(std::string_view bytes) = 0;
  virtual Result<void> flush() = 0;
};

// The reading end of a stream; destroying it closes the stream.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads up to `capacity` bytes, waiting for at least one; 0 is the end of the stream. A read
  // interrupted by the system is repeated inside.
  virtual Result<std::size_t> read(char* buffer, std::size_t capacity) = 0;
};

// A wait for one child's end on a handle of its own, so that a thread can wait without holding
// whatever owns the child.
class ChildExitWait {
 public:
  virtual ~ChildExitWait() = default;
  // Blocks until the child has ended: true; false when the wait itself failed.
  virtual bool wait() = 0;
};

// A started child process. Destroying it closes the handles held here; the process keeps running.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual std::uint32_t process_id() const = 0;
  // A zero-timeout wait: none while it runs, its exit code once it has ended. Fails with the
  // system's text when the wait or the exit-code read fails.
  virtual Result<std::optional<std::uint32_t>> poll_exit() = 0;
  // A wait for the end of this child that outlives this object; none where its end is seen by
  // polling alone.
  virtual std::unique_ptr<ChildExitWait> exit_wait() { return nullptr; }
  // Ends the child at once with `exit_code` (it runs none of its own clean-up) and waits a short
  // while for its end. Fails with the system's text when it cannot be ended.
  virtual Result<void> terminate(std::uint32_t exit_code) = 0;
  // The parent's ends of the child's standard input and output; each can be taken once.
  virtual std::unique_ptr<ByteWriter> take_input() = 0;
  virtual std::unique_ptr<ByteReader> take_output() = 0;
};

class ChildProcesses {
 public:
  virtual ~ChildProcesses() = default;
  // Starts `executable` with `arguments` (not including the program path), its standard input and
  // output piped to the parent, its standard error discarded, and no console window.
  virtual Result<std::unique_ptr<ChildProcess>> start_piped(
      std::string_view executable, const std::vector<std::string>& arguments) = 0;
};

// The calling process's own standard streams.
struct StandardStreams {
  ByteReader& input;
  ByteWriter& output;
  ByteWriter& error;
};

}  // namespace quellmark::platform
