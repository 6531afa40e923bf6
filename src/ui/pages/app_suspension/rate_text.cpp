// Network thresholds: a rate typed in the unit the user chose, kept as whole bytes, and shown
// back in that unit.

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "ui/pages/app_suspension/state.h"

namespace quellmark {

namespace {

// Bytes per unit as the conversion multiplies: the decimal multiple first, then an eighth for
// the bit units.
struct UnitFactor {
  double multiple;
  bool bits;
};

UnitFactor factor_of(NetworkThresholdUnit unit) {
  switch (unit) {
    case NetworkThresholdUnit::Bytes:
      return {1, false};
    case NetworkThresholdUnit::Kilobytes:
      return {1e3, false};
    case NetworkThresholdUnit::Megabytes:
      return {1e6, false};
    case NetworkThresholdUnit::Gigabytes:
      return {1e9, false};
    case NetworkThresholdUnit::Bits:
      return {1, true};
    case NetworkThresholdUnit::Kilobits:
      return {1e3, true};
    case NetworkThresholdUnit::Megabits:
      return {1e6, true};
    case NetworkThresholdUnit::Gigabits:
      return {1e9, true};
  }
  return {1, false};
}

}  // namespace

std::uint64_t rate_to_integer(NetworkThresholdUnit unit, double value) {
  if (!std::isfinite(value) || !(value > 0)) return 0;
  const UnitFactor factor = factor_of(unit);
  double scaled = value;
  if (factor.multiple != 1) scaled *= factor.multiple;
  if (factor.bits) scaled *= 0.125;
  // 2^64: no whole count of bytes at or above it fits.
  if (scaled >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(std::ceil(scaled));
}

std::string threshold_text(std::uint64_t bytes, NetworkThresholdUnit unit) {
  if (unit == NetworkThresholdUnit::Bytes) return std::to_string(bytes);
  const UnitFactor factor = factor_of(unit);
  double shown = static_cast<double>(bytes);
  if (factor.bits) shown *= 8;
  if (factor.multiple != 1) shown /= factor.multiple;
  char text[400];
  const auto [end, error] = std::to_chars(text, text + sizeof text, shown, std::chars_format::fixed);
  if (error != std::errc()) return std::to_string(bytes);
  return std::string(text, end);
}

std::string_view network_threshold_unit_symbol(NetworkThresholdUnit unit) {
  switch (unit) {
    case NetworkThresholdUnit::Bytes:
      return "B";
    case NetworkThresholdUnit::Kilobytes:
      return "KB";
    case NetworkThresholdUnit::Megabytes:
      return "MB";
    case NetworkThresholdUnit::Gigabytes:
      return "GB";
    case NetworkThresholdUnit::Bits:
      return "b";
    case NetworkThresholdUnit::Kilobits:
      return "kb";
    case NetworkThresholdUnit::Megabits:
      return "mb";
    case NetworkThresholdUnit::Gigabits:
      return "gb";
  }
  return "B";
}

}  // namespace quellmark
