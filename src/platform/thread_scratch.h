#pragma once

// Buffers that the calls of one thread reuse from call to call, so that what runs every cycle
// allocates nothing for them again. Made on a thread's first use and freed when it ends; one
// implementation per back end.

#include "platform/processes.h"

namespace quellmark::platform {

struct ThreadScratch {
  ToolhelpWalk walk;  // the process walk's entries, with the room of their names
};

// The calling thread's buffers; null where the system keeps none for it (the caller then
// allocates as it goes).
ThreadScratch* thread_scratch();

}  // namespace quellmark::platform
