#include "platform/thread_scratch.h"

#include "platform/windows/fiber_local.h"

namespace quellmark::platform {

ThreadScratch* thread_scratch() { return windows::fiber_local<ThreadScratch>().get(); }

}  // namespace quellmark::platform
