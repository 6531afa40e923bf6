// Properties of the text helpers that every reader of outside input relies on.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/diagnostics_log.h"
#include "core/text.h"
#include "core/windows_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool valid = quellmark::is_valid_utf8(text);

  for (std::size_t limit : {std::size_t{0}, size / 2, size}) {
    const std::size_t cut = quellmark::utf8_prefix_length(text, limit);
    if (cut > limit && cut > size) std::abort();
    // A prefix of valid text that ends on a boundary is itself valid.
    if (valid && !quellmark::is_valid_utf8(text.substr(0, cut))) std::abort();
  }

  const std::string_view trimmed = quellmark::trim_unicode_white_space(text);
  if (quellmark::trim_unicode_white_space(trimmed) != trimmed) std::abort();

  if (valid && !quellmark::is_valid_utf8(quellmark::normalize_process_path(text))) std::abort();
  if (quellmark::normalize_process_path(quellmark::normalize_process_path(text)) !=
      quellmark::normalize_process_path(text)) {
    std::abort();
  }

  const std::string limited = quellmark::limit_diagnostics_message(text);
  if (valid && !quellmark::is_valid_utf8(limited)) std::abort();
  return 0;
}
