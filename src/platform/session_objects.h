#pragma once

// Named kernel objects in the session's local namespace, used to keep one program instance per
// session and to bring that instance forward from a second start.

#include <chrono>
#include <memory>
#include <string_view>

#include "platform/os_error.h"

namespace quellmark::platform {

// An owned named mutex; the destructor releases it and closes the handle.
class OwnedMutex {
 public:
  virtual ~OwnedMutex() = default;
};

enum class EventWait { Signalled, TimedOut, Failed };

// What a second start's signal met: the running instance's event, set; or an event of that name
// that the program's elevated instance did not make (left as it is).
enum class RestoreSignal { Signalled, NotOurs };

// An event the program created; waiting happens on the thread that asks.
class NamedEvent {
 public:
  virtual ~NamedEvent() = default;
  virtual EventWait wait(std::chrono::milliseconds timeout) = 0;
  virtual EventWait wait_forever() = 0;
};

class SessionObjects {
 public:
  virtual ~SessionObjects() = default;

  // Creates or opens the named mutex without initial ownership and waits for it: not at all
  // (`wait_without_limit` false) or without a time limit. Signalled and abandoned both count as
  // owning it; nullptr when it is not owned or cannot be created.
  virtual std::unique_ptr<OwnedMutex> acquire_mutex(std::string_view name,
                                                    bool wait_without_limit) = 0;

  // Opens an existing named event with modify rights (and the right to read its owner) and sets
  // it when the program's elevated instance made it; the error says which step Windows refused,
  // and why.
  virtual OsResult<RestoreSignal> signal_event(std::string_view name) = 0;

  // Creates an auto-reset event, initially not signalled, owned by the administrators, or opens
  // one of that name that the program's elevated instance made. Kind AccessDenied when the name
  // belongs to another program: made by it first, or shut to this one.
  virtual OsResult<std::unique_ptr<NamedEvent>> create_auto_reset_event(std::string_view name) = 0;

  // Tells the user, in a message box of its own, why this start ends without a window.
  virtual void show_start_refusal(std::string_view text) = 0;
};

}  // namespace quellmark::platform
