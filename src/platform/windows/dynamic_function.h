#pragma once

// Functions that Wine 8 or an older Windows may not export are resolved at run time: a static
// import of a missing export stops the executable from loading at all. A missing function
// behaves as a failed call with ERROR_PROC_NOT_FOUND (127).

#include <windows.h>

namespace quellmark::platform::windows {

inline constexpr DWORD kMissingFunctionError = ERROR_PROC_NOT_FOUND;

// The address of `name` in `module` (loaded from the system folder when not yet loaded), or null
// with the last error set to kMissingFunctionError.
FARPROC resolve_system_function(const wchar_t* module, const char* name);

template <class Fn>
Fn* resolve_function(const wchar_t* module, const char* name) {
  return reinterpret_cast<Fn*>(reinterpret_cast<void*>(resolve_system_function(module, name)));
}

}  // namespace quellmark::platform::windows
