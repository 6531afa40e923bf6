#include "support/fake_power_api.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "recovery/power_plans.h"

namespace quellmark::testing {

namespace {

std::string hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(v));
  return text;
}

std::vector<std::uint8_t> utf16(const std::string& text) {
  // The fixtures use ASCII names only.
  std::vector<std::uint8_t> out;
  for (const char c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

std::uint32_t read_text(const std::string& text, std::uint32_t code, std::uint8_t* buffer,
                        std::uint32_t& size) {
  if (code != 0) return code;
  const auto bytes = utf16(text);
  if (!buffer) {
    size = static_cast<std::uint32_t>(bytes.size());
    return 0;
  }
  if (size < bytes.size()) return 234;
  std::memcpy(buffer, bytes.data(), bytes.size());
  size = static_cast<std::uint32_t>(bytes.size());
  return 0;
}

}  // namespace

FakePowerScheme* FakePowerApi::find(const platform::PowerGuid& guid) {
  auto found = std::find_if(schemes.begin(), schemes.end(),
                            [&guid](const FakePowerScheme& s) { return s.guid == guid; });
  return found == schemes.end() ? nullptr : &*found;
}

std::uint32_t FakePowerApi::enumerate_scheme(std::uint32_t index, platform::PowerGuid& scheme) {
  if (enumerate_code != 0) return enumerate_code;
  if (index >= schemes.size()) return platform::power_error::kNoMoreItems;
  scheme = schemes[index].guid;
  return 0;
}

std::uint32_t FakePowerApi::read_friendly_name(const platform::PowerGuid& scheme,
                                               std::uint8_t* buffer, std::uint32_t& size) {
  const FakePowerScheme* s = find(scheme);
  return read_text(s ? s->name : "", s ? name_code : 2, buffer, size);
}

std::uint32_t FakePowerApi::read_description(const platform::PowerGuid& scheme,
                                             std::uint8_t* buffer, std::uint32_t& size) {
  const FakePowerScheme* s = find(scheme);
  return read_text(s ? s->description : "", s ? description_code : 2, buffer, size);
}

std::uint32_t FakePowerApi::get_active_scheme(std::optional<platform::PowerGuid>& scheme) {
  ++get_active_calls;
  if (!get_active_codes.empty()) {
    const std::uint32_t code = get_active_codes.front();
    get_active_codes.pop_front();
    if (code != 0) return code;
  }
  if (get_active_code != 0) return get_active_code;
  scheme = active;
  return 0;
}

std::uint32_t FakePowerApi::set_active_scheme(const platform::PowerGuid& scheme) {
  calls.push_back("set_active " + hex(scheme.data1));
  if (!set_active_codes.empty()) {
    const std::uint32_t code = set_active_codes.front();
    set_active_codes.pop_front();
    if (code != 0) return code;
  }
  if (set_active_code != 0) return set_active_code;
  if (!find(scheme)) return 2;
  active = scheme;
  if (activates_instead) {
    active = *activates_instead;
    activates_instead.reset();
  }
  return 0;
}

std::uint32_t FakePowerApi::delete_scheme(const platform::PowerGuid& scheme) {
  calls.push_back("delete " + hex(scheme.data1));
  if (delete_code != 0 && !delete_removes_anyway) return delete_code;
  std::erase_if(schemes, [&scheme](const FakePowerScheme& s) { return s.guid == scheme; });
  return delete_code;
}

std::uint32_t FakePowerApi::read_ac_value(const platform::PowerGuid& scheme,
                                          const platform::PowerGuid&,
                                          const platform::PowerGuid& setting,
                                          std::uint32_t& value) {
  if (auto c = value_read_codes.find({true, setting.data1}); c != value_read_codes.end())
    return c->second;
  FakePowerScheme* s = find(scheme);
  if (!s) return 2;
  if (auto a = value_read_answers.find({true, setting.data1}); a != value_read_answers.end()) {
    value = a->second;
    return 0;
  }
  value = s->values[{true, setting.data1}];
  return 0;
}

std::uint32_t FakePowerApi::read_dc_value(const platform::PowerGuid& scheme,
                                          const platform::PowerGuid&,
                                          const platform::PowerGuid& setting,
                                          std::uint32_t& value) {
  if (auto c = value_read_codes.find({false, setting.data1}); c != value_read_codes.end())
    return c->second;
  FakePowerScheme* s = find(scheme);
  if (!s) return 2;
  if (auto a = value_read_answers.find({false, setting.data1}); a != value_read_answers.end()) {
    value = a->second;
    return 0;
  }
  value = s->values[{false, setting.data1}];
  return 0;
}

std::uint32_t FakePowerApi::write_ac_value(const platform::PowerGuid& scheme,
                                           const platform::PowerGuid&,
                                           const platform::PowerGuid& setting,
                                           std::uint32_t value) {
  if (auto c = value_write_codes.find({true, setting.data1}); c != value_write_codes.end())
    return c->second;
  FakePowerScheme* s = find(scheme);
  if (!s) return 2;
  s->values[{true, setting.data1}] = value;
  calls.push_back("write ac " + hex(setting.data1) + "=" + std::to_string(value));
  return 0;
}

std::uint32_t FakePowerApi::write_dc_value(const platform::PowerGuid& scheme,
                                           const platform::PowerGuid&,
                                           const platform::PowerGuid& setting,
                                           std::uint32_t value) {
  if (auto c = value_write_codes.find({false, setting.data1}); c != value_write_codes.end())
    return c->second;
  FakePowerScheme* s = find(scheme);
  if (!s) return 2;
  s->values[{false, setting.data1}] = value;
  calls.push_back("write dc " + hex(setting.data1) + "=" + std::to_string(value));
  return 0;
}

std::uint32_t FakePowerApi::duplicate_scheme(const platform::PowerGuid& source,
                                             std::optional<platform::PowerGuid>& duplicate) {
  calls.push_back("duplicate " + hex(source.data1));
  if (duplicate_code != 0) return duplicate_code;
  const FakePowerScheme* original = find(source);
  if (!original) return 2;
  if (duplicate_returns_nothing) return 0;
  FakePowerScheme copy = *original;
  copy.guid.data1 = next_duplicate++;
  duplicate = copy.guid;
  schemes.push_back(std::move(copy));
  return 0;
}

std::uint32_t FakePowerApi::write_text(const char* what, std::string FakePowerScheme::*field,
                                       std::uint32_t code, const platform::PowerGuid& scheme,
                                       const std::uint8_t* buffer, std::uint32_t size) {
  const std::string text = utf16_buffer_to_text(buffer, size);
  calls.push_back(std::string(what) + " " + hex(scheme.data1) + "=" + text);
  if (code != 0) return code;
  FakePowerScheme* s = find(scheme);
  if (!s) return 2;
  s->*field = text;
  return 0;
}

std::uint32_t FakePowerApi::write_friendly_name(const platform::PowerGuid& scheme,
                                                const std::uint8_t* buffer, std::uint32_t size) {
  return write_text("name", &FakePowerScheme::name, name_write_code, scheme, buffer, size);
}

std::uint32_t FakePowerApi::write_description(const platform::PowerGuid& scheme,
                                              const std::uint8_t* buffer, std::uint32_t size) {
  return write_text("description", &FakePowerScheme::description, description_write_code, scheme,
                    buffer, size);
}

}  // namespace quellmark::testing
