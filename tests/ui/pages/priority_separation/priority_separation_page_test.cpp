// The Win32PrioritySeparation page through the shell, over the simulated registry: what a visit
// reads, how the parts compose the value, and what Apply, Save backup and Restore backup write.

#include <algorithm>
#include <string>
#include <vector>

#include "support/fake_registry.h"
#include "ui/pages/shared/feature_page_fixture.h"

namespace quellmark::testing {
namespace {

using Message = Win32PrioritySeparationMessage;
using Part = PrioritySeparationPart;
constexpr auto kMachine = platform::RegistryRoot::LocalMachine;
constexpr auto kUser = platform::RegistryRoot::CurrentUser;

// Drives the page through the shell with a simulated registry behind it. The helpers send the
// page's messages and read the result from the registry, from the page state or from what was
// drawn, so a test can tell a value written from a value merely shown.
class SeparationPage : public FeaturePage {
 protected:
  // The registry as it is before the page is opened.
  void open(std::optional<std::uint32_t> value, std::optional<std::uint32_t> backup = {}) {
    // The key is created even when no value is given, so that case means a missing value under an
    // existing key. The registry has to be filled before the page starts, since opening it is what
    // reads the values.
    ui.registry.add_key(kMachine, kPriorityControlKey);
    if (value) ui.registry.put_dword(kMachine, kPriorityControlKey, kPrioritySeparationValueName, *value);
    if (backup) ui.registry.put_dword(kUser, kQuellmarkUserKey, kPrioritySeparationBackupName, *backup);
    start(Page::Win32PrioritySeparation);
  }
  void send(Message::Refresh m) { ui.send(msg::Win32PrioritySeparation{{m}}); }
  void send(Message::SaveBackup m) { ui.send(msg::Win32PrioritySeparation{{m}}); }
  void send(Message::RestoreBackup m) { ui.send(msg::Win32PrioritySeparation{{m}}); }
  void send(Message::Apply m) { ui.send(msg::Win32PrioritySeparation{{m}}); }
  // Changes one part of the draft only. The registry is written when Apply is sent.
  void set_part(Part part, std::uint32_t value) {
    ui.send(msg::Win32PrioritySeparation{{Message::SetPart{part, value}}});
  }
  Win32PrioritySeparationPageState& page() { return state().priority_separation_page; }
  std::optional<std::uint32_t> value() {
    return ui.registry.get_dword(kMachine, kPriorityControlKey, kPrioritySeparationValueName);
  }
  std::optional<std::uint32_t> backup() {
    return ui.registry.get_dword(kUser, kQuellmarkUserKey, kPrioritySeparationBackupName);
  }
  // The draft in its canonical form. The raw field can hold bits that no drop-down offers, so
  // tests that compare composed parts go through here.
  std::uint32_t draft() { return normalize_priority_separation(page().draft_value); }
};

// The live value 2 has only the boost bits set. The canonical form fills in the two empty parts
// with 0x20 for short and 0x04 for variable, and 0x20 + 0x04 + 0x02 is 0x26. The current value
// stays 2, and only the draft is canonical.
TEST_F(SeparationPage, AVisitReadsTheLiveValueAndComposesFromItsCanonicalForm) {
  open(2);
  EXPECT_EQ(page().current_value, 2u);
  EXPECT_FALSE(page().backup_value);
  EXPECT_EQ(page().draft_value, 0x26u);
  EXPECT_EQ(page().status, "Loaded Win32PrioritySeparation 0x02 (2) - Custom or uncommon bit pattern.");
  EXPECT_TRUE(shows("0x02 (2) - Custom or uncommon bit pattern"));
  EXPECT_TRUE(shows("No backup saved yet."));
  EXPECT_TRUE(shows("0x26 (38)"));
  for (const char* label : {"Short", "Variable", "High"}) EXPECT_TRUE(shows(label)) << label;
  EXPECT_TRUE(has_region(kSeparationRestoreId));

  // Each part changes only its own bits of the canonical draft; nothing is written.
  struct Step {
    Part part;
    std::uint32_t value;
    std::uint32_t draft;
  };
  // From 0x26, duration 0x10 replaces 0x20 and gives 0x16, behaviour 0x08 replaces 0x04 and gives
  // 0x1A, and boost 0 gives 0x18. The last two steps name values outside the options and must
  // leave 0x18 alone.
  const std::vector<Step> steps = {{Part::QuantumDuration, 0x10, 0x16},
                                   {Part::QuantumBehaviour, 0x08, 0x1A},
                                   {Part::ForegroundBoost, 0, 0x18},
                                   // 3 is not one of the boost's options.
                                   {Part::ForegroundBoost, 3, 0x18},
                                   {Part::QuantumDuration, 0x30, 0x18}};
  const std::string status = page().status;
  for (const Step& s : steps) {
    set_part(s.part, s.value);
    EXPECT_EQ(draft(), s.draft) << static_cast<int>(s.part) << " " << s.value;
  }
  EXPECT_EQ(page().status, status);
  EXPECT_TRUE(ui.registry.writes.empty());
  EXPECT_TRUE(shows("0x18 (24)"));
  // Not a settings edit: nothing to save.
  EXPECT_EQ(state().settings.draft_edit_count(), 0u);
}

// The draft starts at 0x26 and becomes 0x16 with the long duration. The backup must hold the 2
// found in the registry and not the canonical 0x26.
TEST_F(SeparationPage, TheFirstApplyBacksUpTheValueFoundThenWritesTheNewOne) {
  open(2);
  set_part(Part::QuantumDuration, 0x10);
  send(Message::Apply{});
  EXPECT_EQ(value(), 0x16u);
  EXPECT_EQ(backup(), 2u);
  // The order of the writes matters: the backup comes first, so the old value is already kept if
  // the second write fails.
  EXPECT_EQ(ui.registry.writes,
            (std::vector<std::string>{
                "HKCU\\Software\\Quellmark\\Win32PrioritySeparationBackup",
                "HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl\\Win32PrioritySeparation"}));
  EXPECT_EQ(page().current_value, 0x16u);
  EXPECT_EQ(page().backup_value, 2u);
  EXPECT_EQ(page().status,
            "Saved Win32PrioritySeparation 0x16 (22) - Long quantum, variable quantum, high "
            "foreground boost. Restart may be required for Windows to fully apply it.");
  // A second apply keeps the first backup.
  set_part(Part::ForegroundBoost, 1);
  send(Message::Apply{});
  // Boost 1 in place of 2 turns 0x16 into 0x15. The backup stays at 2 because one exists already,
  // so it keeps pointing at the value from before the first change.
  EXPECT_EQ(value(), 0x15u);
  EXPECT_EQ(backup(), 2u);
  EXPECT_EQ(page().backup_value, 2u);
}

// With nothing to back up, Apply stops before either write. The draft 0x24 is 0x20 and 0x04 with a
// boost of 0.
TEST_F(SeparationPage, WithNoValueAtAllApplyFailsAndWritesNothing) {
  open(std::nullopt);
  EXPECT_FALSE(page().current_value);
  EXPECT_EQ(page().status, "Could not read Win32PrioritySeparation.");
  EXPECT_TRUE(shows("Unavailable"));
  // Before any value was read the drop-downs show the canonical form of 0.
  EXPECT_EQ(draft(), 0x24u);
  send(Message::Apply{});
  EXPECT_EQ(page().status,
            "Could not save Win32PrioritySeparation: Win32 Priority Separation is unavailable.");
  EXPECT_TRUE(ui.registry.writes.empty());
  EXPECT_FALSE(page().backup_value);
}

TEST_F(SeparationPage, ARefusedValueWriteChangesOnlyTheStatusAndRefreshShowsTheBackup) {
  open(2);
  // Only the next write under the machine key is refused, with error 5. The backup lives under the
  // user's key, so it still goes through.
  ui.registry.fail_next("set", kPriorityControlKey, 5);
  set_part(Part::QuantumDuration, 0x10);
  send(Message::Apply{});
  EXPECT_EQ(page().status,
            "Could not save Win32PrioritySeparation: Failed to write Win32 Priority Separation: "
            "Failed to write registry value: Access is denied. (os error 5)");
  EXPECT_EQ(value(), 2u);
  EXPECT_EQ(backup(), 2u) << "the backup written before the refusal";
  // The page keeps what it showed before the action.
  EXPECT_EQ(page().current_value, 2u);
  EXPECT_FALSE(page().backup_value);
  EXPECT_EQ(draft(), 0x16u);
  EXPECT_TRUE(shows("No backup saved yet."));
  const std::string status = page().status;
  ASSERT_TRUE(region_of(ui, kSeparationRestoreId));
  // The page has not yet learnt of the backup that is now in the registry, so the click on Restore
  // must do nothing. An unchanged status is the evidence.
  click(ui, *region_of(ui, kSeparationRestoreId));
  EXPECT_EQ(page().status, status) << "Restore stays disabled without a backup shown";
  // Refresh reads what the registry holds, and Restore has something to restore.
  send(Message::Refresh{});
  EXPECT_EQ(page().backup_value, 2u);
  ui.draw();
  ASSERT_TRUE(region_of(ui, kSeparationRestoreId));
  click(ui, *region_of(ui, kSeparationRestoreId));
  EXPECT_EQ(page().status, "Restored Win32PrioritySeparation backup 0x02 (2) - Custom or uncommon "
                           "bit pattern. Restart may be required for Windows to fully apply it.");
}

// Restore writes the backup bit for bit, including bits outside the three parts, as in 0x126. Only
// the draft is brought to canonical form.
TEST_F(SeparationPage, RestoreWritesTheBackupAsStoredAndEveryPlaceShowsThatValue) {
  struct Case {
    std::uint32_t stored;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {0x126, "0x126 (294) - Custom or uncommon bit pattern"},
      {0xFFFFFFFF, "0xFFFFFFFF (4294967295) - Custom or uncommon bit pattern"},
      {2, "0x02 (2) - Custom or uncommon bit pattern"},
  };
  open(0x26);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // The backup is changed behind the page's back before each restore, which shows that the
    // message reads the registry anew and does not use the backup the page last displayed.
    ui.registry.put_dword(kUser, kQuellmarkUserKey, kPrioritySeparationBackupName, c.stored);
    send(Message::RestoreBackup{});
    EXPECT_EQ(value(), c.stored);
    EXPECT_EQ(backup(), c.stored);
    EXPECT_EQ(page().current_value, c.stored);
    EXPECT_EQ(page().backup_value, c.stored);
    EXPECT_EQ(page().status, std::string("Restored Win32PrioritySeparation backup ") + c.shown +
                                 ". Restart may be required for Windows to fully apply it.");
    EXPECT_EQ(page().draft_value, normalize_priority_separation(c.stored));
    // The Current and the Backup row read the same as the status.
    const std::vector<std::string> drawn = texts();
    // The match is on the whole text, so the longer status line does not count, and two equal
    // texts are left for the two rows.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), std::string(c.shown)), 2);
  }
}

TEST_F(SeparationPage, RestoreOfAVanishedBackupClearsTheRowAndSaveBackupKeepsTheLiveValue) {
  open(0x18, 0x26);
  EXPECT_EQ(page().backup_value, 0x26u);
  // A fresh registry drops the backup while the page still shows 0x26. The machine key and its
  // value are put back so that only the backup is missing.
  ui.registry = FakeRegistry{};
  ui.registry.add_key(kMachine, kPriorityControlKey);
  ui.registry.put_dword(kMachine, kPriorityControlKey, kPrioritySeparationValueName, 0x18);
  send(Message::RestoreBackup{});
  EXPECT_EQ(page().status, "No backup saved yet.");
  EXPECT_FALSE(page().backup_value);
  // Saving takes the live value, 0x18, for the backup. It succeeds here although the user's key
  // was not recreated by the test.
  send(Message::SaveBackup{});
  EXPECT_EQ(backup(), 0x18u);
  EXPECT_EQ(page().backup_value, 0x18u);
  EXPECT_EQ(page().status,
            "Saved Win32PrioritySeparation backup 0x18 (24) - Long quantum, fixed quantum, no "
            "foreground boost.");
}

// The failures have to be armed before the page starts, so this test fills the registry itself.
// One failure is set per key, and the second read must still be tried after the first has failed.
// The value's error comes before the backup's.
TEST_F(SeparationPage, BothFailedReadsAreShownOnTwoLines) {
  ui.registry.add_key(kMachine, kPriorityControlKey);
  ui.registry.fail_next("open", kPriorityControlKey, 5);
  ui.registry.fail_next("open", kQuellmarkUserKey, 5);
  start(Page::Win32PrioritySeparation);
  EXPECT_EQ(page().status,
            "Failed to read Win32 Priority Separation: Failed to open registry key for read: "
            "Access is denied. (os error 5)\nFailed to read the Win32 Priority Separation backup: "
            "Failed to open registry key for read: Access is denied. (os error 5)");
}

}  // namespace
}  // namespace quellmark::testing
