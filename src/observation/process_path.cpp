#include "observation/process_path.h"

#include "core/text.h"

namespace quellmark {

namespace {

char separator_folded(char c) { return c == '/' ? '\\' : c; }

enum class TextOrder { Same, CaseOnly, Different };

// Compares the normalized forms of two trimmed paths without building them: this runs for every
// rule against every process.
TextOrder compare_trimmed(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return TextOrder::Different;
  TextOrder order = TextOrder::Same;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char ca = separator_folded(a[i]);
    const char cb = separator_folded(b[i]);
    if (ca == cb) continue;
    if (ascii_lower(ca) != ascii_lower(cb)) return TextOrder::Different;
    order = TextOrder::CaseOnly;
  }
  return order;
}

bool paths_match_in_order(platform::PathResolver& files, TextOrder order, std::string_view a,
                          std::string_view b) {
  if (order == TextOrder::Same) return true;
  if (order == TextOrder::Different) return false;
  // The texts differ in ASCII letter case alone: only the file system knows whether the folder
  // is case-insensitive, so ask it about the arguments as given.
  auto final_a = files.final_path(a);
  auto final_b = files.final_path(b);
  if (!final_a && !final_b) return true;
  if (!final_a || !final_b) return false;
  return normalize_process_path(*final_a) == normalize_process_path(*final_b);
}

}  // namespace

bool process_paths_match(platform::PathResolver& files, std::string_view a, std::string_view b) {
  return paths_match_in_order(
      files, compare_trimmed(trim_unicode_white_space(a), trim_unicode_white_space(b)), a, b);
}

bool trimmed_paths_match(platform::PathResolver& files, std::string_view a, std::string_view b) {
  return paths_match_in_order(files, compare_trimmed(a, b), a, b);
}

}  // namespace quellmark
