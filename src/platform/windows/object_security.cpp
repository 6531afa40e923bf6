#include "platform/windows/object_security.h"

#include <aclapi.h>

#include "platform/windows/handle.h"

namespace quellmark::platform::windows {

namespace {

std::vector<BYTE> token_user_sid(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
  UniqueHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  if (!IsValidSid(sid)) return {};
  const auto* first = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(first, first + GetLengthSid(sid));
}

std::vector<BYTE> well_known_sid(WELL_KNOWN_SID_TYPE type) {
  DWORD size = SECURITY_MAX_SID_SIZE;
  std::vector<BYTE> sid(size);
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

}  // namespace

std::vector<BYTE> interactive_user_sid() {
  DWORD shell_process_id = 0;
  if (HWND shell = GetShellWindow(); shell != nullptr)
    GetWindowThreadProcessId(shell, &shell_process_id);
  if (shell_process_id != 0) {
    UniqueHandle shell_process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shell_process_id));
    if (shell_process) {
      std::vector<BYTE> sid = token_user_sid(shell_process.get());
      if (!sid.empty()) return sid;
    }
  }
  return token_user_sid(GetCurrentProcess());
}

bool owned_by_administrators(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  const bool trusted = owner != nullptr && (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                                            IsWellKnownSid(owner, WinLocalSystemSid));
  LocalFree(descriptor);
  return trusted;
}

ObjectSecurity::ObjectSecurity(DWORD user_rights, DWORD full_rights, bool administrators_own) {
  const std::vector<BYTE> system = well_known_sid(WinLocalSystemSid);
  const std::vector<BYTE> administrators = well_known_sid(WinBuiltinAdministratorsSid);
  if (system.empty() || administrators.empty()) return;
  if (user_rights != 0) {
    user_sid_ = interactive_user_sid();
    if (user_sid_.empty()) return;
  }
  const auto ace_size = [](const std::vector<BYTE>& sid) {
    return static_cast<DWORD>(sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sid.size());
  };
  DWORD size = sizeof(ACL) + ace_size(system) + ace_size(administrators);
  if (user_rights != 0) size += ace_size(user_sid_);
  size = (size + sizeof(DWORD) - 1) & ~(sizeof(DWORD) - 1);
  acl_.assign(size, 0);
  auto* acl = reinterpret_cast<ACL*>(acl_.data());
  if (!InitializeAcl(acl, size, ACL_REVISION)) return;
  const auto allow = [acl](DWORD rights, const std::vector<BYTE>& sid) {
    return AddAccessAllowedAce(acl, ACL_REVISION, rights,
                               const_cast<BYTE*>(sid.data())) != FALSE;
  };
  if (!allow(full_rights, system) || !allow(full_rights, administrators)) return;
  if (user_rights != 0 && !allow(user_rights, user_sid_)) return;
  if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION)) return;
  if (!SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE)) return;
  if (administrators_own) {
    owner_sid_ = administrators;
    if (!SetSecurityDescriptorOwner(&descriptor_, owner_sid_.data(), FALSE)) return;
  }
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = &descriptor_;
  attributes_.bInheritHandle = FALSE;
  built_ = true;
}

}  // namespace quellmark::platform::windows
