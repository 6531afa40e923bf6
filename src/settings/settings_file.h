#pragma once

// "settings.toml" on disk: where it lives, loading it at start-up, saving it atomically, and the
// export and import of a file the user picks. Every failure is one finished text that callers
// pass on unchanged.

#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/os_error.h"
#include "platform/self_process.h"
#include "settings/settings.h"

namespace quellmark {

inline constexpr std::string_view kSettingsFileName = "settings.toml";

// The folder that holds "settings.toml": the executable's folder, else the working directory,
// else ".". Also where the settings and CSV file dialogs open.
std::string settings_directory(const platform::SelfProcess& self);
// The same choice from already gathered facts, so the fallbacks can be exercised.
std::string choose_settings_directory(const Result<std::string>& executable_directory,
                                      const platform::OsResult<std::string>& working_directory);

// `directory` joined with "settings.toml".
std::string settings_file_path(std::string_view directory);

// Validates, renders and atomically writes `settings` to `path`. Nothing is created when the
// configuration is refused.
platform::OsResult<void> write_settings_toml(std::string_view path, const Settings& settings);

// "settings.toml" in `directory`; a missing file gives the defaults.
Result<Settings> load_settings_file(std::string_view directory);
Result<void> save_settings_file(std::string_view directory, const Settings& settings);
// A file the user picked; a missing file is an ordinary read failure here.
Result<Settings> import_settings_file(std::string_view path);
Result<void> export_settings_file(std::string_view path, const Settings& settings);

// The settings store's way to the file.
class SettingsPersistence {
 public:
  virtual ~SettingsPersistence() = default;
  virtual Result<Settings> load_settings_file() = 0;
  virtual Result<void> save_settings_file(const Settings& settings) = 0;
  virtual Result<Settings> import_settings_file(std::string_view path) = 0;
  virtual Result<void> export_settings_file(std::string_view path, const Settings& settings) = 0;
};

// The real backend: "settings.toml" in one fixed folder.
class SettingsFilePersistence final : public SettingsPersistence {
 public:
  explicit SettingsFilePersistence(std::string directory) : directory_(std::move(directory)) {}

  const std::string& directory() const { return directory_; }

  Result<Settings> load_settings_file() override;
  Result<void> save_settings_file(const Settings& settings) override;
  Result<Settings> import_settings_file(std::string_view path) override;
  Result<void> export_settings_file(std::string_view path, const Settings& settings) override;

 private:
  std::string directory_;
};

}  // namespace quellmark
