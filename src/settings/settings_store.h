#pragma once

// The interface's owner of the configuration: the persisted copy (what "settings.toml" holds),
// the draft the pages edit, and the immutable snapshot the runtime works from. Used only on the
// interface thread; only the published snapshot is shared with other threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "settings/runtime_settings.h"
#include "settings/settings.h"
#include "settings/settings_compare.h"
#include "settings/settings_file.h"

namespace quellmark {

// Why the run-at-login registry value could not be brought in line; the text is finished.
struct StartupRegistrationError {
  std::string message;

  friend bool operator==(const StartupRegistrationError&,
                         const StartupRegistrationError&) = default;
};

using StartupRegistrationResult = Result<void, StartupRegistrationError>;

// Keeps the start-with-Windows registration in line with the settings.
class StartupRegistration {
 public:
  virtual ~StartupRegistration() = default;
  virtual StartupRegistrationResult sync_run_at_login(bool enabled) = 0;
};

enum class SettingsStoreErrorKind : std::uint8_t {
  DraftOutdated = 0,
  PatchOutdated = 1,
  AutoSaveDisabled = 2,
  SaveFailed = 3,
  ExportFailed = 4,
  ImportFailed = 5,
};

// A refused store operation. The revisions are used by the two outdated kinds, the text by the
// three failure kinds.
struct SettingsStoreError {
  SettingsStoreErrorKind kind = SettingsStoreErrorKind::SaveFailed;
  std::uint64_t revision = 0;  // of the draft or the patch
  std::uint64_t persisted_revision = 0;
  std::string text;

  static SettingsStoreError draft_outdated(std::uint64_t draft, std::uint64_t persisted);
  static SettingsStoreError patch_outdated(std::uint64_t patch, std::uint64_t persisted);
  static SettingsStoreError auto_save_disabled();
  static SettingsStoreError save_failed(std::string text);
  static SettingsStoreError export_failed(std::string text);
  static SettingsStoreError import_failed(std::string text);

  friend bool operator==(const SettingsStoreError&, const SettingsStoreError&) = default;
};

std::string settings_store_error_to_string(const SettingsStoreError& error);

template <class T>
using SettingsStoreResult = Result<T, SettingsStoreError>;

// The profile the feature pages edit.
enum class PowerProfile : std::uint8_t { PluggedIn, OnBattery };

// Executables the runtime gave up on, and the persisted revision it was working from.
struct SuppressedExecutablesPatch {
  ReportedExecutables executables;
  std::uint64_t revision = 0;
};

struct PublishedSettings {
  std::shared_ptr<const Settings> snapshot;
  std::uint64_t generation = 0;
  std::uint64_t persisted_revision = 0;
};

class SettingsStore {
 public:
  // `load_error` present means `persisted` are the defaults and automatic saving is off.
  // `merge` serves apply_suppressed_executables_patch.
  SettingsStore(Settings persisted, std::optional<std::string> load_error,
                std::unique_ptr<SettingsPersistence> persistence,
                std::unique_ptr<StartupRegistration> startup_registration,
                ReportedExecutableMerge merge);

  SettingsStore(SettingsStore&&) = default;
  SettingsStore& operator=(SettingsStore&&) = default;

  const Settings& persisted() const { return persisted_; }
  const Settings& draft() const { return draft_; }
  const std::optional<std::string>& load_error() const { return load_error_; }
  std::uint64_t persisted_revision() const { return persisted_revision_; }
  std::uint64_t draft_base_revision() const { return draft_base_revision_; }
  std::uint64_t draft_edit_count() const { return draft_edit_count_; }
  std::uint64_t snapshot_generation() const { return snapshot_generation_; }
  bool has_unsaved_changes() const { return !settings_eq(draft_, persisted_); }
  SettingsPersistence& persistence() { return *persistence_; }

  PowerProfile edited_profile() const { return edited_profile_; }
  // What the feature pages show: the battery profile while it is edited and exists, else the
  // main draft.
  const Settings& edited_settings() const {
    if (edited_profile_ == PowerProfile::OnBattery && draft_.on_battery) return *draft_.on_battery;
    return draft_;
  }
  void set_edited_profile(PowerProfile profile) { edited_profile_ = profile; }

  // Changes the whole draft. Counts as one edit and brings the battery profile's shared sections
  // back in line.
  void edit_draft(const std::function<void(Settings&)>& edit);
  // Changes the profile the feature pages edit (the battery profile is created on first use).
  // Edits of the shared sections hold for both profiles, whichever one is edited.
  void edit_profile(const std::function<void(Settings&)>& edit);

  PublishedSettings publish_settings_snapshot();

  // Changed both copies at once and saved them; false when nothing differed.
  SettingsStoreResult<bool> set_master_switch(bool value);
  SettingsStoreResult<bool> set_feature_enabled(bool battery, FeatureEnabledAccessor flag,
                                                bool value);
  SettingsStoreResult<bool> apply_suppressed_executables_patch(
      const SuppressedExecutablesPatch& patch);
  SettingsStoreResult<bool> set_navigation_collapsed(std::uint64_t revision, bool value);

  // On success the value is what the run-at-login registration reported; it never undoes the
  // save.
  SettingsStoreResult<StartupRegistrationResult> save_settings_draft();
  SettingsStoreResult<StartupRegistrationResult> import_settings(std::string_view path);
  void discard_settings_draft();

 private:
  // The change reports whether it altered the copy it was given.
  using Change = std::function<bool(Settings&)>;
  SettingsStoreResult<bool> save_immediately(const Change& change);
  SettingsStoreResult<void> check_draft_revision() const;
  SettingsStoreResult<void> check_patch_revision(std::uint64_t revision) const;
  void republish() { (void)publish_settings_snapshot(); }

  Settings persisted_;
  std::optional<std::string> load_error_;
  std::shared_ptr<const Settings> published_snapshot_;
  std::uint64_t snapshot_generation_ = 0;
  std::uint64_t published_persisted_revision_ = 1;
  std::unique_ptr<SettingsPersistence> persistence_;
  std::uint64_t persisted_revision_ = 1;
  std::uint64_t published_draft_edit_count_ = 0;
  Settings draft_;
  std::uint64_t draft_base_revision_ = 1;
  std::uint64_t draft_edit_count_ = 0;
  std::unique_ptr<StartupRegistration> startup_registration_;
  PowerProfile edited_profile_ = PowerProfile::PluggedIn;
  ReportedExecutableMerge merge_;
};

// Start-up: loads "settings.toml" through `persistence` and builds the store; a failed load
// leaves the defaults in use and the failure text as the store's load error.
SettingsStore open_settings_store(std::unique_ptr<SettingsPersistence> persistence,
                                  std::unique_ptr<StartupRegistration> startup_registration,
                                  ReportedExecutableMerge merge);

}  // namespace quellmark
