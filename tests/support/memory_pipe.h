#pragma once

// An in-memory pipe with the seam's stream ends: the reader waits for bytes and sees the end once
// the writer is gone. Either end can be made to fail.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/child_process.h"

namespace quellmark::testing {

struct MemoryPipeState {
  std::mutex mutex;
  std::condition_variable wake;
  std::string bytes;
  bool writer_closed = false;
  bool reader_closed = false;
  std::string read_error;   // the next read fails with it when set
  std::string write_error;  // every write fails with it when set
};

class MemoryPipeWriter final : public platform::ByteWriter {
 public:
  explicit MemoryPipeWriter(std::shared_ptr<MemoryPipeState> state) : state_(std::move(state)) {}
  ~MemoryPipeWriter() override;
  Result<void> write_all(std::string_view bytes) override;
  Result<void> flush() override { return {}; }

 private:
  std::shared_ptr<MemoryPipeState> state_;
};

class MemoryPipeReader final : public platform::ByteReader {
 public:
  explicit MemoryPipeReader(std::shared_ptr<MemoryPipeState> state) : state_(std::move(state)) {}
  ~MemoryPipeReader() override;
  Result<std::size_t> read(char* buffer, std::size_t capacity) override;

 private:
  std::shared_ptr<MemoryPipeState> state_;
};

struct MemoryPipe {
  std::shared_ptr<MemoryPipeState> state = std::make_shared<MemoryPipeState>();
  std::unique_ptr<MemoryPipeWriter> writer = std::make_unique<MemoryPipeWriter>(state);
  std::unique_ptr<MemoryPipeReader> reader = std::make_unique<MemoryPipeReader>(state);
};

// Collects what is written; never fails unless told to.
class StringWriter final : public platform::ByteWriter {
 public:
  Result<void> write_all(std::string_view bytes) override {
    if (!error.empty()) return fail(error);
    text += bytes;
    return {};
  }
  Result<void> flush() override { return {}; }
  std::string text;
  std::string error;
};

// Hands out a fixed text, then the end of the stream.
class StringReader final : public platform::ByteReader {
 public:
  explicit StringReader(std::string text) : text_(std::move(text)) {}
  Result<std::size_t> read(char* buffer, std::size_t capacity) override;

 private:
  std::string text_;
  std::size_t at_ = 0;
};

}  // namespace quellmark::testing
