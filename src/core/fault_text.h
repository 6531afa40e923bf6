#pragma once

// For the catch blocks at thread and callback boundaries: the message of the exception being
// handled, and its PANIC record.

#include <exception>
#include <string>
#include <string_view>

#include "core/diagnostics_log.h"

namespace quellmark {

// Its text when it carries one, else "unknown panic".
inline std::string current_fault_text() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "unknown panic";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown panic";
  }
}

// Writes the PANIC record "{context}: {fault}" with a backtrace. Never throws: it runs where a
// second exception would end the process.
inline void report_current_fault(std::string_view context) noexcept {
  try {
    report_panic(std::string(context) + ": " + current_fault_text());
  } catch (...) {
  }
}

}  // namespace quellmark
