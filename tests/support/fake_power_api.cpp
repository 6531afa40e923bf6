/*
 * Simulates the system's power schemes on a plain vector, with result codes the test sets
 * beforehand. A call typically checks its scripted code first, then looks the scheme up with find,
 * and only then reads or changes it. Mutating calls leave a line in calls, which lets a test check
 * their order. Most of them record the attempt even if it then fails, but value writes are
 * recorded only once they have succeeded.
 */
#include "support/fake_power_api.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "recovery/power_plans.h"
#include "support/win32_codes.h"

namespace quellmark::testing {

namespace {

// Fixed width with leading zeros, so 0x2a becomes "0000002a". Tests compare these strings in
// calls, so a change of format changes what they must expect.
std::string hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(v));
  return text;
}

platform::OsError power_error(std::uint32_t code) {
  return seam_error(code, "Windows error " + std::to_string(code));
}

// Returning the bare Err lets methods with different OsResult value types share this one helper,
// since each result converts from it.
Err<platform::OsError> failed(std::uint32_t code) {
  return Err<platform::OsError>{power_error(code)};
}

platform::OsResult<void> outcome(std::uint32_t code) {
  if (code != 0) return failed(code);
  return {};
}

// Mimics a two-step read, size query first and text second. The size code wins when both are set,
// and the error's Step tells the caller which half failed.
Result<std::string, platform::PowerTextError> read_text(const std::string& text,
                                                        std::uint32_t size_code,
                                                        std::uint32_t read_code) {
  using Step = platform::PowerTextError::Step;
  if (size_code != 0) return err(platform::PowerTextError{Step::Size, power_error(size_code)});
  // An empty text has a size (its terminator) and is read.
  if (read_code != 0) return err(platform::PowerTextError{Step::Read, power_error(read_code)});
  return text;
}

}  // namespace

// The pointer goes into the schemes vector, so adding or deleting a scheme can leave it dangling;
// use it before either happens. Null means no scheme has this GUID.
FakePowerScheme* FakePowerApi::find(const platform::PowerGuid& guid) {
  auto found = std::find_if(schemes.begin(), schemes.end(),
                            [&guid](const FakePowerScheme& s) { return s.guid == guid; });
  return found == schemes.end() ? nullptr : &*found;
}

Result<std::vector<platform::PowerGuid>, platform::PowerEnumerateError>
FakePowerApi::enumerate_schemes() {
  // The 0 is the index at which enumeration stopped: a scripted failure hits the first scheme, and
  // no partial list is returned.
  if (enumerate_code != 0)
    return err(platform::PowerEnumerateError{0, power_error(enumerate_code)});
  std::vector<platform::PowerGuid> guids;
  for (const FakePowerScheme& scheme : schemes)
    guids.push_back(scheme.guid);
  return guids;
}

Result<std::string, platform::PowerTextError> FakePowerApi::read_friendly_name(
    const platform::PowerGuid& scheme) {
  const FakePowerScheme* s = find(scheme);
  // A missing scheme fails at the size step, whatever name_code says. The read code is fixed at 0,
  // so a name can't fail at the second step as a description can.
  return read_text(s ? s->name : "", s ? name_code : win32::kFileNotFound, 0);
}

Result<std::string, platform::PowerTextError> FakePowerApi::read_description(
    const platform::PowerGuid& scheme) {
  const FakePowerScheme* s = find(scheme);
  return read_text(s ? s->description : "", s ? description_code : win32::kFileNotFound,
                   description_read_code);
}

platform::OsResult<std::optional<platform::PowerGuid>> FakePowerApi::active_scheme() {
  ++get_active_calls;
  // Takes one queued code per call. With {5, 0} queued, the first call fails with 5 and the second
  // falls through to get_active_code, which can still fail it.
  if (!get_active_codes.empty()) {
    const std::uint32_t code = get_active_codes.front();
    get_active_codes.pop_front();
    if (code != 0) return failed(code);
  }
  if (get_active_code != 0) return failed(get_active_code);
  // An empty active is passed on as success without a GUID, which callers must tell apart from an
  // error.
  return active;
}

platform::OsResult<void> FakePowerApi::set_active_scheme(const platform::PowerGuid& scheme) {
  // Recorded ahead of the checks, so a refused activation still appears in calls.
  calls.push_back("set_active " + hex(scheme.data1));
  if (!set_active_codes.empty()) {
    const std::uint32_t code = set_active_codes.front();
    set_active_codes.pop_front();
    if (code != 0) return failed(code);
  }
  if (set_active_code != 0) return failed(set_active_code);
  if (!find(scheme)) return failed(win32::kFileNotFound);
  active = scheme;
  // Works once and only after a successful activation; a failed call leaves it armed. The
  // replacement GUID isn't looked up in schemes.
  if (activates_instead) {
    active = *activates_instead;
    activates_instead.reset();
  }
  return {};
}

platform::OsResult<void> FakePowerApi::delete_scheme(const platform::PowerGuid& scheme) {
  calls.push_back("delete " + hex(scheme.data1));
  // With delete_removes_anyway set, a failing code doesn't stop here: the scheme is erased below
  // and outcome still reports the failure. That gives tests a deletion that took effect despite
  // its error.
  if (delete_code != 0 && !delete_removes_anyway) return failed(delete_code);
  // An unknown GUID erases nothing and still succeeds when delete_code is 0. The active GUID is
  // left alone, so it can name a scheme that is gone.
  std::erase_if(schemes, [&scheme](const FakePowerScheme& s) { return s.guid == scheme; });
  return outcome(delete_code);
}

// Shared by the AC and DC reads. A scripted failure comes first, then the missing scheme, then a
// fixed answer, and the stored value last.
platform::OsResult<std::uint32_t> FakePowerApi::read_value(bool ac,
                                                           const platform::PowerGuid& scheme,
                                                           const platform::PowerGuid& setting) {
  if (auto c = value_read_codes.find({ac, setting.data1}); c != value_read_codes.end())
    return failed(c->second);
  FakePowerScheme* s = find(scheme);
  if (!s) return failed(win32::kFileNotFound);
  if (auto a = value_read_answers.find({ac, setting.data1}); a != value_read_answers.end())
    return a->second;
  // Indexing adds a missing setting with value 0, so reading one that was never written succeeds
  // with 0.
  return s->values[{ac, setting.data1}];
}

platform::OsResult<void> FakePowerApi::write_value(bool ac, const platform::PowerGuid& scheme,
                                                   const platform::PowerGuid& setting,
                                                   std::uint32_t value) {
  // Failing before the lookup keeps both the stored value and calls untouched, so a "write" line
  // proves that the value was stored. For example, 100 written on AC to a setting with data1 0x2a
  // gives "write ac 0000002a=100".
  if (auto c = value_write_codes.find({ac, setting.data1}); c != value_write_codes.end())
    return failed(c->second);
  FakePowerScheme* s = find(scheme);
  if (!s) return failed(win32::kFileNotFound);
  s->values[{ac, setting.data1}] = value;
  calls.push_back(std::string(ac ? "write ac " : "write dc ") + hex(setting.data1) + "=" +
                  std::to_string(value));
  return {};
}

// The subgroup GUID is ignored, since values are keyed by the power line and the setting's data1
// alone. Two settings that share data1 would share one value.
platform::OsResult<std::uint32_t> FakePowerApi::read_ac_value(const platform::PowerGuid& scheme,
                                                              const platform::PowerGuid&,
                                                              const platform::PowerGuid& setting) {
  return read_value(true, scheme, setting);
}

platform::OsResult<std::uint32_t> FakePowerApi::read_dc_value(const platform::PowerGuid& scheme,
                                                              const platform::PowerGuid&,
                                                              const platform::PowerGuid& setting) {
  return read_value(false, scheme, setting);
}

platform::OsResult<void> FakePowerApi::write_ac_value(const platform::PowerGuid& scheme,
                                                      const platform::PowerGuid&,
                                                      const platform::PowerGuid& setting,
                                                      std::uint32_t value) {
  return write_value(true, scheme, setting, value);
}

platform::OsResult<void> FakePowerApi::write_dc_value(const platform::PowerGuid& scheme,
                                                      const platform::PowerGuid&,
                                                      const platform::PowerGuid& setting,
                                                      std::uint32_t value) {
  return write_value(false, scheme, setting, value);
}

platform::OsResult<std::optional<platform::PowerGuid>> FakePowerApi::duplicate_scheme(
    const platform::PowerGuid& source) {
  calls.push_back("duplicate " + hex(source.data1));
  if (duplicate_code != 0) return failed(duplicate_code);
  const FakePowerScheme* original = find(source);
  if (!original) return failed(win32::kFileNotFound);
  // Leaves before the copy is made, so this success without a GUID adds no scheme and uses up no
  // number.
  if (duplicate_returns_nothing) return std::optional<platform::PowerGuid>();
  FakePowerScheme copy = *original;
  // Only the first GUID field changes; the rest stays that of the source. By default the first
  // copy gets 0xada00001 and the second 0xada00002.
  copy.guid.data1 = next_duplicate++;
  const platform::PowerGuid duplicate = copy.guid;
  // The copy is complete before this point because growing the vector may move its elements and
  // invalidate original. The GUID was also taken out before the move.
  schemes.push_back(std::move(copy));
  return std::optional<platform::PowerGuid>(duplicate);
}

// Writes either text of a scheme: field selects the member, and what is the word put in calls. The
// buffer is decoded before any check, so a failed write is still recorded with its text, as in
// "name ada00001=Balanced".
platform::OsResult<void> FakePowerApi::write_text(const char* what,
                                                  std::string FakePowerScheme::*field,
                                                  std::uint32_t code,
                                                  const platform::PowerGuid& scheme,
                                                  const std::uint8_t* buffer, std::uint32_t size) {
  const std::string text = utf16_buffer_to_text(buffer, size);
  calls.push_back(std::string(what) + " " + hex(scheme.data1) + "=" + text);
  if (code != 0) return failed(code);
  FakePowerScheme* s = find(scheme);
  if (!s) return failed(win32::kFileNotFound);
  s->*field = text;
  return {};
}

platform::OsResult<void> FakePowerApi::write_friendly_name(const platform::PowerGuid& scheme,
                                                           const std::uint8_t* buffer,
                                                           std::uint32_t size) {
  return write_text("name", &FakePowerScheme::name, name_write_code, scheme, buffer, size);
}

platform::OsResult<void> FakePowerApi::write_description(const platform::PowerGuid& scheme,
                                                         const std::uint8_t* buffer,
                                                         std::uint32_t size) {
  return write_text("description", &FakePowerScheme::description, description_write_code, scheme,
                    buffer, size);
}

}  // namespace quellmark::testing
