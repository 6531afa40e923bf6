#pragma once

// The machine-wide priority separation value and the program's backup of it in the prefix's
// registry, read and written directly, and a guard that leaves both as a test expects them.

#include <windows.h>

#include <optional>

namespace quellmark::testing {

inline constexpr const wchar_t* kPriorityControlKey =
    L"SYSTEM\\CurrentControlSet\\Control\\PriorityControl";
inline constexpr const wchar_t* kSeparationValue = L"Win32PrioritySeparation";
inline constexpr const wchar_t* kProgramUserKey = L"Software\\Quellmark";
inline constexpr const wchar_t* kSeparationBackupValue = L"Win32PrioritySeparationBackup";

inline std::optional<DWORD> read_registry_dword(HKEY root, const wchar_t* subkey,
                                                const wchar_t* name) {
  DWORD value = 0, size = sizeof value, type = 0;
  if (RegGetValueW(root, subkey, name, RRF_RT_ANY, &type, &value, &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return std::nullopt;
  return value;
}

inline bool write_registry_dword(HKEY root, const wchar_t* subkey, const wchar_t* name,
                                 DWORD value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, subkey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const bool set = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                  sizeof value) == ERROR_SUCCESS;
  RegCloseKey(key);
  return set;
}

inline std::optional<DWORD> separation_value() {
  return read_registry_dword(HKEY_LOCAL_MACHINE, kPriorityControlKey, kSeparationValue);
}
inline std::optional<DWORD> separation_backup() {
  return read_registry_dword(HKEY_CURRENT_USER, kProgramUserKey, kSeparationBackupValue);
}

inline void delete_separation_backup() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kProgramUserKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueW(key, kSeparationBackupValue);
  RegCloseKey(key);
}

// The value at 2 and no backup, before the test and after it whatever happened.
struct SeparationAtTwo {
  SeparationAtTwo() {
    delete_separation_backup();
    set = write_registry_dword(HKEY_LOCAL_MACHINE, kPriorityControlKey, kSeparationValue, 2);
  }
  ~SeparationAtTwo() {
    write_registry_dword(HKEY_LOCAL_MACHINE, kPriorityControlKey, kSeparationValue, 2);
    delete_separation_backup();
  }
  SeparationAtTwo(const SeparationAtTwo&) = delete;
  SeparationAtTwo& operator=(const SeparationAtTwo&) = delete;
  bool set = false;
};

}  // namespace quellmark::testing
