/*
 * Checks reading, saving, applying and restoring one machine-wide registry value, its backup under
 * the user's key, and the splitting of that value into named parts. The fixture wraps an in-memory
 * registry that can be told to fail the next open, query, create or set on a key, so single steps
 * can be stopped and their error texts compared. An apply looks for a backup, stores the current
 * value there if none exists, and then writes; a restore copies the backup back and keeps it. The
 * remaining tests need no registry and check how values are normalized, labelled and composed.
 */
#include "features/priority_separation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_registry.h"
#include "ui/strings/strings.h"

namespace quellmark {
namespace {

using platform::RegistryRoot;
using testing::FakeRegistry;
using testing::FakeRegistryData;
using type = platform::RegistryValueType;

constexpr auto kMachine = RegistryRoot::LocalMachine;
constexpr auto kUser = RegistryRoot::CurrentUser;

// A read that succeeded and found nothing, which is not the same as an error: the result holds an
// empty optional, not a RegistryError.
RegistryDwordRead none() { return std::optional<std::uint32_t>(); }
RegistryDwordRead some(std::uint32_t value) { return std::optional<std::uint32_t>(value); }

class PrioritySeparation : public ::testing::Test {
 protected:
  // Creates the machine key without its value and leaves the user key out, so a test starts with
  // neither value nor backup until it puts them there.
  PrioritySeparation() { registry.add_key(kMachine, kPriorityControlKey); }

  // Puts the value in place without the code under test. It does not show up in `registry.writes`,
  // so that list holds what the code itself wrote.
  void set_value(std::uint32_t value) {
    registry.put_dword(kMachine, kPriorityControlKey, kPrioritySeparationValueName, value);
  }
  void set_backup(std::uint32_t value) {
    registry.put_dword(kUser, kQuellmarkUserKey, kPrioritySeparationBackupName, value);
  }
  std::optional<std::uint32_t> value() {
    return registry.get_dword(kMachine, kPriorityControlKey, kPrioritySeparationValueName);
  }
  std::optional<std::uint32_t> backup() {
    return registry.get_dword(kUser, kQuellmarkUserKey, kPrioritySeparationBackupName);
  }
  // Turns either result type into text. The marker for success keeps an unexpected success
  // readable in the comparison, and no error is read from a result that has none.
  template <class T>
  std::string failure(const PrioritySeparationResult<T>& result) {
    return result ? std::string("(success)") : fmt_priority_separation_error(result.error());
  }

  FakeRegistry registry;
  // Refers to `registry` and does not copy it, so values put there later are seen here, and
  // assigning a new FakeRegistry to that member resets what this object reads.
  SystemPrioritySeparationRegistry separation{registry};
};

TEST_F(PrioritySeparation, TheReaderTakesOnlyFourByteDwordsInEitherByteOrder) {
  struct Case {
    const char* name;
    FakeRegistryData data;
    RegistryDwordRead expected;
  };
  // Builds the error expected for a value that exists but has the wrong form. The text comes from
  // the fake registry, so a row gives just the code.
  auto read_failure = [&](std::uint32_t code) {
    return RegistryDwordRead(
        err(RegistryError{RegistryError::Kind::ReadValue, code, registry.error_text(code)}));
  };
  // The type is judged before the length: the string has four bytes and still gives 222, while a
  // DWORD of eight bytes or a big-endian one of two gives 13. The bytes 00 00 01 26 read as 0x126
  // in big-endian order; the other order would give 0x26010000.
  const std::vector<Case> cases = {
      {"little-endian", {type::Dword, {0x26, 0, 0, 0}}, some(0x26)},
      {"big-endian", {type::DwordBigEndian, {0, 0, 0x01, 0x26}}, some(0x126)},
      {"string", {type::String, {'2', 0, 0, 0}}, read_failure(222)},
      {"8-byte QWORD", {type::Qword, {2, 0, 0, 0, 0, 0, 0, 0}}, read_failure(222)},
      {"8-byte DWORD", {type::Dword, {2, 0, 0, 0, 0, 0, 0, 0}}, read_failure(13)},
      {"short big-endian", {type::DwordBigEndian, {0, 2}}, read_failure(13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry.put(kMachine, kPriorityControlKey, kPrioritySeparationValueName, c.data);
    EXPECT_EQ(separation.read_priority_separation(), c.expected);
    EXPECT_EQ(registry.live_keys, 0) << "the key is closed";
  }
}

TEST_F(PrioritySeparation, MissingKeysAndValuesAreNoneOtherFailuresAreErrors) {
  EXPECT_EQ(separation.read_priority_separation(), none());
  EXPECT_EQ(separation.read_priority_separation_backup(), none())
      << "no Software\\Quellmark key yet";

  for (std::uint32_t code : {2u, 3u, 15u, 53u, 67u}) {
    registry.fail_next("open", kPriorityControlKey, code);
    EXPECT_EQ(separation.read_priority_separation(), none()) << code;
    // With 2 stored, an empty result from the next read must come from the injected code. Open and
    // query are both tried, since either the key or the value can be missing.
    set_value(2);
    registry.fail_next("query", kPriorityControlKey, code);
    EXPECT_EQ(separation.read_priority_separation(), none()) << code;
  }

  // Code 5 is not among those treated as missing, so the read fails. Its text is built in layers:
  // the separation error puts its own words before the registry error, which names the step and
  // then the system's text.
  registry.fail_next("open", kPriorityControlKey, 5);
  auto denied = separation.read_priority_separation();
  ASSERT_FALSE(denied);
  EXPECT_EQ(registry_error_text(denied.error()),
            "Failed to open registry key for read: Access is denied. (os error 5)");
  EXPECT_EQ(
      fmt_priority_separation_error({PrioritySeparationError::Kind::ReadFailed, denied.error()}),
      "Failed to read Win32 Priority Separation: Failed to open registry key for read: "
      "Access is denied. (os error 5)");

  registry.fail_next("query", kPriorityControlKey, 1018);
  auto unreadable = separation.read_priority_separation();
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(registry_error_text(unreadable.error()),
            "Failed to read registry value: Fake error 1018 (os error 1018)");
}

TEST_F(PrioritySeparation, SaveAndRestoreNeedTheirSource) {
  // Save and apply need the current value, restore needs the backup. Apply refuses too, since
  // writing 38 with no earlier value to keep would leave nothing to restore.
  EXPECT_EQ(failure(save_priority_separation_backup(separation)),
            "Win32 Priority Separation is unavailable.");
  EXPECT_EQ(failure(restore_priority_separation_backup(separation)),
            "No Win32 Priority Separation backup is available.");
  EXPECT_EQ(failure(apply_priority_separation(separation, 38).written),
            "Win32 Priority Separation is unavailable.");
  EXPECT_TRUE(registry.writes.empty()) << "nothing is written without a value to keep";
  EXPECT_FALSE(value());

  set_value(0x26);
  EXPECT_EQ(save_priority_separation_backup(separation),
            PrioritySeparationResult<std::uint32_t>(0x26u));
  EXPECT_EQ(backup(), 0x26u);
  EXPECT_EQ(registry.get(kUser, kQuellmarkUserKey, kPrioritySeparationBackupName)->type,
            type::Dword);
  EXPECT_EQ(
      load_priority_separation(separation),
      PrioritySeparationResult<PrioritySeparationValues>(PrioritySeparationValues{0x26u, 0x26u}));
}

TEST_F(PrioritySeparation, TheFirstApplyKeepsTheValueFoundBeforeItForever) {
  set_value(2);
  const PrioritySeparationApplied first = apply_priority_separation(separation, 38);
  EXPECT_EQ(first.written, PrioritySeparationResult<std::uint32_t>(38u));
  EXPECT_EQ(first.backup, 2u);
  EXPECT_TRUE(first.backup_written);
  // If the second apply saved again, the backup would become 38 and the 2 found at the start would
  // be lost.
  const PrioritySeparationApplied second = apply_priority_separation(separation, 40);
  EXPECT_EQ(second.written, PrioritySeparationResult<std::uint32_t>(40u));
  EXPECT_EQ(second.backup, 2u) << "the backup found";
  EXPECT_FALSE(second.backup_written);
  EXPECT_EQ(value(), 40u);
  EXPECT_EQ(backup(), 2u);
  // The order matters: the backup is written before the first value, so a failure between the two
  // leaves the old value in force. The second apply adds one value write and no backup write.
  EXPECT_EQ(
      registry.writes,
      (std::vector<std::string>{
          "HKCU\\Software\\Quellmark\\Win32PrioritySeparationBackup",
          "HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl\\Win32PrioritySeparation",
          "HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl\\Win32PrioritySeparation",
      }));

  EXPECT_EQ(restore_priority_separation_backup(separation),
            PrioritySeparationResult<PrioritySeparationValues>(PrioritySeparationValues{2u, 2u}));
  EXPECT_EQ(value(), 2u);
  EXPECT_EQ(backup(), 2u) << "the backup stays";
  EXPECT_EQ(registry.live_keys, 0);
}

TEST_F(PrioritySeparation, RestoreWritesTheBackupExactlyAsStored) {
  // Bits above the three parts included: the value that was in force comes back whole.
  const std::vector<std::uint32_t> backups = {0x126, 0xFFFFFFFF, 0x140, 2, 0x26};
  set_value(0x28);
  // Normalizing on the way would change some of these: 0x140 would come back as 0x24 and
  // 0xFFFFFFFF as 0x26.
  for (const std::uint32_t stored : backups) {
    set_backup(stored);
    EXPECT_EQ(restore_priority_separation_backup(separation),
              PrioritySeparationResult<PrioritySeparationValues>(
                  PrioritySeparationValues{stored, stored}))
        << stored;
    EXPECT_EQ(value(), stored);
    EXPECT_EQ(backup(), stored);
  }
}

TEST_F(PrioritySeparation, EachFailedStepStopsTheOrderWithItsText) {
  struct Case {
    const char* name;
    // `call` and `subkey` together choose the step that fails. The same call on the other key goes
    // through, which tells the backup steps from the value steps.
    const char* call;
    std::string_view subkey;
    bool restore;  // else apply 40
    std::string text;
  };
  const std::vector<Case> cases = {
      {"apply, backup unreadable", "query", kQuellmarkUserKey, false,
       "Failed to read the Win32 Priority Separation backup: Failed to read registry value: Access "
       "is denied. (os error 5)"},
      {"apply, value unreadable", "open", kPriorityControlKey, false,
       "Failed to read Win32 Priority Separation: Failed to open registry key for read: Access "
       "is denied. (os error 5)"},
      {"apply, backup key not created", "create", kQuellmarkUserKey, false,
       "Failed to write the Win32 Priority Separation backup: Failed to create registry key: "
       "Access is denied. (os error 5)"},
      {"apply, backup not written", "set", kQuellmarkUserKey, false,
       "Failed to write the Win32 Priority Separation backup: Failed to write registry value: "
       "Access is denied. (os error 5)"},
      {"restore, backup unreadable", "open", kQuellmarkUserKey, true,
       "Failed to read the Win32 Priority Separation backup: Failed to open registry key for "
       "read: Access is denied. (os error 5)"},
      {"restore, value key not opened for write", "open", kPriorityControlKey, true,
       "Failed to write Win32 Priority Separation: Failed to open registry key for write: Access "
       "is denied. (os error 5)"},
      {"restore, value not written", "set", kPriorityControlKey, true,
       "Failed to write Win32 Priority Separation: Failed to write registry value: Access is "
       "denied. (os error 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the keys and values of the case before. The user key is added back without a backup,
    // so an apply can query it, find none and go on to the value; a restore gets 0x26 to work
    // from.
    registry = FakeRegistry{};
    set_value(2);
    registry.add_key(kUser, kQuellmarkUserKey);
    if (c.restore) set_backup(0x26);
    // The next matching call is the one that fails. In a restore, the first open of the value key
    // is the one for writing, as the expected text shows; an apply opens that key for reading
    // first.
    registry.fail_next(c.call, c.subkey, 5);
    const std::string text = c.restore ? failure(restore_priority_separation_backup(separation))
                                       : failure(apply_priority_separation(separation, 40).written);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(value(), 2u) << "the value is left as it was";
    EXPECT_EQ(registry.live_keys, 0);
  }
}

TEST_F(PrioritySeparation, AValueWriteRefusedAfterTheFirstBackupStillReportsThatBackup) {
  set_value(2);
  registry.fail_next("set", kPriorityControlKey, 5);
  // `written` carries the error, while `backup` and `backup_written` still report the backup that
  // was stored before the value write failed. A caller must not take a failed apply to mean that
  // nothing was written.
  const PrioritySeparationApplied applied = apply_priority_separation(separation, 0x16);
  EXPECT_EQ(failure(applied.written),
            "Failed to write Win32 Priority Separation: Failed to write registry value: Access is "
            "denied. (os error 5)");
  EXPECT_TRUE(applied.backup_written);
  EXPECT_EQ(applied.backup, 2u);
  EXPECT_EQ(backup(), 2u);
  EXPECT_EQ(value(), 2u);
}

TEST(PrioritySeparationValue, EveryValueReadsAsTheNamedValueOfItsParts) {
  struct Case {
    std::uint32_t value, normalized;
  };
  // The parts are 0x30 for duration, 0x0C for behaviour and 0x03 for boost. Duration 0x10 and
  // behaviour 0x08 stay; other fields become 0x20 and 0x04, and boost 3 becomes 2. So 0x3F gives
  // 0x20 + 0x04 + 2 = 0x26, and 0x140, with no bit in the three parts, gives 0x24.
  const std::vector<Case> cases = {
      {0, 0x24},    {2, 0x26},    {0x3F, 0x26}, {0x18, 0x18},       {0x10, 0x14},
      {0x1B, 0x1A}, {0x2A, 0x2A}, {0x30, 0x24}, {0xFFFFFFFF, 0x26}, {0x140, 0x24},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalize_priority_separation(c.value), c.normalized) << c.value;
}

// A lookup that returns the key itself, so the tests compare which text was chosen and not its
// wording.
std::string show_key(std::string_view key) { return std::string(key); }

TEST(PrioritySeparationLabels, PartsAndValuesAreNamedThroughTheLookup) {
  // Labels the fields in the order duration, behaviour, boost; the check of index 2 below relies
  // on boost coming last.
  auto labels = [](std::uint32_t value) {
    std::vector<std::string> texts;
    for (auto part :
         {PrioritySeparationPart::QuantumDuration, PrioritySeparationPart::QuantumBehaviour,
          PrioritySeparationPart::ForegroundBoost}) {
      texts.push_back(
          priority_separation_part_label(part, priority_separation_field(part, value), show_key));
    }
    return texts;
  };
  const std::vector<std::string> short_variable_high = {
      "settings.win32_priority_separation_quantum_duration_short",
      "settings.win32_priority_separation_quantum_behaviour_variable",
      "settings.win32_priority_separation_foreground_boost_high"};
  EXPECT_EQ(labels(2), short_variable_high);
  EXPECT_EQ(labels(0x26), short_variable_high);
  // 0x19 is 0x10 + 0x08 + 1, which reads as long, fixed and medium.
  EXPECT_EQ(labels(0x19), (std::vector<std::string>{
                              "settings.win32_priority_separation_quantum_duration_long",
                              "settings.win32_priority_separation_quantum_behaviour_fixed",
                              "settings.win32_priority_separation_foreground_boost_medium"}));
  EXPECT_EQ(labels(0x3C)[2], "settings.win32_priority_separation_foreground_boost_none");
  // Only the behaviour field 0x08 is fixed; 0x0C has that bit too and is variable.
  const std::pair<std::uint32_t, std::string> behaviours[] = {
      {0x00, "variable"}, {0x04, "variable"}, {0x08, "fixed"}, {0x0C, "variable"}};
  for (const auto& [field, kind] : behaviours) {
    EXPECT_EQ(priority_separation_part_label(PrioritySeparationPart::QuantumBehaviour, field,
                                             show_key),
              "settings.win32_priority_separation_quantum_behaviour_" + kind)
        << field;
  }

  struct Case {
    std::uint32_t value;
    std::string text;
  };
  // A name needs an exact match: 2 has the same labels as 0x26 but is custom, as are 23, with
  // boost 3, and 35, with an empty behaviour field. The number is shown in hex with at least two
  // digits, then in decimal.
  const std::vector<Case> cases = {
      {2, "0x02 (2) - settings.win32_priority_separation_desc_custom"},
      {0x26, "0x26 (38) - settings.win32_priority_separation_desc_short_variable_high"},
      {20, "0x14 (20) - settings.win32_priority_separation_desc_long_variable_none"},
      {23, "0x17 (23) - settings.win32_priority_separation_desc_custom"},
      {35, "0x23 (35) - settings.win32_priority_separation_desc_custom"},
      {42, "0x2A (42) - settings.win32_priority_separation_desc_short_fixed_high"},
      {0xFFFFFFFF, "0xFFFFFFFF (4294967295) - settings.win32_priority_separation_desc_custom"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(priority_separation_value_description(c.value, show_key), c.text);

  // The interface hands in its string lookup.
  EXPECT_EQ(priority_separation_value_description(0x26, translate_or_key),
            "0x26 (38) - Short quantum, variable quantum, high foreground boost");
}

TEST(PrioritySeparationLabels, ComposedValuesAreAlwaysNamed) {
  struct Case {
    std::uint32_t duration, behaviour, boost, value;
  };
  // The fields are brought to their named form and combined: 0x00, 0x0C and 1 become 0x20 + 0x04 +
  // 1 = 37, and 0x10, 0x08 and 3 become 0x10 + 0x08 + 2 = 26.
  const std::vector<Case> cases = {
      {0x10, 0x00, 0, 20}, {0x10, 0x08, 3, 26}, {0x20, 0x04, 2, 38},
      {0x00, 0x0C, 1, 37}, {0x30, 0x08, 2, 42}, {0x20, 0x08, 0, 40},
  };
  for (const Case& c : cases) {
    const std::uint32_t value = compose_priority_separation(c.duration, c.behaviour, c.boost);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(priority_separation_value_description(value, show_key).find("custom"),
              std::string::npos)
        << value;
  }
}

}  // namespace
}  // namespace quellmark
