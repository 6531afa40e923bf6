#include "platform/windows/power_api.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/windows/dynamic_function.h"
#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

constexpr const wchar_t* kModule = L"powrprof.dll";
constexpr int kAccessScheme = 16;  // ACCESS_SCHEME

using EnumerateFn = DWORD WINAPI(HKEY, const GUID*, const GUID*, int, ULONG, UCHAR*, DWORD*);
using ReadTextFn = DWORD WINAPI(HKEY, const GUID*, const GUID*, const GUID*, UCHAR*, DWORD*);
using GetActiveFn = DWORD WINAPI(HKEY, GUID**);
using SchemeFn = DWORD WINAPI(HKEY, const GUID*);
using ReadValueFn = DWORD WINAPI(HKEY, const GUID*, const GUID*, const GUID*, DWORD*);
using WriteValueFn = DWORD WINAPI(HKEY, const GUID*, const GUID*, const GUID*, DWORD);
using DuplicateFn = DWORD WINAPI(HKEY, const GUID*, GUID**);
using WriteTextFn = DWORD WINAPI(HKEY, const GUID*, const GUID*, const GUID*, UCHAR*, DWORD);

GUID to_guid(const PowerGuid& g) {
  GUID out;
  out.Data1 = g.data1;
  out.Data2 = g.data2;
  out.Data3 = g.data3;
  std::memcpy(out.Data4, g.data4.data(), 8);
  return out;
}

PowerGuid from_guid(const GUID& g) {
  PowerGuid out;
  out.data1 = g.Data1;
  out.data2 = g.Data2;
  out.data3 = g.Data3;
  std::memcpy(out.data4.data(), g.Data4, 8);
  return out;
}

std::uint32_t read_text(const char* name, const PowerGuid& scheme, std::uint8_t* buffer,
                        std::uint32_t& size) {
  auto* fn = resolve_function<ReadTextFn>(kModule, name);
  if (!fn) return kMissingFunctionError;
  const GUID g = to_guid(scheme);
  DWORD length = size;
  const DWORD code = fn(nullptr, &g, nullptr, nullptr, buffer, &length);
  size = length;
  return code;
}

OsResult<std::uint32_t> read_value(const char* name, const PowerGuid& scheme,
                                   const PowerGuid& subgroup, const PowerGuid& setting) {
  auto* fn = resolve_function<ReadValueFn>(kModule, name);
  if (!fn) return Err<OsError>{windows_error(kMissingFunctionError)};
  const GUID s = to_guid(scheme), sub = to_guid(subgroup), set = to_guid(setting);
  DWORD out = 0;
  const DWORD code = fn(nullptr, &s, &sub, &set, &out);
  if (code != 0) return Err<OsError>{windows_error(code)};
  return static_cast<std::uint32_t>(out);
}

std::uint32_t write_value(const char* name, const PowerGuid& scheme, const PowerGuid& subgroup,
                          const PowerGuid& setting, std::uint32_t value) {
  auto* fn = resolve_function<WriteValueFn>(kModule, name);
  if (!fn) return kMissingFunctionError;
  const GUID s = to_guid(scheme), sub = to_guid(subgroup), set = to_guid(setting);
  return fn(nullptr, &s, &sub, &set, value);
}

std::uint32_t write_text(const char* name, const PowerGuid& scheme, const std::uint8_t* buffer,
                         std::uint32_t size) {
  auto* fn = resolve_function<WriteTextFn>(kModule, name);
  if (!fn) return kMissingFunctionError;
  const GUID g = to_guid(scheme);
  // The call only reads the buffer; its declaration lacks the const.
  return fn(nullptr, &g, nullptr, nullptr, const_cast<UCHAR*>(buffer), size);
}

std::uint32_t scheme_call(const char* name, const PowerGuid& scheme) {
  auto* fn = resolve_function<SchemeFn>(kModule, name);
  if (!fn) return kMissingFunctionError;
  const GUID g = to_guid(scheme);
  return fn(nullptr, &g);
}

// The call's code as the seam's result.
OsResult<void> outcome(std::uint32_t code) {
  if (code != 0) return Err<OsError>{windows_error(code)};
  return {};
}

template <class T>
OsResult<T> value_or_error(std::uint32_t code, T value) {
  if (code != 0) return Err<OsError>{windows_error(code)};
  return value;
}

// UTF-16 little-endian units up to the first NUL as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string text_of_units(const std::uint8_t* buffer, std::size_t size) {
  std::wstring units;
  units.reserve(size / 2);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<wchar_t>(buffer[i] | (buffer[i + 1] << 8));
    if (unit == L'\0') break;
    units.push_back(unit);
  }
  return to_utf8(units);
}

}  // namespace

Result<std::vector<PowerGuid>, PowerEnumerateError> enumerate_to_end(
    const std::function<std::uint32_t(std::uint32_t index, PowerGuid& scheme)>& call) {
  std::vector<PowerGuid> schemes;
  for (std::uint32_t index = 0;; ++index) {
    PowerGuid scheme;
    const std::uint32_t code = call(index, scheme);
    if (code == ERROR_NO_MORE_ITEMS) return schemes;
    if (code != 0) return err(PowerEnumerateError{index, windows_error(code)});
    if (index == kMaxEnumeratedSchemes) {
      return err(PowerEnumerateError{
          index, OsError{OsErrorKind::Failed, ERROR_BUFFER_OVERFLOW,
                         "the system listed more than " + std::to_string(kMaxEnumeratedSchemes) +
                             " power plans without an end"}});
    }
    schemes.push_back(scheme);
  }
}

Result<std::string, PowerTextError> read_sized_text(
    const std::function<std::uint32_t(std::uint8_t* buffer, std::uint32_t& size)>& call) {
  using Step = PowerTextError::Step;
  std::uint32_t size = 0;
  const std::uint32_t first = call(nullptr, size);
  if (first != 0 && first != ERROR_MORE_DATA)
    return err(PowerTextError{Step::Size, windows_error(first)});
  if (size == 0) return std::string();
  std::vector<std::uint8_t> buffer(size, 0);
  const std::uint32_t second = call(buffer.data(), size);
  if (second != 0) return err(PowerTextError{Step::Read, windows_error(second)});
  return text_of_units(buffer.data(), std::min<std::size_t>(size, buffer.size()));
}

Result<std::vector<PowerGuid>, PowerEnumerateError> WindowsPowerApi::enumerate_schemes() {
  auto* fn = resolve_function<EnumerateFn>(kModule, "PowerEnumerate");
  return enumerate_to_end([fn](std::uint32_t index, PowerGuid& scheme) -> std::uint32_t {
    if (!fn) return kMissingFunctionError;
    GUID g{};
    DWORD size = sizeof g;
    const DWORD code =
        fn(nullptr, nullptr, nullptr, kAccessScheme, index, reinterpret_cast<UCHAR*>(&g), &size);
    if (code == 0) scheme = from_guid(g);
    return code;
  });
}

Result<std::string, PowerTextError> WindowsPowerApi::read_friendly_name(const PowerGuid& scheme) {
  return read_sized_text([&](std::uint8_t* buffer, std::uint32_t& size) {
    return read_text("PowerReadFriendlyName", scheme, buffer, size);
  });
}

Result<std::string, PowerTextError> WindowsPowerApi::read_description(const PowerGuid& scheme) {
  return read_sized_text([&](std::uint8_t* buffer, std::uint32_t& size) {
    return read_text("PowerReadDescription", scheme, buffer, size);
  });
}

OsResult<std::optional<PowerGuid>> WindowsPowerApi::active_scheme() {
  auto* fn = resolve_function<GetActiveFn>(kModule, "PowerGetActiveScheme");
  if (!fn) return Err<OsError>{windows_error(kMissingFunctionError)};
  GUID* active = nullptr;
  const DWORD code = fn(nullptr, &active);
  std::optional<PowerGuid> scheme;
  if (active) {
    if (code == 0) scheme = from_guid(*active);
    LocalFree(active);
  }
  return value_or_error(code, scheme);
}

OsResult<void> WindowsPowerApi::set_active_scheme(const PowerGuid& scheme) {
  return outcome(scheme_call("PowerSetActiveScheme", scheme));
}

OsResult<void> WindowsPowerApi::delete_scheme(const PowerGuid& scheme) {
  return outcome(scheme_call("PowerDeleteScheme", scheme));
}

OsResult<std::uint32_t> WindowsPowerApi::read_ac_value(const PowerGuid& scheme,
                                                       const PowerGuid& subgroup,
                                                       const PowerGuid& setting) {
  return read_value("PowerReadACValueIndex", scheme, subgroup, setting);
}

OsResult<std::uint32_t> WindowsPowerApi::read_dc_value(const PowerGuid& scheme,
                                                       const PowerGuid& subgroup,
                                                       const PowerGuid& setting) {
  return read_value("PowerReadDCValueIndex", scheme, subgroup, setting);
}

OsResult<void> WindowsPowerApi::write_ac_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                               const PowerGuid& setting, std::uint32_t value) {
  return outcome(write_value("PowerWriteACValueIndex", scheme, subgroup, setting, value));
}

OsResult<void> WindowsPowerApi::write_dc_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                               const PowerGuid& setting, std::uint32_t value) {
  return outcome(write_value("PowerWriteDCValueIndex", scheme, subgroup, setting, value));
}

OsResult<std::optional<PowerGuid>> WindowsPowerApi::duplicate_scheme(const PowerGuid& source) {
  auto* fn = resolve_function<DuplicateFn>(kModule, "PowerDuplicateScheme");
  if (!fn) return Err<OsError>{windows_error(kMissingFunctionError)};
  const GUID g = to_guid(source);
  GUID* copy = nullptr;  // null asks the call to allocate the result
  const DWORD code = fn(nullptr, &g, &copy);
  std::optional<PowerGuid> duplicate;
  if (copy) {
    if (code == 0) duplicate = from_guid(*copy);
    LocalFree(copy);
  }
  return value_or_error(code, duplicate);
}

OsResult<void> WindowsPowerApi::write_friendly_name(const PowerGuid& scheme,
                                                    const std::uint8_t* buffer,
                                                    std::uint32_t size) {
  return outcome(write_text("PowerWriteFriendlyName", scheme, buffer, size));
}

OsResult<void> WindowsPowerApi::write_description(const PowerGuid& scheme,
                                                  const std::uint8_t* buffer, std::uint32_t size) {
  return outcome(write_text("PowerWriteDescription", scheme, buffer, size));
}

}  // namespace quellmark::platform::windows
