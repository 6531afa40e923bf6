/* A stand-in DWrite.dll that a test plants beside a copy of quellmark.exe: when anything loads
   it, it leaves "loaded-planted-dll.txt" beside itself. Its one export answers like a failing
   DWriteCreateFactory, so a program that did load it still starts. */

#include <windows.h>

__declspec(dllexport) HRESULT WINAPI DWriteCreateFactory(int type, const void* iid, void** factory) {
  (void)type;
  (void)iid;
  if (factory != NULL) *factory = NULL;
  return E_FAIL;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
  while (length > 0 && path[length - 1] != L'\\') --length;
  const wchar_t marker[] = L"loaded-planted-dll.txt";
  if (length + sizeof marker / sizeof marker[0] > MAX_PATH) return TRUE;
  for (DWORD i = 0; i < sizeof marker / sizeof marker[0]; ++i) path[length + i] = marker[i];
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return TRUE;
}
