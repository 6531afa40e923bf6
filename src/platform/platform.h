#pragma once

// The operating-system seam as one bundle of references, built once in main (or by a test) and
// passed down.

#include "platform/registry.h"
#include "platform/self_process.h"
#include "platform/session_objects.h"

namespace quellmark::platform {

struct Platform {
  SelfProcess& self;
  SessionObjects& session_objects;
  Registry& registry;
};

}  // namespace quellmark::platform
