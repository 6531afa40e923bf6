#include "settings/settings_store.h"

#include <utility>

#include "settings/battery_profile.h"
#include "settings/validation.h"

namespace quellmark {

SettingsStoreError SettingsStoreError::draft_outdated(std::uint64_t draft,
                                                      std::uint64_t persisted) {
  return {SettingsStoreErrorKind::DraftOutdated, draft, persisted, {}};
}

SettingsStoreError SettingsStoreError::patch_outdated(std::uint64_t patch,
                                                      std::uint64_t persisted) {
  return {SettingsStoreErrorKind::PatchOutdated, patch, persisted, {}};
}

SettingsStoreError SettingsStoreError::auto_save_disabled() {
  return {SettingsStoreErrorKind::AutoSaveDisabled, 0, 0, {}};
}

SettingsStoreError SettingsStoreError::save_failed(std::string text) {
  return {SettingsStoreErrorKind::SaveFailed, 0, 0, std::move(text)};
}

SettingsStoreError SettingsStoreError::export_failed(std::string text) {
  return {SettingsStoreErrorKind::ExportFailed, 0, 0, std::move(text)};
}

SettingsStoreError SettingsStoreError::import_failed(std::string text) {
  return {SettingsStoreErrorKind::ImportFailed, 0, 0, std::move(text)};
}

std::string settings_store_error_to_string(const SettingsStoreError& error) {
  switch (error.kind) {
    case SettingsStoreErrorKind::DraftOutdated:
      return "Settings changed after this draft was created (draft revision " +
             std::to_string(error.revision) + ", persisted revision " +
             std::to_string(error.persisted_revision) + ").";
    case SettingsStoreErrorKind::PatchOutdated:
      return "Settings changed before a runtime patch could be applied (patch revision " +
             std::to_string(error.revision) + ", persisted revision " +
             std::to_string(error.persisted_revision) + ").";
    case SettingsStoreErrorKind::AutoSaveDisabled:
      return "Automatic saving is disabled because settings could not be loaded. Repair "
             "settings.toml and restart, or explicitly Save or Import settings to replace it.";
    case SettingsStoreErrorKind::SaveFailed:
    case SettingsStoreErrorKind::ExportFailed:
    case SettingsStoreErrorKind::ImportFailed:
      return error.text;
  }
  return error.text;
}

SettingsStore::SettingsStore(Settings persisted, std::optional<std::string> load_error,
                             std::unique_ptr<SettingsPersistence> persistence,
                             std::unique_ptr<StartupRegistration> startup_registration,
                             ReportedExecutableMerge merge)
    : persisted_(std::move(persisted)),
      load_error_(std::move(load_error)),
      persistence_(std::move(persistence)),
      draft_(clone_settings(persisted_)),
      startup_registration_(std::move(startup_registration)),
      merge_(std::move(merge)) {
  published_snapshot_ =
      std::make_shared<const Settings>(compose_runtime_settings(draft_, persisted_));
}

void SettingsStore::edit_draft(const std::function<void(Settings&)>& edit) {
  edit(draft_);
  sync_battery_profile_shared_sections(draft_);
  ++draft_edit_count_;
}

void SettingsStore::edit_profile(const std::function<void(Settings&)>& edit) {
  if (edited_profile_ == PowerProfile::PluggedIn) return edit_draft(edit);
  edit_draft([&](Settings& draft) {
    // The shared sections are one set: the edit starts from the main profile's and what it
    // changes there is carried back before edit_draft syncs again.
    sync_battery_profile_shared_sections(draft);
    edit(ensure_battery_profile(draft));
    adopt_battery_profile_shared_sections(draft);
  });
}

PublishedSettings SettingsStore::publish_settings_snapshot() {
  if (draft_edit_count_ != published_draft_edit_count_ ||
      persisted_revision_ != published_persisted_revision_) {
    Settings composed = compose_runtime_settings(draft_, persisted_);
    // Holders of the old snapshot keep it; a new generation only for new content.
    if (!settings_eq(composed, *published_snapshot_)) {
      ++snapshot_generation_;
      published_snapshot_ = std::make_shared<const Settings>(std::move(composed));
    }
    published_draft_edit_count_ = draft_edit_count_;
  }
  published_persisted_revision_ = persisted_revision_;
  return {published_snapshot_, snapshot_generation_, persisted_revision_};
}

SettingsStoreResult<void> SettingsStore::check_draft_revision() const {
  if (draft_base_revision_ != persisted_revision_) {
    return err(SettingsStoreError::draft_outdated(draft_base_revision_, persisted_revision_));
  }
  return {};
}

SettingsStoreResult<void> SettingsStore::check_patch_revision(std::uint64_t revision) const {
  if (revision != persisted_revision_) {
    return err(SettingsStoreError::patch_outdated(revision, persisted_revision_));
  }
  if (draft_base_revision_ != revision) {
    return err(SettingsStoreError::draft_outdated(draft_base_revision_, persisted_revision_));
  }
  return {};
}

SettingsStoreResult<bool> SettingsStore::save_immediately(const Change& change) {
  Settings persisted = clone_settings(persisted_);
  Settings draft = clone_settings(draft_);
  const bool persisted_changed = change(persisted);
  const bool draft_changed = change(draft);
  if (!persisted_changed && !draft_changed) return false;
  if (load_error_) return err(SettingsStoreError::auto_save_disabled());
  if (persisted_changed) {
    if (Result<void> saved = persistence_->save_settings_file(persisted); !saved) {
      return err(SettingsStoreError::save_failed(saved.error().message));
    }
    persisted_ = std::move(persisted);
    ++persisted_revision_;
  }
  // An unchanged draft copy is dropped, with any battery profile made on it.
  if (draft_changed) draft_ = std::move(draft);
  ++draft_edit_count_;
  draft_base_revision_ = persisted_revision_;
  republish();
  return true;
}

SettingsStoreResult<bool> SettingsStore::set_master_switch(bool value) {
  if (auto checked = check_draft_revision(); !checked) return err(std::move(checked).error());
  return save_immediately([value](Settings& settings) {
    bool changed = settings.general.enabled != value;
    settings.general.enabled = value;
    if (settings.on_battery) {
      changed |= settings.on_battery->general.enabled != value;
      settings.on_battery->general.enabled = value;
    }
    return changed;
  });
}

SettingsStoreResult<bool> SettingsStore::set_feature_enabled(bool battery,
                                                             FeatureEnabledAccessor flag,
                                                             bool value) {
  if (auto checked = check_draft_revision(); !checked) return err(std::move(checked).error());
  if (flag == nullptr) return false;
  return save_immediately([battery, flag, value](Settings& settings) {
    // The profile is created whichever one the switch addresses; if the flag is unchanged the
    // copy holding the new profile is dropped.
    const bool created = !settings.on_battery;
    Settings& profile = ensure_battery_profile(settings);
    bool& target = flag(battery ? profile : settings);
    if (target == value) return false;
    target = value;
    // A profile made just now is a copy of the old state: the other profile takes the value too,
    // or a feature switched off would come back with the next change of power source.
    if (created) flag(battery ? settings : profile) = value;
    return true;
  });
}

SettingsStoreResult<bool> SettingsStore::apply_suppressed_executables_patch(
    const SuppressedExecutablesPatch& patch) {
  if (auto checked = check_patch_revision(patch.revision); !checked) {
    return err(std::move(checked).error());
  }
  return save_immediately([&](Settings& settings) {
    bool changed = merge_reported_executables(settings, patch.executables, merge_);
    if (settings.on_battery) {
      changed |= merge_reported_executables(*settings.on_battery, patch.executables, merge_);
    }
    return changed;
  });
}

SettingsStoreResult<bool> SettingsStore::set_navigation_collapsed(std::uint64_t revision,
                                                                  bool value) {
  if (auto checked = check_patch_revision(revision); !checked) {
    return err(std::move(checked).error());
  }
  return save_immediately([value](Settings& settings) {
    if (settings.general.navigation_collapsed == value) return false;
    settings.general.navigation_collapsed = value;
    return true;
  });
}

SettingsStoreResult<StartupRegistrationResult> SettingsStore::save_settings_draft() {
  if (auto checked = check_draft_revision(); !checked) return err(std::move(checked).error());
  Settings copy = clone_settings(draft_);
  if (Result<void> valid = validate_dynamic_resource_zones_in_settings(copy); !valid) {
    return err(SettingsStoreError::save_failed(valid.error().message));
  }
  sync_battery_profile_shared_sections(copy);
  if (Result<void> saved = persistence_->save_settings_file(copy); !saved) {
    return err(SettingsStoreError::save_failed(saved.error().message));
  }
  load_error_.reset();
  persisted_ = std::move(copy);
  ++persisted_revision_;
  draft_ = clone_settings(persisted_);
  draft_base_revision_ = persisted_revision_;
  republish();
  return StartupRegistrationResult(
      startup_registration_->sync_run_at_login(persisted_.general.startup_with_windows));
}

SettingsStoreResult<StartupRegistrationResult> SettingsStore::import_settings(
    std::string_view path) {
  Result<Settings> imported = persistence_->import_settings_file(path);
  if (!imported) return err(SettingsStoreError::import_failed(imported.error().message));
  sync_battery_profile_shared_sections(*imported);
  if (Result<void> saved = persistence_->save_settings_file(*imported); !saved) {
    return err(SettingsStoreError::save_failed(saved.error().message));
  }
  load_error_.reset();
  persisted_ = clone_settings(*imported);
  ++persisted_revision_;
  draft_base_revision_ = persisted_revision_;
  draft_ = std::move(imported).value();
  ++draft_edit_count_;
  republish();
  return StartupRegistrationResult(
      startup_registration_->sync_run_at_login(persisted_.general.startup_with_windows));
}

void SettingsStore::discard_settings_draft() {
  draft_base_revision_ = persisted_revision_;
  draft_ = clone_settings(persisted_);
  ++draft_edit_count_;
  republish();
}

SettingsStore open_settings_store(std::unique_ptr<SettingsPersistence> persistence,
                                  std::unique_ptr<StartupRegistration> startup_registration,
                                  ReportedExecutableMerge merge) {
  Result<Settings> loaded = persistence->load_settings_file();
  Settings persisted = loaded ? std::move(loaded).value() : default_settings();
  std::optional<std::string> load_error;
  if (!loaded) load_error = loaded.error().message;
  return SettingsStore(std::move(persisted), std::move(load_error), std::move(persistence),
                       std::move(startup_registration), std::move(merge));
}

}  // namespace quellmark
