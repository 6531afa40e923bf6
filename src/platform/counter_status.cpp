#include "platform/system_info.h"

namespace quellmark::platform {

namespace {

constexpr std::uint32_t kValidData = 0;             // PDH_CSTATUS_VALID_DATA
constexpr std::uint32_t kNewData = 1;               // PDH_CSTATUS_NEW_DATA
constexpr std::uint32_t kInvalidData = 0xC0000BBA;  // PDH_CSTATUS_INVALID_DATA

}  // namespace

bool counter_status_valid(std::uint32_t status) {
  return status == kValidData || status == kNewData;
}

OsErrorKind pdh_status_kind(std::uint32_t status) {
  return status == kInvalidData ? OsErrorKind::NoDataYet : OsErrorKind::Failed;
}

}  // namespace quellmark::platform
