/*
 * Hands diagnostics appends to the serialised file append, words the refusal of an oversized file
 * and builds temporary file names.
 */
#include "platform/files.h"

#include "core/paths.h"
#include "platform/thread.h"

namespace quellmark::platform {

Result<void> append_diagnostics_bytes(const std::filesystem::path& file, std::string_view bytes) {
  auto appended = append_to_serialised_file(path_to_utf8(file), bytes);
  if (!appended) return fail(std::string(appended.error().message.view()));
  return {};
}

OsError file_too_large(std::uint64_t size, std::size_t max_bytes) {
  return OsError{OsErrorKind::Failed, 0,
                 "the file is " + std::to_string(size) + " bytes, more than the " +
                     std::to_string(max_bytes) + " bytes allowed"};
}

std::string atomic_temporary_name(std::string_view file_name, unsigned long long random_source) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out = ".";
  out += file_name;
  out += '.';
  // Base-62 digits, lowest first: 63 gives B, B and then four times A, so a.json becomes
  // .a.json.BBAAAA. A source that runs down to 0 pads with A, keeping six characters.
  for (int i = 0; i < 6; ++i) {
    out += kAlphabet[random_source % 62];
    random_source /= 62;
  }
  return out;
}

}  // namespace quellmark::platform
