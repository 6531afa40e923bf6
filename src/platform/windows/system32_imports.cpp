// quellmark.exe's delay-load helper. The DLLs it delay-loads are not KnownDLLs, and an elevated
// program must not pick up a copy planted beside it, so each is loaded from System32 alone. The
// helper that mingw-w64 ships searches the program's folder first.

#include <windows.h>

#include <delayimp.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// The codes the usual helper raises, so a missing DLL or export fails the same way it would at
// load time (the fault hook reports it).
constexpr DWORD kModuleNotFound = 0xC06D007E;
constexpr DWORD kProcedureNotFound = 0xC06D007F;

BYTE* at(DWORD rva) { return reinterpret_cast<BYTE*>(&__ImageBase) + rva; }

}  // namespace

extern "C" FARPROC WINAPI __delayLoadHelper2(PCImgDelayDescr descriptor, FARPROC* slot) {
  auto* module_slot = reinterpret_cast<HMODULE*>(at(descriptor->rvaHmod));
  auto* table = reinterpret_cast<FARPROC*>(at(descriptor->rvaIAT));
  const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(at(descriptor->rvaINT));

  auto module = static_cast<HMODULE>(
      InterlockedCompareExchangePointer(reinterpret_cast<void**>(module_slot), nullptr, nullptr));
  if (module == nullptr) {
    const auto* dll = reinterpret_cast<const char*>(at(descriptor->rvaDLLName));
    module = LoadLibraryExA(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
      RaiseException(kModuleNotFound, 0, 0, nullptr);
      return nullptr;
    }
    // Two threads may race here; the loser gives its reference back.
    void* earlier = InterlockedCompareExchangePointer(reinterpret_cast<void**>(module_slot),
                                                      module, nullptr);
    if (earlier != nullptr) {
      FreeLibrary(module);
      module = static_cast<HMODULE>(earlier);
    }
  }

  const IMAGE_THUNK_DATA& name = names[slot - table];
  const FARPROC function =
      IMAGE_SNAP_BY_ORDINAL(name.u1.Ordinal)
          ? GetProcAddress(module, MAKEINTRESOURCEA(IMAGE_ORDINAL(name.u1.Ordinal)))
          : GetProcAddress(module, reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
                                       at(static_cast<DWORD>(name.u1.AddressOfData)))
                                       ->Name);
  if (function == nullptr) {
    RaiseException(kProcedureNotFound, 0, 0, nullptr);
    return nullptr;
  }
  *slot = function;
  return function;
}
