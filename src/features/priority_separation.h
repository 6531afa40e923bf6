#pragma once

// The scheduler's foreground/background policy, the machine-wide DWORD "Win32PrioritySeparation",
// as the settings page reads, backs up, changes and restores it; and the names of its parts and
// values in the user's language. The backup lives under the current user and holds the value in
// force before the program's first change; nothing here ever deletes it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/registry.h"

namespace quellmark {

inline constexpr std::string_view kPriorityControlKey =
    "SYSTEM\\CurrentControlSet\\Control\\PriorityControl";
inline constexpr std::string_view kPrioritySeparationValueName = "Win32PrioritySeparation";
inline constexpr std::string_view kQuellmarkUserKey = "Software\\Quellmark";
inline constexpr std::string_view kPrioritySeparationBackupName = "Win32PrioritySeparationBackup";

// One failed registry step, with the system's message for its code.
struct RegistryError {
  enum class Kind : std::uint8_t {
    OpenForRead = 0,
    ReadValue = 1,
    OpenForWrite = 2,
    CreateKey = 3,
    WriteValue = 4,
  };

  Kind kind = Kind::ReadValue;
  std::uint32_t code = 0;
  std::string system_message;

  friend bool operator==(const RegistryError&, const RegistryError&) = default;
};

// "{message} (os error {code})".
std::string registry_system_error_text(const RegistryError& error);
// "Failed to open registry key for read: Access is denied. (os error 5)".
std::string registry_error_text(const RegistryError& error);

struct PrioritySeparationError {
  enum class Kind : std::uint8_t {
    ReadFailed = 0,
    BackupReadFailed = 1,
    Unavailable = 2,
    NoBackup = 3,
    BackupWriteFailed = 4,
    WriteFailed = 5,
  };

  Kind kind = Kind::Unavailable;
  std::optional<RegistryError> registry;  // for the four failed steps

  friend bool operator==(const PrioritySeparationError&, const PrioritySeparationError&) = default;
};

std::string fmt_priority_separation_error(const PrioritySeparationError& error);

// None when the key or the value is missing.
using RegistryDwordRead = Result<std::optional<std::uint32_t>, RegistryError>;
using RegistryWrite = Result<void, RegistryError>;

// A DWORD value: REG_DWORD little-endian or REG_DWORD_BIG_ENDIAN, exactly four bytes.
RegistryDwordRead read_registry_dword(platform::Registry& registry, platform::RegistryRoot root,
                                      std::string_view subkey, std::string_view name);

// The page's access to the value and its backup, so another implementation can drive the page.
class PrioritySeparationRegistry {
 public:
  virtual ~PrioritySeparationRegistry() = default;
  virtual RegistryDwordRead read_priority_separation() = 0;
  virtual RegistryDwordRead read_priority_separation_backup() = 0;
  virtual RegistryWrite write_priority_separation(std::uint32_t value) = 0;
  virtual RegistryWrite write_priority_separation_backup(std::uint32_t value) = 0;
};

// Over the system registry: the value of the local machine, the backup of the current user.
class SystemPrioritySeparationRegistry final : public PrioritySeparationRegistry {
 public:
  explicit SystemPrioritySeparationRegistry(platform::Registry& registry) : registry_(registry) {}

  RegistryDwordRead read_priority_separation() override;
  RegistryDwordRead read_priority_separation_backup() override;
  // The key must exist already: it is opened, never created.
  RegistryWrite write_priority_separation(std::uint32_t value) override;
  RegistryWrite write_priority_separation_backup(std::uint32_t value) override;

 private:
  platform::Registry& registry_;
};

template <class T>
using PrioritySeparationResult = Result<T, PrioritySeparationError>;

struct PrioritySeparationValues {
  std::optional<std::uint32_t> value;
  std::optional<std::uint32_t> backup;

  friend bool operator==(const PrioritySeparationValues&,
                         const PrioritySeparationValues&) = default;
};

// The value, then the backup.
PrioritySeparationResult<PrioritySeparationValues> load_priority_separation(
    PrioritySeparationRegistry& registry);
// The value in force becomes the backup; returns it.
PrioritySeparationResult<std::uint32_t> save_priority_separation_backup(
    PrioritySeparationRegistry& registry);
// The backup goes back into the value exactly as stored, bits above the three parts included:
// it is the value that was in force before, and only all of it restores that. Returns the value
// written and the backup, which are the same; the backup stays.
PrioritySeparationResult<PrioritySeparationValues> restore_priority_separation_backup(
    PrioritySeparationRegistry& registry);

// What an apply came to: the value written or the step that failed, and the backup in force
// afterwards. A backup written before a failed value write is still there, and says so.
struct PrioritySeparationApplied {
  PrioritySeparationResult<std::uint32_t> written;
  // The backup found, or the one this call wrote; none when neither happened.
  std::optional<std::uint32_t> backup;
  bool backup_written = false;
};

// Writes `value`, first saving the value in force as the backup when there is none, so the
// backup always holds what was there before the program's first change.
PrioritySeparationApplied apply_priority_separation(PrioritySeparationRegistry& registry,
                                                    std::uint32_t value);

// The three parts of the value, by their masked fields.
enum class PrioritySeparationPart : std::uint8_t {
  QuantumDuration = 0,   // bits 4-5: 0x10 long, anything else short
  QuantumBehaviour = 1,  // bits 2-3: 0x08 fixed, anything else variable
  ForegroundBoost = 2,   // bits 0-1: 0 none, 1 medium, 2 or 3 high
};

std::uint32_t priority_separation_field(PrioritySeparationPart part, std::uint32_t value);

// The interface's lookup of a text by key (the key itself when no table holds it).
using TextLookup = std::function<std::string(std::string_view key)>;

std::string priority_separation_part_label(PrioritySeparationPart part, std::uint32_t field,
                                           const TextLookup& translate);
// "0x26 (38) - " and the value's translated description.
std::string priority_separation_value_description(std::uint32_t value, const TextLookup& translate);

// The value the page writes for the chosen fields: always one of the twelve named values.
std::uint32_t compose_priority_separation(std::uint32_t duration_field,
                                          std::uint32_t behaviour_field, std::uint32_t boost);
// Any value as the named value its three parts read as; the bits above them are dropped.
std::uint32_t normalize_priority_separation(std::uint32_t value);

}  // namespace quellmark
