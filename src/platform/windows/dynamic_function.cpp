/*
 * Looks up a system export by name; a module loaded here is never freed, so its addresses stay
 * valid.
 */
#include "platform/windows/dynamic_function.h"

namespace quellmark::platform::windows {

FARPROC resolve_system_function(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  if (!handle) handle = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  FARPROC address = handle ? GetProcAddress(handle, name) : nullptr;
  // Overwrites the system's own error code, whichever step failed.
  if (!address) SetLastError(kMissingFunctionError);
  return address;
}

}  // namespace quellmark::platform::windows
