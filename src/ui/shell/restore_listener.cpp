/*
 * Runs a detached thread that sleeps on a named event and shows the window from the tray at each
 * signal, until a wait returns anything else.
 */
#include "ui/shell/restore_listener.h"

#include <cstdio>

#include "ui/shell/tray_window.h"

namespace quellmark {

void restore_listener(UiServices& services, std::unique_ptr<platform::NamedEvent> event,
                      void* window) {
  while (event->wait_forever() == platform::EventWait::Signalled)
    show_window_from_tray(services.windows, window);
}

void start_restore_listener(UiServices& services, std::unique_ptr<platform::NamedEvent> event,
                            void* window) {
  // The shared holder keeps the lambda copyable, which a captured unique_ptr would not. `services`
  // is captured by reference and must outlive the thread.
  auto owned = std::make_shared<std::unique_ptr<platform::NamedEvent>>(std::move(event));
  auto failure = services.threads.start_detached(
      kRestoreListenerThreadName, 0,
      [&services, owned, window] { restore_listener(services, std::move(*owned), window); });
  if (failure) {
    std::fprintf(stderr, "Failed to start the single-instance restore listener: %s\n",
                 failure->c_str());
  }
}

}  // namespace quellmark
