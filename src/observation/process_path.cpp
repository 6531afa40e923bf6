#include "observation/process_path.h"

#include "core/text.h"

namespace quellmark {

std::string normalize_process_path(std::string_view path) {
  std::string out(trim_unicode_white_space(path));
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

bool names_equal_trimmed(std::string_view a, std::string_view b) {
  return ascii_iequals(trim_unicode_white_space(a), trim_unicode_white_space(b));
}

}  // namespace quellmark
