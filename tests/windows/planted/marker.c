/* A stand-in system DLL that a test plants, under a system DLL's name, beside a copy of
   quellmark.exe: when anything loads it, it leaves "<its file name>.loaded" beside itself. It
   exports nothing and needs no C runtime, so it loads under any name. */

#include <windows.h>

BOOL WINAPI marker_entry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH + 8];
  const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  lstrcatW(path, L".loaded");
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return TRUE;
}
