// The registry seam and the priority separation backend against Wine's real registry: value
// types and sizes as RegQueryValueExW reports them, text written as UTF-16, keys created and
// refused, and the apply, backup and restore orders on the machine-wide value.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "features/priority_separation.h"
#include "platform/windows/registry.h"

namespace quellmark {
namespace {

using platform::RegistryRoot;

// Checks the registry wrapper and the priority separation functions against the live registry,
// with plain Win32 calls as an independent second view: put_raw plants bytes for the wrapper to
// read, and raw_value shows what the wrapper really stored. One fixture works in a scratch key
// under the current user. The other saves the machine-wide value and its backup on construction,
// lets the test change both, and puts them back on destruction. The key paths are fixed, so tests
// running at the same time would disturb one another.
constexpr const wchar_t* kTestKey = L"Software\\Quellmark\\RegistryTest";
// The same path as kTestKey, in the UTF-8 form the wrapper takes. The two must change together, or
// the raw calls look in a different key from the wrapper.
constexpr std::string_view kTestKeyUtf8 = "Software\\Quellmark\\RegistryTest";

// A value as it is stored, undecoded, so a test can see the byte order and the terminating null
// that a decoded value would hide.
struct RawValue {
  DWORD type = 0;
  std::vector<BYTE> bytes;
};

// A missing key, a missing value and any other failure all come back as nullopt, so callers cannot
// tell them apart.
std::optional<RawValue> raw_value(HKEY root, const wchar_t* subkey, const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  RawValue value;
  DWORD size = 0;
  // With no data buffer the call reports only the type and size. For the text "ab" that is 6
  // bytes, and the buffer is then made exactly that long.
  LSTATUS status = RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    value.bytes.resize(size);
    status = RegQueryValueExW(key, name, nullptr, &value.type, value.bytes.data(), &size);
  }
  // Closed before the status is looked at, so a failed query releases the handle as well.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return value;
}

// Creates the key when it is missing and opens it otherwise. A failed ASSERT here returns from
// this helper only; the calling test goes on.
void put_raw(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD type,
             const std::vector<BYTE>& bytes) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, subkey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // EXPECT rather than ASSERT, because an early return would skip closing the key.
  EXPECT_EQ(RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

bool user_key_exists(const wchar_t* subkey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The program's own key under the current user is removed again when the test made it.
struct ProgramUserKeyGuard {
  // Taken when the guard is constructed, so the guard has to exist before anything creates the key
  // or one of its subkeys.
  bool existed = user_key_exists(L"Software\\Quellmark");
  ~ProgramUserKeyGuard() {
    if (!existed) RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Quellmark");
  }
};

// A scratch key under the current user, gone again after the test.
class WineRegistry : public ::testing::Test {
 protected:
  // Also deleted before the test, since a run that was cut short leaves its values behind. The
  // result is ignored because the key is normally absent.
  WineRegistry() { RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey); }
  ~WineRegistry() override { RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey); }

  // As a member it is built before the constructor body and destroyed after the destructor body,
  // so it sees the state before the test and acts once the scratch key is gone.
  ProgramUserKeyGuard program_key_;

  platform::windows::WindowsRegistry registry;
};

TEST_F(WineRegistry, DwordReadsFollowTheTypeAndSizeTheSystemReports) {
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> bytes;
    std::optional<std::uint32_t> value;  // else a read failure with `code`
    // Compared only when `value` is empty; rows that read successfully carry 0.
    std::uint32_t code;
  };
  // The text row is exactly four bytes long, so only its type can refuse it. The long dword has
  // the right type and the wrong size, and gets a different code: 13 instead of 222.
  const std::vector<Case> cases = {
      {L"little", REG_DWORD, {0x28, 0, 0, 0}, 0x28u, 0},
      {L"big", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 0x26}, 0x26u, 0},
      {L"text", REG_SZ, {'2', 0, 0, 0}, std::nullopt, 222},
      {L"qword", REG_QWORD, {2, 0, 0, 0, 0, 0, 0, 0}, std::nullopt, 222},
      {L"long dword", REG_DWORD, {2, 0, 0, 0, 0, 0, 0, 0}, std::nullopt, 13},
      // Past the first 2048-byte buffer: read again at its size, then refused by its type.
      {L"large", REG_BINARY, std::vector<BYTE>(5000, 7), std::nullopt, 222},
  };
  for (const Case& c : cases) {
    put_raw(HKEY_CURRENT_USER, kTestKey, c.name, c.type, c.bytes);
    // Copying each wide character into a char is enough because the names are plain ASCII.
    const std::string name(c.name, c.name + wcslen(c.name));
    const RegistryDwordRead read =
        read_registry_dword(registry, RegistryRoot::CurrentUser, kTestKeyUtf8, name);
    if (c.value) {
      ASSERT_TRUE(read) << name << ": " << registry_error_text(read.error());
      EXPECT_EQ(*read, c.value) << name;
    } else {
      ASSERT_FALSE(read) << name;
      EXPECT_EQ(read.error().kind, RegistryError::Kind::ReadValue) << name;
      EXPECT_EQ(read.error().code, c.code) << name;
      EXPECT_FALSE(read.error().system_message.empty());
    }
  }
  const RegistryDwordRead missing =
      read_registry_dword(registry, RegistryRoot::CurrentUser, kTestKeyUtf8, "absent");
  // Absence counts as a successful read holding nullopt: the outer result says whether the read
  // failed, the inner optional whether there was a value. A missing key is reported in the same
  // way.
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);
  const RegistryDwordRead no_key = read_registry_dword(
      registry, RegistryRoot::CurrentUser, "Software\\Quellmark\\RegistryTest\\Absent", "x");
  ASSERT_TRUE(no_key);
  EXPECT_EQ(*no_key, std::nullopt);
}

TEST_F(WineRegistry, KeysAreCreatedOrOpenedAndTextIsStoredAsUtf16) {
  auto created = registry.create_current_user_key(kTestKeyUtf8, platform::RegistryAccess::Write);
  ASSERT_TRUE(created) << created.error().message;
  ASSERT_TRUE(registry.set_registry_value(**created, "Text", platform::registry_text_value("ab")));
  // Lets go of the wrapper's key before raw_value opens its own handle.
  created->reset();
  const std::optional<RawValue> text = raw_value(HKEY_CURRENT_USER, kTestKey, L"Text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->type, static_cast<DWORD>(REG_SZ));
  // Two little-endian UTF-16 units and a terminating null unit: 3 units of 2 bytes make 6.
  EXPECT_EQ(text->bytes, (std::vector<BYTE>{0x61, 0, 0x62, 0, 0, 0}));
  EXPECT_EQ(platform::windows::registry_value_bytes(platform::registry_text_value("ab")),
            (std::vector<std::uint8_t>{0x61, 0, 0x62, 0, 0, 0}));

  // The key exists now: opened again with the access asked for, the value still there.
  auto again = registry.create_current_user_key(kTestKeyUtf8, platform::RegistryAccess::AllAccess);
  ASSERT_TRUE(again) << again.error().message;
  ASSERT_TRUE(registry.set_registry_value(**again, "Number", platform::registry_dword_value(0x28)));
  again->reset();
  // Still 6 bytes, so opening the existing key did not recreate it empty.
  EXPECT_EQ(raw_value(HKEY_CURRENT_USER, kTestKey, L"Text")->bytes.size(), 6u);
  EXPECT_EQ(raw_value(HKEY_CURRENT_USER, kTestKey, L"Number")->bytes,
            (std::vector<BYTE>{0x28, 0, 0, 0}));

  // A key opened for reading refuses the write with the system's code.
  auto read_only =
      registry.open_key(RegistryRoot::CurrentUser, kTestKeyUtf8, platform::RegistryAccess::Read);
  ASSERT_TRUE(read_only);
  auto refused =
      registry.set_registry_value(**read_only, "Number", platform::registry_dword_value(1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, 5u);
  EXPECT_EQ(refused.error().kind, platform::OsErrorKind::AccessDenied);
  EXPECT_FALSE(refused.error().message.empty());
}

TEST_F(WineRegistry, EachValueTypeIsStoredAsTheSystemsTypeWithItsBytes) {
  struct Case {
    const char* name;
    platform::RegistryValueType type;
    DWORD stored;
  };
  const Case cases[] = {
      {"binary", platform::RegistryValueType::Binary, REG_BINARY},
      {"dword", platform::RegistryValueType::Dword, REG_DWORD},
      {"big", platform::RegistryValueType::DwordBigEndian, REG_DWORD_BIG_ENDIAN},
      {"qword", platform::RegistryValueType::Qword, REG_QWORD},
      {"other", platform::RegistryValueType::Other, REG_NONE},
  };
  auto key = registry.create_current_user_key(kTestKeyUtf8, platform::RegistryAccess::Write);
  ASSERT_TRUE(key) << key.error().message;
  // The same four bytes go in under every type, the qword included, so the test also shows that
  // the length is not matched against the type on writing.
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
  for (const Case& c : cases)
    ASSERT_TRUE(registry.set_registry_value(**key, c.name, {c.type, bytes, {}})) << c.name;
  key->reset();
  for (const Case& c : cases) {
    const std::wstring name(c.name, c.name + strlen(c.name));
    const std::optional<RawValue> raw = raw_value(HKEY_CURRENT_USER, kTestKey, name.c_str());
    ASSERT_TRUE(raw) << c.name;
    EXPECT_EQ(raw->type, c.stored) << c.name;
    EXPECT_EQ(raw->bytes, (std::vector<BYTE>{1, 2, 3, 4})) << c.name;
  }
  // Read back, the two DWORD types give their values and the rest are refused by their type.
  EXPECT_EQ(*registry.read_dword(RegistryRoot::CurrentUser, kTestKeyUtf8, "dword"), 0x04030201u);
  // The bytes 1, 2, 3, 4 are taken with the most significant first here and with the least
  // significant first for "dword", hence the mirrored results.
  EXPECT_EQ(*registry.read_dword(RegistryRoot::CurrentUser, kTestKeyUtf8, "big"), 0x01020304u);
  for (const char* refused : {"binary", "qword", "other"}) {
    const auto read = registry.read_dword(RegistryRoot::CurrentUser, kTestKeyUtf8, refused);
    ASSERT_FALSE(read) << refused;
    EXPECT_EQ(read.error().error.code, 222u) << refused;
  }
}

// A key or value that is not there fails as NotFound with the system's code; a refusal does not.
TEST_F(WineRegistry, MissingKeysAndValuesAreNotFound) {
  // The fixture's constructor has just deleted this key, so opening it must fail.
  auto no_key = registry.open_key(RegistryRoot::CurrentUser, "Software\\Quellmark\\RegistryTest",
                                  platform::RegistryAccess::SetValue);
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.error().kind, platform::OsErrorKind::NotFound);
  EXPECT_EQ(no_key.error().code, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));

  auto created = registry.create_current_user_key(kTestKeyUtf8, platform::RegistryAccess::Write);
  ASSERT_TRUE(created) << created.error().message;
  auto no_value = registry.delete_value(**created, "Absent");
  ASSERT_FALSE(no_value);
  EXPECT_EQ(no_value.error().kind, platform::OsErrorKind::NotFound);
  ASSERT_TRUE(registry.set_registry_value(**created, "Present", platform::registry_dword_value(1)));
  EXPECT_TRUE(registry.delete_value(**created, "Present"));
  created->reset();

  auto read_only =
      registry.open_key(RegistryRoot::CurrentUser, kTestKeyUtf8, platform::RegistryAccess::Read);
  ASSERT_TRUE(read_only);
  // "Absent" does not exist either, yet the answer is AccessDenied. Code that takes NotFound to
  // mean "already gone" therefore cannot mistake a refusal for it.
  auto refused = registry.delete_value(**read_only, "Absent");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, platform::OsErrorKind::AccessDenied);
}

constexpr const wchar_t* kPriorityControl = L"SYSTEM\\CurrentControlSet\\Control\\PriorityControl";

// The machine-wide value as it was, put back after the test.
class WinePrioritySeparation : public ::testing::Test {
 protected:
  // The backup is read before it is deleted. It has to be gone when the test starts, or the first
  // apply would find an older backup and not write its own.
  WinePrioritySeparation() {
    had_key_ = raw_key_exists();
    before_ = raw_value(HKEY_LOCAL_MACHINE, kPriorityControl, L"Win32PrioritySeparation");
    backup_before_ =
        raw_value(HKEY_CURRENT_USER, L"Software\\Quellmark", L"Win32PrioritySeparationBackup");
    delete_backup();
  }
  ~WinePrioritySeparation() override {
    delete_backup();
    // Type and bytes are put back raw, so a backup of an unexpected type returns just as it was.
    if (backup_before_)
      put_raw(HKEY_CURRENT_USER, L"Software\\Quellmark", L"Win32PrioritySeparationBackup",
              backup_before_->type, backup_before_->bytes);
    if (!had_key_) {
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPriorityControl);
      // Matters only if the key itself outlived the tree delete; failing on a key that is already
      // gone is harmless.
      RegDeleteKeyW(HKEY_LOCAL_MACHINE, kPriorityControl);
    } else if (before_) {
      put_raw(HKEY_LOCAL_MACHINE, kPriorityControl, L"Win32PrioritySeparation", before_->type,
              before_->bytes);
    }
  }

  // Asked separately because raw_value gives nullopt both for a missing key and for a missing
  // value, and the destructor removes the key only in the first case.
  static bool raw_key_exists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPriorityControl, 0, KEY_READ, &key) != ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return true;
  }
  // Opens the key without creating it, so clearing a backup that was never there leaves no new key
  // behind.
  static void delete_backup() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Quellmark", 0, KEY_WRITE, &key) !=
        ERROR_SUCCESS)
      return;
    RegDeleteValueW(key, L"Win32PrioritySeparationBackup");
    RegCloseKey(key);
  }
  static std::optional<RawValue> machine_value() {
    return raw_value(HKEY_LOCAL_MACHINE, kPriorityControl, L"Win32PrioritySeparation");
  }

  ProgramUserKeyGuard program_key_;
  bool had_key_ = false;
  std::optional<RawValue> before_;
  std::optional<RawValue> backup_before_;
  platform::windows::WindowsRegistry registry;
  // Built from `registry`, so it has to stay declared after it: members are initialised in
  // declaration order.
  SystemPrioritySeparationRegistry separation{registry};
};

TEST_F(WinePrioritySeparation, ApplyKeepsTheFirstValueAsBackupAndRestoreWritesItBack) {
  if (!had_key_) {
    // A fresh prefix has no PriorityControl key: without it the value is unavailable.
    EXPECT_EQ(fmt_priority_separation_error(save_priority_separation_backup(separation).error()),
              "Win32 Priority Separation is unavailable.");
  }
  // Gives the test a known starting value of 2 whatever the machine held, and creates the key
  // where it was missing.
  put_raw(HKEY_LOCAL_MACHINE, kPriorityControl, L"Win32PrioritySeparation", REG_DWORD,
          {2, 0, 0, 0});

  auto first = apply_priority_separation(separation, 38);
  ASSERT_TRUE(first.written) << fmt_priority_separation_error(first.written.error());
  EXPECT_TRUE(first.backup_written);
  EXPECT_EQ(first.backup, 2u);
  // The machine value is 38 by now. Saving it again would replace the original 2, so the existing
  // backup must be kept and reported.
  auto second = apply_priority_separation(separation, 40);
  ASSERT_TRUE(second.written) << fmt_priority_separation_error(second.written.error());
  EXPECT_FALSE(second.backup_written);
  EXPECT_EQ(second.backup, 2u);

  const std::optional<RawValue> backup =
      raw_value(HKEY_CURRENT_USER, L"Software\\Quellmark", L"Win32PrioritySeparationBackup");
  ASSERT_TRUE(backup);
  EXPECT_EQ(backup->type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(backup->bytes, (std::vector<BYTE>{2, 0, 0, 0}));
  ASSERT_TRUE(machine_value());
  EXPECT_EQ(machine_value()->bytes, (std::vector<BYTE>{0x28, 0, 0, 0}));
  auto loaded = load_priority_separation(separation);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->value, 0x28u);
  EXPECT_EQ(loaded->backup, 2u);

  auto restored = restore_priority_separation_backup(separation);
  ASSERT_TRUE(restored) << fmt_priority_separation_error(restored.error());
  EXPECT_EQ(restored->value, 2u);
  // Restoring does not use the backup up: it is still reported after the machine value has
  // returned to 2.
  EXPECT_EQ(restored->backup, 2u);
  EXPECT_EQ(machine_value()->bytes, (std::vector<BYTE>{2, 0, 0, 0}));
}

}  // namespace
}  // namespace quellmark
