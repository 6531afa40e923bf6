/*
 * Gives each thread its own scratch object, made on first use and freed when the thread ends, so
 * the pointer must not outlive that thread.
 */
#include "platform/thread_scratch.h"

#include <memory>

namespace quellmark::platform {

ThreadScratch* thread_scratch() {
  thread_local const std::unique_ptr<ThreadScratch> scratch = std::make_unique<ThreadScratch>();
  return scratch.get();
}

}  // namespace quellmark::platform
