#include "ui/page_slots/feature_pages.h"

#include "core/text.h"
#include "ui/number_text.h"

namespace quellmark {

bool has_invalid_cpu_limit_draft(const CpuLimiterPage& page) {
  for (const std::string& draft : page.percentage_drafts) {
    const auto value = parse_plain_unsigned(draft);
    if (!value || *value < 1 || *value > 100) return true;
  }
  return false;
}

std::optional<std::uint32_t> parse_milliseconds_to_100ns(std::string_view text,
                                                         std::uint32_t lower, std::uint32_t upper) {
  std::string_view number = trim_unicode_white_space(text);
  if (number.size() >= 2 && ascii_iequals(number.substr(number.size() - 2), "ms")) {
    number.remove_suffix(2);
    while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
  }
  // Whole or fractional milliseconds: "0.5", "1", "15.625".
  const std::size_t dot = number.find('.');
  const auto whole = parse_plain_unsigned(number.substr(0, dot));
  if (!whole && !(dot == 0 && number.size() > 1)) return std::nullopt;
  std::uint64_t units = whole.value_or(0);
  if (units > UINT32_MAX) return std::nullopt;
  units *= 10000;
  if (dot != std::string_view::npos) {
    std::string_view fraction = number.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 4) return std::nullopt;
    std::uint64_t scale = 1000;
    for (char c : fraction) {
      if (c < '0' || c > '9') return std::nullopt;
      units += static_cast<std::uint64_t>(c - '0') * scale;
      scale /= 10;
    }
  }
  if (units < lower || units > upper) return std::nullopt;
  return static_cast<std::uint32_t>(units);
}

bool has_invalid_timer_resolution_draft(const TimerResolutionPage& page) {
  return page.desired_text &&
         !parse_milliseconds_to_100ns(*page.desired_text, 1000, 10000000).has_value();
}

}  // namespace quellmark
