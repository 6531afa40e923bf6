// Milliseconds as the user types and reads them, against the 100-ns units the timer takes.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/text.h"
#include "ui/number_text.h"
#include "ui/pages/timer_resolution/state.h"

namespace quellmark {

// Works in this order: strip the unit, parse, limit, round up to whole milliseconds, limit again.
// With bounds 5000 and 156250, "1.5 ms" gives 15000 units and returns 20000.
std::optional<std::uint32_t> parse_milliseconds_to_100ns(std::string_view text, std::uint32_t a,
                                                         std::uint32_t b) {
  std::string_view number = trim_unicode_white_space(text);
  if (number.size() >= 2 && ascii_iequals(number.substr(number.size() - 2), "ms")) {
    number.remove_suffix(2);
    number = trim_unicode_white_space(number);
  }
  const std::optional<double> parsed = parse_decimal_number(number);
  if (!parsed || !std::isfinite(*parsed) || !(*parsed > 0)) return std::nullopt;
  // Limiting before the multiplication keeps a huge input such as 1e300 from overflowing the
  // integer cast.
  const double ms = std::clamp(*parsed, 0.1, 1000.0);
  // 1,000 to 10,000,000: always within 32 bits.
  const auto units = static_cast<std::uint64_t>(std::round(ms * 10000.0));
  // Bounds may come in either order, and a zero lower bound becomes 1.
  const std::uint64_t lo = std::max<std::uint64_t>(std::min(a, b), 1);
  const std::uint64_t hi = std::max<std::uint64_t>(std::max(a, b), lo);
  const std::uint64_t limited = std::clamp(units, lo, hi);
  const std::uint64_t whole = std::max<std::uint64_t>((limited + 9999) / 10000, 1);
  const std::uint64_t rounded =
      std::min<std::uint64_t>(whole * 10000, std::numeric_limits<std::uint32_t>::max());
  // Rounding up can pass the upper bound: "20" is limited to 156250, rounds to 160000 and returns
  // 156250, so the result need not be a whole millisecond.
  return static_cast<std::uint32_t>(std::clamp(rounded, lo, hi));
}

std::string timer_value_text(std::uint32_t value_100ns) {
  const double ms = static_cast<double>(value_100ns) / 10000.0;
  char text[48];
  std::snprintf(text, sizeof text, ms >= 1 && ms < 10 ? "%.2f ms" : "%.3f ms", ms);
  return text;
}

}  // namespace quellmark
