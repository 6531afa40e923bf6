// The two texts the feature pages turn into stored integers: a network rate into whole bytes and
// a duration in milliseconds into timer units.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ui/pages/app_suspension/state.h"
#include "ui/pages/timer_resolution/state.h"

namespace quellmark {
namespace {

using Unit = NetworkThresholdUnit;
// The largest rate that can be stored. A finite amount too large for 64 bits is expected to stop
// here instead of wrapping round to a small number.
constexpr std::uint64_t kMaxBytes = std::numeric_limits<std::uint64_t>::max();

// Units are decimal, and bits are divided by eight before the rounding: 1.1 kilobits is 1,100 bits
// or 137.5 bytes, stored as 138. A finite rate that is too large becomes the maximum, but
// negative, NaN and infinite rates become 0, so positive infinity does not count as a very large
// rate.
TEST(RateText, AnAmountInAnyUnitBecomesWholeBytesRoundedUp) {
  struct Case {
    Unit unit;
    // The table's 18446744073709551616.0 is 2^64, one more than the largest stored value. Casting
    // such a double to a 64-bit integer is undefined in C++, so the limit has to be applied before
    // the cast.
    double value;
    std::uint64_t bytes;
  };
  const std::vector<Case> cases = {
      {Unit::Kilobytes, 1.5, 1500},
      {Unit::Bits, 1, 1},  // an eighth of a byte is a whole one
      {Unit::Kilobits, 1.1, 138},
      {Unit::Megabits, 10, 1250000},
      {Unit::Gigabits, 2.5, 312500000},
      {Unit::Bytes, 0.001, 1},
      // The product in floating point lies a little above 4,030.
      {Unit::Kilobytes, 4.03, 4031},
      {Unit::Gigabytes, 1e300, kMaxBytes},
      {Unit::Bytes, 18446744073709551616.0, kMaxBytes},
      {Unit::Megabytes, 0, 0},
      {Unit::Megabytes, -0.0, 0},
      {Unit::Kilobytes, -1, 0},
      {Unit::Bytes, std::numeric_limits<double>::quiet_NaN(), 0},
      {Unit::Gigabits, std::numeric_limits<double>::infinity(), 0},
      {Unit::Gigabits, -std::numeric_limits<double>::infinity(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rate_to_integer(c.unit, c.value), c.bytes)
        << static_cast<int>(c.unit) << " " << c.value;
  }
}

// The largest value must come back digit for digit. A double has 53 significant bits and would
// turn the final 615 into 616.
TEST(RateText, StoredBytesReadBackInTheirUnitWithoutAnExponent) {
  struct Case {
    std::uint64_t bytes;
    Unit unit;
    const char* text;
  };
  const std::vector<Case> cases = {
      {1500, Unit::Kilobytes, "1.5"}, {1, Unit::Kilobytes, "0.001"},  {1, Unit::Bits, "8"},
      {0, Unit::Gigabits, "0"},       {1, Unit::Gigabytes, "0.000000001"},
      {kMaxBytes, Unit::Bytes, "18446744073709551615"},               {2, Unit::Bytes, "2"},
      {1250000, Unit::Megabits, "10"},
  };
  for (const Case& c : cases) EXPECT_EQ(threshold_text(c.bytes, c.unit), c.text) << c.bytes;
}

// Results are in units of 100 ns, 10,000 to the millisecond: 1.25 ms is 12,500 units and rounds up
// to 20,000. A tiny positive text such as 0.05 is raised to a whole millisecond, but zero and
// negative texts are refused.
TEST(DurationText, MillisecondsRoundUpToWholeOnesWithinTheBounds) {
  struct Case {
    const char* text;
    // The bounds may come in either order: 20 ms gives 156,250 units both ways round. With both at
    // 0 the result is 1, not 0.
    std::uint32_t a, b;
    std::optional<std::uint32_t> units;
  };
  const std::uint32_t lo = kTimerDraftMinimum, hi = kTimerDraftMaximum;
  const std::vector<Case> cases = {
      {"0.5 ms", lo, hi, 10000},
      {"1.25", lo, hi, 20000},
      {"1", lo, hi, 10000},
      {" 15.6MS ", lo, hi, 160000},
      {"1e3ms", lo, hi, 10000000},
      {"2000 ms", lo, hi, 10000000},
      {"5000", lo, hi, 10000000},
      {"0.05", lo, hi, 10000},
      // 10,000.1 units are already one whole millisecond; 10,001 are raised to two.
      {"1.00001", lo, hi, 10000},
      {"1.00006", lo, hi, 20000},
      {"+2", lo, hi, 20000},
      {"2 mS", lo, hi, 20000},
      {"0", lo, hi, std::nullopt},
      {"-1", lo, hi, std::nullopt},
      {"ms", lo, hi, std::nullopt},
      {"abc", lo, hi, std::nullopt},
      {"1,5", lo, hi, std::nullopt},
      {"inf", lo, hi, std::nullopt},
      {"nan", lo, hi, std::nullopt},
      {"1 s", lo, hi, std::nullopt},
      {"5 msms", lo, hi, std::nullopt},
      {"", lo, hi, std::nullopt},
      {"+-2", lo, hi, std::nullopt},
      // Limited, rounded up to 16 ms, limited again: not a whole millisecond.
      {"20", 156250, 5000, 156250},
      {"20", 5000, 156250, 156250},
      {"0.2", 5000, 156250, 10000},
      {"7", 0, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_milliseconds_to_100ns(c.text, c.a, c.b), c.units)
        << "'" << c.text << "' " << c.a << ".." << c.b;
  }
}

// Values from 1 ms to just under 10 ms show two decimals, the others here three. The unrounded
// value decides: 99,999 units is 9.9999 ms, so it gets two decimals and reads 10.00.
TEST(DurationText, ValuesReadInMillisecondsWithTwoOrThreeDecimals) {
  struct Case {
    std::uint32_t units;
    const char* text;
  };
  const std::vector<Case> cases = {{10000, "1.00 ms"},    {5000, "0.500 ms"},
                                   {100000, "10.000 ms"}, {99999, "10.00 ms"},
                                   {156250, "15.625 ms"}, {0, "0.000 ms"}};
  for (const Case& c : cases) EXPECT_EQ(timer_value_text(c.units), c.text) << c.units;
}

}  // namespace
}  // namespace quellmark
