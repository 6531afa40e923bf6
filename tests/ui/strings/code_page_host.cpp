// Code page 950 through glibc's iconv; Windows builds use the system's own table instead.

#ifndef _WIN32

#include <iconv.h>

#include <cerrno>
#include <string>

#include "core/text.h"
#include "ui/strings/table_text.h"

namespace quellmark::testing {

// Converts one character at a time, so a failure points at exactly that character. The result
// keeps the input's order and repeats, and is empty when everything fits.
std::string characters_outside_cp950(std::string_view utf8) {
  std::string outside;
  iconv_t cd = iconv_open("CP950", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "(iconv has no CP950)";
  for (const char32_t cp : code_points(utf8)) {
    std::string one;
    append_utf8(one, cp);
    char out[8];
    char* in_at = one.data();
    std::size_t in_left = one.size();
    char* out_at = out;
    std::size_t out_left = sizeof out;
    // Null buffers return the converter to its initial state, so a failed character cannot affect
    // the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        in_left != 0) {
      outside += one;
    }
  }
  iconv_close(cd);
  return outside;
}

}  // namespace quellmark::testing

#endif
