#include "platform/windows/system_info.h"

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/windows/dynamic_function.h"
#include "platform/windows/sized_read.h"
#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

std::uint64_t filetime_number(const FILETIME& time) {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

std::string status_text(const char* call, long status) {
  return std::string(call) + " failed with status " + std::to_string(status) + ".";
}

Err<OsError> status_error(const char* call, long status) {
  return os_error(OsErrorKind::Failed, static_cast<std::uint32_t>(status),
                  status_text(call, status));
}

Err<OsError> pdh_error(const char* call, long status) {
  const auto code = static_cast<std::uint32_t>(status);
  return os_error(pdh_status_kind(code), code, status_text(call, status));
}

// PROCESSOR_POWER_INFORMATION, 24 bytes.
struct PowerRecord {
  ULONG number, max_mhz, current_mhz, mhz_limit, max_idle_state, current_idle_state;
};
static_assert(sizeof(PowerRecord) == 24);

// SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION, 48 bytes.
struct PerformanceRecord {
  LARGE_INTEGER idle, kernel, user, reserved1[2];
  ULONG reserved2;
};
static_assert(sizeof(PerformanceRecord) == 48);

using CallNtPowerInformationFn = LONG WINAPI(int, PVOID, ULONG, PVOID, ULONG);
using NtQuerySystemInformationFn = LONG NTAPI(int, PVOID, ULONG, PULONG);

// pdh, declared here so the program does not import pdh.dll statically.
using PdhQuery = HANDLE;
using PdhCounter = HANDLE;
struct PdhCounterValue {
  DWORD status;
  union {
    LONG long_value;
    double double_value;
    LONGLONG large_value;
  };
};
using PdhOpenQueryFn = LONG WINAPI(LPCWSTR, DWORD_PTR, PdhQuery*);
using PdhAddEnglishCounterFn = LONG WINAPI(PdhQuery, LPCWSTR, DWORD_PTR, PdhCounter*);
using PdhCollectQueryDataFn = LONG WINAPI(PdhQuery);
using PdhGetFormattedCounterValueFn = LONG WINAPI(PdhCounter, DWORD, LPDWORD, PdhCounterValue*);
using PdhCloseQueryFn = LONG WINAPI(PdhQuery);
struct PdhCounterItem {
  const wchar_t* name;
  PdhCounterValue value;
};
using PdhGetFormattedCounterArrayFn = LONG WINAPI(PdhCounter, DWORD, LPDWORD, LPDWORD,
                                                  PdhCounterItem*);
constexpr DWORD kPdhFormatDouble = 0x200;
constexpr LONG kPdhMoreData = static_cast<LONG>(0x800007D2);

struct PdhFunctions {
  PdhOpenQueryFn* open = resolve_function<PdhOpenQueryFn>(L"pdh.dll", "PdhOpenQueryW");
  PdhAddEnglishCounterFn* add =
      resolve_function<PdhAddEnglishCounterFn>(L"pdh.dll", "PdhAddEnglishCounterW");
  PdhCollectQueryDataFn* collect =
      resolve_function<PdhCollectQueryDataFn>(L"pdh.dll", "PdhCollectQueryData");
  PdhGetFormattedCounterValueFn* format =
      resolve_function<PdhGetFormattedCounterValueFn>(L"pdh.dll", "PdhGetFormattedCounterValue");
  PdhCloseQueryFn* close = resolve_function<PdhCloseQueryFn>(L"pdh.dll", "PdhCloseQuery");
  bool complete() const { return open && add && collect && format && close; }
};

const PdhFunctions& pdh() {
  static const PdhFunctions functions;
  return functions;
}

// The name of an array item when it is a valid UTF-16 text that ends inside the buffer.
std::optional<std::string> item_name(const wchar_t* name, const std::uint8_t* begin,
                                     const std::uint8_t* end) {
  const auto* at = reinterpret_cast<const std::uint8_t*>(name);
  if (at < begin || at >= end || (at - begin) % 2 != 0) return std::nullopt;
  std::wstring text;
  for (const std::uint8_t* p = at;; p += 2) {
    if (end - p < 2) return std::nullopt;
    wchar_t unit;
    std::memcpy(&unit, p, 2);
    if (unit == 0) break;
    text.push_back(unit);
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t unit = text[i];
    if (unit >= 0xD800 && unit < 0xDC00) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] >= 0xE000)
        return std::nullopt;
      ++i;
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      return std::nullopt;
    }
  }
  return to_utf8(text);
}

class WindowsCounterQuery final : public CounterQuery {
 public:
  explicit WindowsCounterQuery(PdhQuery query) : query_(query) {}
  ~WindowsCounterQuery() override { pdh().close(query_); }

  OsResult<CounterId> add_english_counter(std::string_view path) override {
    PdhCounter counter = nullptr;
    const LONG status = pdh().add(query_, to_wide(path).c_str(), 0, &counter);
    if (status != 0) return pdh_error("PdhAddEnglishCounterW", status);
    if (!counter) return pdh_error("PdhAddEnglishCounterW", -1);
    counters_.push_back(counter);
    return static_cast<CounterId>(counters_.size() - 1);
  }

  OsResult<void> collect() override {
    const LONG status = pdh().collect(query_);
    if (status != 0) return pdh_error("PdhCollectQueryData", status);
    return {};
  }

  OsResult<CounterReading> formatted_double(CounterId counter) override {
    if (counter >= counters_.size()) return pdh_error("PdhGetFormattedCounterValue", -1);
    PdhCounterValue value{};
    const LONG status = pdh().format(counters_[counter], kPdhFormatDouble, nullptr, &value);
    if (status != 0) return pdh_error("PdhGetFormattedCounterValue", status);
    return CounterReading{counter_status_valid(value.status), value.double_value};
  }

  // Wine 8 exports this call as a stub that raises when called; there the wildcard counters it
  // serves cannot be added in the first place, so it is never reached.
  OsResult<std::vector<CounterArrayItem>> formatted_double_array(CounterId counter) override {
    static PdhGetFormattedCounterArrayFn* const fn =
        resolve_function<PdhGetFormattedCounterArrayFn>(L"pdh.dll",
                                                        "PdhGetFormattedCounterArrayW");
    if (!fn) return pdh_error("PdhGetFormattedCounterArrayW", kMissingFunctionError);
    if (counter >= counters_.size()) return pdh_error("PdhGetFormattedCounterArrayW", -1);
    DWORD size = 0;
    DWORD count = 0;
    LONG status = fn(counters_[counter], kPdhFormatDouble, &size, &count, nullptr);
    if (status == 0) return std::vector<CounterArrayItem>{};  // no instance
    if (status != kPdhMoreData) return pdh_error("PdhGetFormattedCounterArrayW", status);
    // Rounded up to whole 8-byte words, so the items are aligned.
    std::vector<std::uint64_t> buffer((static_cast<std::size_t>(size) + 7) / 8, 0);
    DWORD length = static_cast<DWORD>(buffer.size() * 8);
    auto* items = reinterpret_cast<PdhCounterItem*>(buffer.data());
    status = fn(counters_[counter], kPdhFormatDouble, &length, &count, items);
    if (status != 0) return pdh_error("PdhGetFormattedCounterArrayW", status);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(buffer.data());
    const auto* end = begin + buffer.size() * 8;
    const std::size_t fit = buffer.size() * 8 / sizeof(PdhCounterItem);
    std::vector<CounterArrayItem> out;
    for (std::size_t i = 0; i < count && i < fit; ++i) {
      auto name = item_name(items[i].name, begin, end);
      if (!name) continue;
      out.push_back({std::move(*name), counter_status_valid(items[i].value.status),
                     items[i].value.double_value});
    }
    return out;
  }

 private:
  PdhQuery query_;
  std::vector<PdhCounter> counters_;
};

}  // namespace

std::uint32_t WindowsSystemInfo::logical_processor_count() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

std::uint32_t WindowsSystemInfo::active_processor_group_count() {
  return GetActiveProcessorGroupCount();
}

OsResult<SystemTimes> WindowsSystemInfo::system_times() {
  FILETIME idle{}, kernel{}, user{};
  if (!GetSystemTimes(&idle, &kernel, &user)) return Err<OsError>{last_windows_error()};
  return SystemTimes{filetime_number(idle), filetime_number(kernel), filetime_number(user)};
}

OsResult<std::vector<ProcessorPowerInfo>> WindowsSystemInfo::processor_power(std::uint32_t count) {
  static CallNtPowerInformationFn* const fn =
      resolve_function<CallNtPowerInformationFn>(L"powrprof.dll", "CallNtPowerInformation");
  if (!fn) return Err<OsError>{windows_error(kMissingFunctionError)};
  std::vector<PowerRecord> records(count, PowerRecord{});
  const LONG status = fn(11 /* ProcessorInformation */, nullptr, 0, records.data(),
                         static_cast<ULONG>(records.size() * sizeof(PowerRecord)));
  if (status != 0) return status_error("CallNtPowerInformation", status);
  std::vector<ProcessorPowerInfo> out;
  out.reserve(records.size());
  for (const PowerRecord& record : records) {
    out.push_back({record.number, record.max_mhz, record.current_mhz});
  }
  return out;
}

OsResult<std::vector<ProcessorPerformance>> WindowsSystemInfo::processor_performance(
    std::uint32_t count) {
  static NtQuerySystemInformationFn* const fn =
      resolve_function<NtQuerySystemInformationFn>(L"ntdll.dll", "NtQuerySystemInformation");
  if (!fn) return Err<OsError>{windows_error(kMissingFunctionError)};
  std::vector<PerformanceRecord> records(count, PerformanceRecord{});
  const LONG status = fn(8 /* SystemProcessorPerformanceInformation */, records.data(),
                         static_cast<ULONG>(records.size() * sizeof(PerformanceRecord)), nullptr);
  if (status < 0) return status_error("NtQuerySystemInformation", status);
  std::vector<ProcessorPerformance> out;
  out.reserve(records.size());
  for (const PerformanceRecord& record : records) {
    out.push_back({record.idle.QuadPart, record.kernel.QuadPart, record.user.QuadPart});
  }
  return out;
}

std::vector<std::uint8_t> WindowsSystemInfo::processor_core_records() {
  DWORD length = 0;
  (void)GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &length);
  if (length == 0) return {};
  std::vector<std::uint64_t> buffer((length + 7) / 8, 0);
  DWORD returned = static_cast<DWORD>(buffer.size() * 8);
  if (!GetLogicalProcessorInformationEx(
          RelationProcessorCore,
          reinterpret_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX>(buffer.data()), &returned) ||
      returned == 0) {
    return {};
  }
  std::vector<std::uint8_t> bytes(returned);
  std::memcpy(bytes.data(), buffer.data(), returned);
  return bytes;
}

// Windows 10 and later; resolved at run time so an older system still loads the program.
using GetSystemCpuSetInformationFn = BOOL WINAPI(PVOID, ULONG, PULONG, HANDLE, ULONG);

OsResult<std::vector<std::uint8_t>> WindowsSystemInfo::system_cpu_set_information() {
  static GetSystemCpuSetInformationFn* const fn =
      resolve_function<GetSystemCpuSetInformationFn>(L"kernel32.dll", "GetSystemCpuSetInformation");
  if (!fn) return Err<OsError>{windows_error(kMissingFunctionError)};
  // The records hold 64-bit fields: an 8-byte aligned buffer, copied out byte for byte.
  std::vector<std::uint64_t> buffer;
  auto length = read_at_reported_size([&](std::uint32_t room) {
    buffer.assign((room + 7) / 8, 0);
    ULONG returned = 0;
    const BOOL done = fn(room ? buffer.data() : nullptr, room, &returned, nullptr, 0);
    return SizedAnswer{done ? 0 : static_cast<std::uint32_t>(GetLastError()),
                       static_cast<std::uint32_t>(returned)};
  });
  if (!length) return Err<OsError>{length.error()};
  std::vector<std::uint8_t> bytes(*length, 0);
  if (*length) std::memcpy(bytes.data(), buffer.data(), *length);
  return bytes;
}

OsResult<std::unique_ptr<CounterQuery>> WindowsPerformanceCounters::open_query() {
  if (!pdh().complete()) return Err<OsError>{windows_error(kMissingFunctionError)};
  PdhQuery query = nullptr;
  const LONG status = pdh().open(nullptr, 0, &query);
  if (status != 0) return status_error("PdhOpenQueryW", status);
  if (!query) return status_error("PdhOpenQueryW", -1);
  return std::unique_ptr<CounterQuery>(std::make_unique<WindowsCounterQuery>(query));
}

}  // namespace quellmark::platform::windows
