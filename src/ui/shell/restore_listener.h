#pragma once

// A second start of the program signals the restore event; the listener brings this instance's
// window forward each time, from its own "single-instance-restore" thread.

#include <memory>

#include "platform/session_objects.h"
#include "ui/app/app_state.h"

namespace quellmark {

inline constexpr std::string_view kRestoreListenerThreadName = "single-instance-restore";

// The thread's body: waits on the event until a wait fails, then releases it.
void restore_listener(UiServices& services, std::unique_ptr<platform::NamedEvent> event,
                      void* window);

// Starts the listener thread, not joined. When it cannot start, the reason goes to standard error
// and the event is released.
void start_restore_listener(UiServices& services, std::unique_ptr<platform::NamedEvent> event,
                            void* window);

}  // namespace quellmark
