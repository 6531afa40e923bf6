#include "platform/thread.h"

namespace quellmark::platform {

std::string thread_start_failure_text(std::string_view system_text, std::uint32_t code) {
  std::string text(system_text);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace quellmark::platform
