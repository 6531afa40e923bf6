#pragma once

// Start with Windows: one REG_SZ value in the current user's Run key holding the executable's
// canonical path between double quotes. Every call writes or deletes; nothing is read first.

#include <optional>
#include <string>
#include <string_view>

#include "platform/path_resolver.h"
#include "platform/registry.h"
#include "platform/self_process.h"
#include "settings/settings_store.h"

namespace quellmark {

inline constexpr std::string_view kRunKeyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kRunValueName = "Quellmark";

enum class RunExtensionCheck : std::uint8_t { Accepted, NoExtension, Unexpected };

struct RunExtensionVerdict {
  RunExtensionCheck check = RunExtensionCheck::Accepted;
  std::string extension;  // Unexpected: the extension as found
};

// Judges the file name of the executable: "exe" or "com" in any ASCII case passes.
RunExtensionVerdict check_run_extension(std::string_view file_name);

class RunAtLogin final : public StartupRegistration {
 public:
  RunAtLogin(platform::SelfProcess& self, platform::PathResolver& paths,
             platform::Registry& registry)
      : self_(self), paths_(paths), registry_(registry) {}

  StartupRegistrationResult sync_run_at_login(bool enabled) override;

 private:
  StartupRegistrationResult register_executable();
  StartupRegistrationResult unregister();

  platform::SelfProcess& self_;
  platform::PathResolver& paths_;
  platform::Registry& registry_;
};

}  // namespace quellmark
