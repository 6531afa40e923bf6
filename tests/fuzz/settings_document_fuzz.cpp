// The settings reader behind the document reader: any bytes a user can import must give a
// Settings or a message, never a crash, and what it accepts must write and read back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text.h"
#include "settings/settings_compare.h"
#include "settings/settings_reader.h"
#include "settings/settings_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The file layer refuses invalid UTF-8 before the reader sees it.
  if (!quellmark::is_valid_utf8(text)) return 0;
  auto read = quellmark::parse_settings_toml("fuzz.toml", text);
  if (!read) {
    if (read.error().message.rfind("Failed to parse fuzz.toml: ", 0) != 0) std::abort();
    return 0;
  }
  auto written = quellmark::settings_toml_text(*read);
  if (!written) return 0;  // values the writer refuses (a user-set bit 63) are reported, not lost
  auto again = quellmark::parse_settings_toml("again.toml", *written);
  if (!again || !quellmark::settings_eq(*read, *again)) std::abort();
  return 0;
}
