// The AC line byte of the power status call, read once in the seam.

#include "platform/power_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace quellmark {
namespace {

using platform::AcLine;

TEST(AcLineStatus, OnlyZeroAndOneNameALine) {
  struct Case {
    std::uint8_t status;
    std::optional<AcLine> line;
  };
  const Case cases[] = {
      {0, AcLine::Offline}, {1, AcLine::Online},
      {2, std::nullopt},                          // a value the call does not document
      {254, std::nullopt},  {255, std::nullopt},  // "unknown"
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::ac_line_of(c.status), c.line) << int{c.status};
}

}  // namespace
}  // namespace quellmark
