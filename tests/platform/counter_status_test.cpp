// What a counter's status says: whether a value holds data, and whether a failed PDH call only
// lacks its second sample.

#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quellmark {
namespace {

using platform::OsErrorKind;

TEST(CounterStatus, OnlyValidAndNewDataHoldAValueAndOnlyInvalidDataWaitsForMore) {
  struct Case {
    std::uint32_t status;
    bool valid;
    OsErrorKind failed_call;
  };
  const Case cases[] = {
      {0, true, OsErrorKind::Failed},               // valid data
      {1, true, OsErrorKind::Failed},               // new data
      {2, false, OsErrorKind::Failed},              // not a counter status
      {0x800007D0, false, OsErrorKind::Failed},     // no machine
      {0x800007D5, false, OsErrorKind::Failed},     // no data
      {0xC0000BBA, false, OsErrorKind::NoDataYet},  // invalid data: one sample so far
      {0xC0000BC6, false, OsErrorKind::Failed},     // invalid data of a call
      {0xFFFFFFFFu, false, OsErrorKind::Failed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::counter_status_valid(c.status), c.valid) << std::hex << c.status;
    EXPECT_EQ(platform::pdh_status_kind(c.status), c.failed_call) << std::hex << c.status;
  }
}

}  // namespace
}  // namespace quellmark
