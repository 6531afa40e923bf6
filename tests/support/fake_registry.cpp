/*
 * Answers registry calls from an in-memory map, folding subkeys and value names to ASCII lower
 * case before they are stored or looked up. A handle carries its root, subkey and access rather
 * than a pointer into the map, so writes and deletes look the key up again. Calls through the seam
 * ask scripted() for a planted failure before they do their own checks, while the test-side
 * helpers bypass both failures and access rights.
 */
#include "support/fake_registry.h"

#include <algorithm>

#include "core/text.h"

namespace quellmark::testing {

namespace {

constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kAccessDenied = 5;

// Counts itself in the registry's `live_keys` through a reference, so the registry must outlive
// its handles. The subkey keeps the spelling it was opened with, and folding happens at each use.
class FakeRegistryKey final : public platform::RegistryKey {
 public:
  FakeRegistryKey(int& live, platform::RegistryRoot root, std::string subkey,
                  platform::RegistryAccess access)
      : live_(live), root(root), subkey(std::move(subkey)), access(access) {
    ++live_;
  }
  ~FakeRegistryKey() override { --live_; }

  int& live_;
  platform::RegistryRoot root;
  std::string subkey;
  platform::RegistryAccess access;
};

// The error kind is derived from the code by the platform's own mapping, so scripted and natural
// failures are classified alike.
Err<platform::OsError> status_error(std::uint32_t code, std::string message) {
  return platform::os_error(platform::registry_error_kind(code), code, std::move(message));
}

std::string root_name(platform::RegistryRoot root) {
  return root == platform::RegistryRoot::LocalMachine ? "HKLM" : "HKCU";
}

}  // namespace

FakeRegistry::KeyId FakeRegistry::key_id(Root root, std::string_view subkey) {
  return {root, ascii_lowercase(subkey)};
}

// Indexing the map creates the key with no values if it is absent and leaves the values of an
// existing key alone.
void FakeRegistry::add_key(Root root, std::string_view subkey) { keys_[key_id(root, subkey)]; }

void FakeRegistry::put(Root root, std::string_view subkey, std::string_view name,
                       FakeRegistryData data) {
  // Creates the key on the way if needed, and replaces a value whose name differs only in case.
  keys_[key_id(root, subkey)][ascii_lowercase(name)] = std::move(data);
}

void FakeRegistry::put_dword(Root root, std::string_view subkey, std::string_view name,
                             std::uint32_t value) {
  put(root, subkey, name,
      {platform::RegistryValueType::Dword, platform::registry_dword_value(value).bytes});
}

bool FakeRegistry::has_key(Root root, std::string_view subkey) const {
  return keys_.count(key_id(root, subkey)) > 0;
}

std::optional<FakeRegistryData> FakeRegistry::get(Root root, std::string_view subkey,
                                                  std::string_view name) const {
  auto key = keys_.find(key_id(root, subkey));
  if (key == keys_.end()) return std::nullopt;
  auto value = key->second.find(ascii_lowercase(name));
  if (value == key->second.end()) return std::nullopt;
  return value->second;
}

std::optional<std::uint32_t> FakeRegistry::get_dword(Root root, std::string_view subkey,
                                                     std::string_view name) const {
  auto data = get(root, subkey, name);
  // The type is checked before decoding, so bytes stored under another type give no value even
  // when there are four of them.
  if (!data || data->type != platform::RegistryValueType::Dword) return std::nullopt;
  auto value = platform::registry_dword_of(data->type, data->bytes);
  return value ? std::optional<std::uint32_t>(*value) : std::nullopt;
}

void FakeRegistry::fail_next(std::string call, std::string_view subkey, std::uint32_t code) {
  // One code is held per call and subkey, so planting a second before the first is used replaces
  // it.
  failures_[{std::move(call), ascii_lowercase(subkey)}] = code;
}

// Each planted failure works once. The code is copied out before the erase, which invalidates the
// iterator.
std::optional<std::uint32_t> FakeRegistry::scripted(const std::string& call, const KeyId& key) {
  auto found = failures_.find({call, key.second});
  if (found == failures_.end()) return std::nullopt;
  const std::uint32_t code = found->second;
  failures_.erase(found);
  return code;
}

platform::OsResult<std::unique_ptr<platform::RegistryKey>> FakeRegistry::open_key(
    Root root, std::string_view subkey, platform::RegistryAccess access) {
  const KeyId id = key_id(root, subkey);
  // The script comes first, so a planted "open" failure is used up even when the key does not
  // exist.
  if (auto code = scripted("open", id)) return status_error(*code, error_text(*code));
  if (!keys_.count(id)) return status_error(kFileNotFound, error_text(kFileNotFound));
  return std::unique_ptr<platform::RegistryKey>(
      std::make_unique<FakeRegistryKey>(live_keys, root, std::string(subkey), access));
}

platform::OsResult<std::unique_ptr<platform::RegistryKey>> FakeRegistry::create_current_user_key(
    std::string_view subkey, platform::RegistryAccess access) {
  const KeyId id = key_id(Root::CurrentUser, subkey);
  if (auto code = scripted("create", id)) return status_error(*code, error_text(*code));
  // Keeps the values of a key that already exists, so creating it again simply opens it.
  keys_[id];
  return std::unique_ptr<platform::RegistryKey>(
      std::make_unique<FakeRegistryKey>(live_keys, Root::CurrentUser, std::string(subkey), access));
}

platform::RegistryDwordResult FakeRegistry::read_dword(Root root, std::string_view subkey,
                                                       std::string_view name) {
  using Step = platform::RegistryReadError::Step;
  // Goes through open_key, so a planted "open" failure surfaces at the Open step and a "query" one
  // at the Read step. The handle lives until the return, which leaves `live_keys` where it
  // started.
  auto opened = open_key(root, subkey, platform::RegistryAccess::Read);
  if (!opened) return platform::registry_read_failure(Step::Open, std::move(opened).error());
  // The code for a value that is absent. A planted failure or the decoder's own error for unfit
  // data replaces it.
  std::uint32_t code = kFileNotFound;
  if (auto failure = scripted("query", key_id(root, subkey))) {
    code = *failure;
  } else if (auto data = get(root, subkey, name)) {
    auto value = platform::registry_dword_of(data->type, data->bytes);
    if (value) return std::optional<std::uint32_t>(*value);
    code = value.error();
  }
  return platform::registry_read_failure(Step::Read, status_error(code, error_text(code)).error);
}

platform::OsResult<void> FakeRegistry::set_registry_value(platform::RegistryKey& handle,
                                                          std::string_view name,
                                                          const platform::RegistryValue& value) {
  // The cast is unchecked, so the handle must be one this class handed out.
  auto& key = static_cast<FakeRegistryKey&>(handle);
  const KeyId id = key_id(key.root, key.subkey);
  if (auto code = scripted("set", id)) return status_error(*code, error_text(*code));
  // Checked after the script, so a planted "set" failure is consumed even on a handle without
  // write access.
  if (!platform::registry_access_sets_values(key.access))
    return status_error(kAccessDenied, error_text(kAccessDenied));
  FakeRegistryData data{value.type, value.bytes};
  if (value.type == platform::RegistryValueType::String) {
    // Enough for the tests' ASCII texts: one UTF-16 unit per byte, then the terminator.
    data.bytes.clear();
    // The text "AB" becomes the bytes 65 0 66 0 0 0, and an empty text just the two terminator
    // bytes.
    for (char c : value.text) {
      data.bytes.push_back(static_cast<std::uint8_t>(c));
      data.bytes.push_back(0);
    }
    data.bytes.insert(data.bytes.end(), {0, 0});
  }
  keys_[id][ascii_lowercase(name)] = std::move(data);
  // Logged in the caller's spelling, not the folded one, so comparisons against this list are
  // case-sensitive. Refused writes returned earlier and do not appear.
  writes.push_back(root_name(key.root) + "\\" + key.subkey + "\\" + std::string(name));
  return {};
}

platform::OsResult<void> FakeRegistry::delete_value(platform::RegistryKey& handle,
                                                    std::string_view name) {
  auto& key = static_cast<FakeRegistryKey&>(handle);
  const KeyId id = key_id(key.root, key.subkey);
  if (auto code = scripted("delete", id)) return status_error(*code, error_text(*code));
  if (!platform::registry_access_sets_values(key.access))
    return status_error(kAccessDenied, error_text(kAccessDenied));
  // The erase count tells whether the value was there, and a missing one is reported as code 2.
  // Deletions are not added to `writes`.
  if (keys_[id].erase(ascii_lowercase(name)) == 0)
    return status_error(kFileNotFound, error_text(kFileNotFound));
  return {};
}

std::string FakeRegistry::error_text(std::uint32_t code) {
  switch (code) {
    case kFileNotFound:
      return "The system cannot find the file specified.";
    case kAccessDenied:
      return "Access is denied.";
    default:
      return "Fake error " + std::to_string(code);
  }
}

}  // namespace quellmark::testing
