// The small page functions the shell calls before the pages bring their own.

#include "ui/page_slots/adaptive_engine.h"

namespace quellmark {

std::optional<std::string> first_invalid_field_message(const AdaptiveEnginePage& page) {
  return page.invalid_field_message;
}

}  // namespace quellmark
