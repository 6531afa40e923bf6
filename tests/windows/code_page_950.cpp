// Code page 950 as Windows itself converts it, without best-fit substitutes.

#include <windows.h>

#include <string>

#include "core/text.h"
#include "ui/strings/table_text.h"

namespace quellmark::testing {

std::string characters_outside_cp950(std::string_view utf8) {
  std::string outside;
  for (const char32_t cp : code_points(utf8)) {
    std::string one;
    append_utf8(one, cp);
    wchar_t wide[2];
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, one.data(),
                                          static_cast<int>(one.size()), wide, 2);
    char out[8];
    BOOL defaulted = FALSE;
    const int bytes = units > 0 ? WideCharToMultiByte(950, WC_NO_BEST_FIT_CHARS, wide, units, out,
                                                      sizeof out, nullptr, &defaulted)
                                : 0;
    if (bytes <= 0 || defaulted) outside += one;
  }
  return outside;
}

}  // namespace quellmark::testing
