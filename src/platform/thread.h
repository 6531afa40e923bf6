#pragma once

// Thread and fault services with one implementation per back end (Win32, POSIX for the host).

#include <string>
#include <string_view>

#include "core/diagnostics_log.h"

namespace quellmark::platform {

// Names the calling thread where the system supports thread names.
void name_current_thread(std::string_view name);

// A text backtrace of the calling thread; says so when none can be captured.
std::string capture_backtrace();

// Called with a description of a fatal hardware fault (access violation and the like) on any
// thread, before the process ends.
using FatalFaultHandler = void (*)(const std::string& description);

// Installs the handler for native faults; the system's own handling runs after it.
void install_fatal_fault_handler(FatalFaultHandler handler);

// The services above, as the diagnostics log is started with them.
inline DiagnosticsServices diagnostics_services() {
  return {name_current_thread, capture_backtrace, install_fatal_fault_handler};
}

}  // namespace quellmark::platform
