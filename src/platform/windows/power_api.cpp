#include "platform/windows/power_api.h"

#include <windows.h>

#include <cstring>

#include "platform/windows/dynamic_function.h"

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

std::uint32_t read_value(const char* name, const PowerGuid& scheme, const PowerGuid& subgroup,
                         const PowerGuid& setting, std::uint32_t& value) {
  auto* fn = resolve_function<ReadValueFn>(kModule, name);
  if (!fn) return kMissingFunctionError;
  const GUID s = to_guid(scheme), sub = to_guid(subgroup), set = to_guid(setting);
  DWORD out = 0;
  const DWORD code = fn(nullptr, &s, &sub, &set, &out);
  value = out;
  return code;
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

}  // namespace

std::uint32_t WindowsPowerApi::enumerate_scheme(std::uint32_t index, PowerGuid& scheme) {
  auto* fn = resolve_function<EnumerateFn>(kModule, "PowerEnumerate");
  if (!fn) return kMissingFunctionError;
  GUID g{};
  DWORD size = sizeof g;
  const DWORD code =
      fn(nullptr, nullptr, nullptr, kAccessScheme, index, reinterpret_cast<UCHAR*>(&g), &size);
  if (code == 0) scheme = from_guid(g);
  return code;
}

std::uint32_t WindowsPowerApi::read_friendly_name(const PowerGuid& scheme, std::uint8_t* buffer,
                                                  std::uint32_t& size) {
  return read_text("PowerReadFriendlyName", scheme, buffer, size);
}

std::uint32_t WindowsPowerApi::read_description(const PowerGuid& scheme, std::uint8_t* buffer,
                                                std::uint32_t& size) {
  return read_text("PowerReadDescription", scheme, buffer, size);
}

std::uint32_t WindowsPowerApi::get_active_scheme(std::optional<PowerGuid>& scheme) {
  auto* fn = resolve_function<GetActiveFn>(kModule, "PowerGetActiveScheme");
  if (!fn) return kMissingFunctionError;
  GUID* active = nullptr;
  const DWORD code = fn(nullptr, &active);
  if (active) {
    if (code == 0) scheme = from_guid(*active);
    LocalFree(active);
  }
  return code;
}

std::uint32_t WindowsPowerApi::set_active_scheme(const PowerGuid& scheme) {
  return scheme_call("PowerSetActiveScheme", scheme);
}

std::uint32_t WindowsPowerApi::delete_scheme(const PowerGuid& scheme) {
  return scheme_call("PowerDeleteScheme", scheme);
}

std::uint32_t WindowsPowerApi::read_ac_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                             const PowerGuid& setting, std::uint32_t& value) {
  return read_value("PowerReadACValueIndex", scheme, subgroup, setting, value);
}

std::uint32_t WindowsPowerApi::read_dc_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                             const PowerGuid& setting, std::uint32_t& value) {
  return read_value("PowerReadDCValueIndex", scheme, subgroup, setting, value);
}

std::uint32_t WindowsPowerApi::write_ac_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                              const PowerGuid& setting, std::uint32_t value) {
  return write_value("PowerWriteACValueIndex", scheme, subgroup, setting, value);
}

std::uint32_t WindowsPowerApi::write_dc_value(const PowerGuid& scheme, const PowerGuid& subgroup,
                                              const PowerGuid& setting, std::uint32_t value) {
  return write_value("PowerWriteDCValueIndex", scheme, subgroup, setting, value);
}

std::uint32_t WindowsPowerApi::duplicate_scheme(const PowerGuid& source,
                                                std::optional<PowerGuid>& duplicate) {
  auto* fn = resolve_function<DuplicateFn>(kModule, "PowerDuplicateScheme");
  if (!fn) return kMissingFunctionError;
  const GUID g = to_guid(source);
  GUID* copy = nullptr;  // null asks the call to allocate the result
  const DWORD code = fn(nullptr, &g, &copy);
  if (copy) {
    if (code == 0) duplicate = from_guid(*copy);
    LocalFree(copy);
  }
  return code;
}

std::uint32_t WindowsPowerApi::write_friendly_name(const PowerGuid& scheme,
                                                   const std::uint8_t* buffer,
                                                   std::uint32_t size) {
  return write_text("PowerWriteFriendlyName", scheme, buffer, size);
}

std::uint32_t WindowsPowerApi::write_description(const PowerGuid& scheme,
                                                 const std::uint8_t* buffer, std::uint32_t size) {
  return write_text("PowerWriteDescription", scheme, buffer, size);
}

}  // namespace quellmark::platform::windows
