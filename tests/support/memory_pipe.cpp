/*
 * Passes bytes between two ends through one shared buffer under a mutex. Each end marks itself
 * closed when destroyed, and the shared state outlives whichever goes first.
 */
#include "support/memory_pipe.h"

#include <algorithm>
#include <cstring>

namespace quellmark::testing {

MemoryPipeWriter::~MemoryPipeWriter() {
  {
    std::lock_guard lock(state_->mutex);
    state_->writer_closed = true;
  }
  state_->wake.notify_all();
}

Result<void> MemoryPipeWriter::write_all(std::string_view bytes) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->write_error.empty()) return fail(state_->write_error);
    if (state_->reader_closed) return fail("The pipe is being closed.");
    state_->bytes.append(bytes);
  }
  state_->wake.notify_all();
  return {};
}

MemoryPipeReader::~MemoryPipeReader() {
  std::lock_guard lock(state_->mutex);
  state_->reader_closed = true;
}

Result<std::size_t> MemoryPipeReader::read(char* buffer, std::size_t capacity) {
  std::unique_lock lock(state_->mutex);
  // A test that sets read_error while a read waits must also notify wake, or the reader sleeps on.
  state_->wake.wait(lock, [this] {
    return !state_->bytes.empty() || state_->writer_closed || !state_->read_error.empty();
  });
  // The error goes ahead of buffered bytes and is cleared, so the following read carries on.
  if (!state_->read_error.empty()) return fail(std::exchange(state_->read_error, {}));
  // The buffer is empty here only once the writer has closed, so leftover bytes are delivered
  // before a 0 marks the end.
  const std::size_t n = std::min(capacity, state_->bytes.size());
  std::memcpy(buffer, state_->bytes.data(), n);
  state_->bytes.erase(0, n);
  return n;
}

Result<std::size_t> StringReader::read(char* buffer, std::size_t capacity) {
  const std::size_t n = std::min(capacity, text_.size() - at_);
  std::memcpy(buffer, text_.data() + at_, n);
  at_ += n;
  return n;
}

}  // namespace quellmark::testing
