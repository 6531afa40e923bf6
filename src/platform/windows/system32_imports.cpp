// Where quellmark.exe finds its DLLs. An elevated program must never pick up a copy planted
// beside it, so every DLL it loads comes from System32 alone: the loader is asked so in the
// image's load configuration, every later load is held to it from the first constructor on, and
// the delay-loaded imports are bound by a helper of its own (the one mingw-w64 ships searches the
// program's folder first).

#include <windows.h>

#include <delayimp.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

// The image's load configuration: DependentLoadFlags, which mingw-w64's headers still call
// Reserved1, asks the loader to resolve the imports of the program, and of the DLLs they bring,
// from System32 alone. The build points the image's directory at it (cmake/load_config.sh).
namespace {
constexpr IMAGE_LOAD_CONFIG_DIRECTORY64 system32_load_config() {
  IMAGE_LOAD_CONFIG_DIRECTORY64 config{};
  config.Size = sizeof config;
  config.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32;
  return config;
}
}  // namespace
extern "C" __attribute__((used)) constinit const IMAGE_LOAD_CONFIG_DIRECTORY64 _load_config_used =
    system32_load_config();

namespace {

// Before any other constructor can load a DLL, later loads by a bare name search System32 alone.
struct SearchSystem32Only {
  SearchSystem32Only() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }
};
__attribute__((init_priority(101))) const SearchSystem32Only search_system32_only;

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
