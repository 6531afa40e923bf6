#pragma once

// Explicit security for the named objects an elevated program creates: without it they carry the
// elevated token's default DACL, which shuts out the same user's unelevated processes.

#include <windows.h>

#include <vector>

namespace quellmark::platform::windows {

// What the session's interactive user may do with the single-instance objects: wait on the mutex,
// set (and wait on) the restore event, and read who owns it before setting it.
inline constexpr DWORD kMutexUserRights = SYNCHRONIZE;
inline constexpr DWORD kEventUserRights = EVENT_MODIFY_STATE | SYNCHRONIZE | READ_CONTROL;

// A descriptor whose DACL gives the system and the administrators `full_rights` and, when
// `user_rights` is not 0, the session's interactive user `user_rights`; nobody else gets anything.
// With `administrators_own` the Administrators group is its owner, which a process that is not
// elevated cannot set.
class ObjectSecurity {
 public:
  ObjectSecurity(DWORD user_rights, DWORD full_rights, bool administrators_own = false);
  ObjectSecurity(const ObjectSecurity&) = delete;
  ObjectSecurity& operator=(const ObjectSecurity&) = delete;

  // Null when the descriptor could not be built; the object then gets the default security.
  SECURITY_ATTRIBUTES* attributes() { return built_ ? &attributes_ : nullptr; }

 private:
  std::vector<BYTE> acl_;
  std::vector<BYTE> user_sid_;
  std::vector<BYTE> owner_sid_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool built_ = false;
};

// The user the session's desktop shell runs as: the interactive user, also when this program was
// elevated with another account. This process's own user when there is no shell. Empty on
// failure.
std::vector<BYTE> interactive_user_sid();

// Whether the object's owner is the Administrators group or the system: what an elevated process
// of this program made. False when the owner cannot be read.
bool owned_by_administrators(HANDLE object);

}  // namespace quellmark::platform::windows
