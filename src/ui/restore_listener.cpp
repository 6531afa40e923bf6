/*
 * A detached thread waits on a named event and brings the window forward each time the wait
 * reports a signal. The thread takes over the event but only borrows the services and the window,
 * so both must outlive it.
 */
#include "ui/restore_listener.h"

#include <cstdio>

#include "ui/tray.h"

namespace quellmark {

void bring_window_forward(UiServices& services, void* window) {
  set_window_hidden(false);
  show_requested().store(true);
  wake_interface();
  services.windows.show(window, services.windows.is_minimized(window)
                                    ? platform::ShowCommand::Restore
                                    : platform::ShowCommand::Show);
  services.windows.bring_to_foreground(window);
}

void restore_listener(UiServices& services, std::unique_ptr<platform::NamedEvent> event,
                      void* window) {
  // Any other wait result ends the loop, and the thread with it.
  while (event->wait_forever() == platform::EventWait::Signalled)
    bring_window_forward(services, window);
}

void start_restore_listener(UiServices& services, std::unique_ptr<platform::NamedEvent> event,
                            void* window) {
  // The closure is not mutable, yet the event can still be moved out of it through the shared
  // pointer.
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
