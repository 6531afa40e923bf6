#include "platform/windows/time_zone.h"

#include <windows.h>

#include "platform/windows/dynamic_function.h"

namespace quellmark::platform::windows {

namespace {

using namespace std::chrono;

// FILETIME counts 100 ns from 1601-01-01; the Unix epoch is 11,644,473,600 s later.
constexpr std::int64_t kEpochDifference = 116444736000000000;

std::uint64_t to_ticks(const FILETIME& time) {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

using DynamicInfoFn = DWORD WINAPI(PDYNAMIC_TIME_ZONE_INFORMATION);
using ToLocalExFn = BOOL WINAPI(const DYNAMIC_TIME_ZONE_INFORMATION*, const SYSTEMTIME*,
                                LPSYSTEMTIME);

}  // namespace

seconds WindowsLocalTimeZone::utc_offset_at(WallTime instant) const {
  const std::int64_t ticks =
      duration_cast<duration<std::int64_t, std::ratio<1, 10000000>>>(instant.time_since_epoch())
          .count() +
      kEpochDifference;
  if (ticks < 0) return seconds(0);
  FILETIME utc_time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  if (!FileTimeToSystemTime(&utc_time, &utc)) return seconds(0);

  static DynamicInfoFn* const dynamic_info =
      resolve_function<DynamicInfoFn>(L"kernel32.dll", "GetDynamicTimeZoneInformation");
  static ToLocalExFn* const to_local_ex =
      resolve_function<ToLocalExFn>(L"kernel32.dll", "SystemTimeToTzSpecificLocalTimeEx");
  SYSTEMTIME local{};
  bool converted = false;
  if (dynamic_info && to_local_ex) {
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    if (dynamic_info(&zone) != TIME_ZONE_ID_INVALID) converted = to_local_ex(&zone, &utc, &local);
  }
  // Without the dynamic rules, the current zone's fixed ones.
  if (!converted && !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return seconds(0);
  FILETIME local_time{};
  if (!SystemTimeToFileTime(&local, &local_time)) return seconds(0);
  // SYSTEMTIME keeps milliseconds only; the offset itself is whole seconds.
  const std::int64_t difference = static_cast<std::int64_t>(to_ticks(local_time)) -
                                  static_cast<std::int64_t>(to_ticks(utc_time) / 10000 * 10000);
  return seconds(difference / 10000000);
}

}  // namespace quellmark::platform::windows
