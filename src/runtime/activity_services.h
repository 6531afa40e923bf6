#pragma once

// What the runtime reaches the user's activity through: the two message-loop threads, the game
// controllers, the asynchronous key state and the window questions of the interaction check.

#include "platform/input_devices.h"
#include "platform/message_loops.h"
#include "platform/windows_query.h"

namespace quellmark {

struct ActivityServices {
  platform::MessageLoopThreads& message_loops;
  platform::GameControllers& controllers;
  platform::KeyState& keys;
  platform::WindowQueries& windows;
};

}  // namespace quellmark
