#include "platform/windows/ui_services.h"

#include <windows.h>

#include <commdlg.h>
#include <exdisp.h>
#include <objbase.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <vector>

#include "platform/windows/dynamic_function.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

// Enough for the longest path Windows hands a dialog.
constexpr DWORD kPathBufferUnits = 32768;

}  // namespace

std::optional<std::string> WindowsShellServices::show_file_dialog(
    const FileDialogRequest& request) {
  // The filter is "name\0*.a;*.b\0\0".
  std::wstring filter = to_wide(request.filter_name);
  filter.push_back(L'\0');
  for (std::size_t i = 0; i < request.extensions.size(); ++i) {
    if (i > 0) filter.push_back(L';');
    filter += L"*." + to_wide(request.extensions[i]);
  }
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  const std::wstring title = to_wide(request.title);
  const std::wstring directory = request.directory ? to_wide(*request.directory) : std::wstring();
  const std::wstring extension =
      request.extensions.empty() ? std::wstring() : to_wide(request.extensions.front());
  std::vector<wchar_t> file(kPathBufferUnits, L'\0');
  if (request.file_name) {
    const std::wstring proposed = to_wide(*request.file_name);
    if (proposed.size() < file.size()) std::copy(proposed.begin(), proposed.end(), file.begin());
  }

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = static_cast<HWND>(request.parent);
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = kPathBufferUnits;
  dialog.lpstrInitialDir = request.directory ? directory.c_str() : nullptr;
  dialog.lpstrTitle = title.c_str();
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
  BOOL chosen;
  if (request.kind == FileDialogRequest::Kind::Save) {
    dialog.Flags |= OFN_OVERWRITEPROMPT;
    chosen = GetSaveFileNameW(&dialog);
  } else {
    dialog.Flags |= OFN_FILEMUSTEXIST;
    chosen = GetOpenFileNameW(&dialog);
  }
  if (!chosen) return std::nullopt;
  return to_utf8(file.data());
}

Result<std::optional<std::uint32_t>, std::uint32_t> WindowsShellServices::choose_color(
    void* owner, std::uint32_t initial, CustomColorSlots& slots) {
  static_assert(sizeof(COLORREF) == sizeof(std::uint32_t));
  CHOOSECOLORW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = static_cast<HWND>(owner);
  dialog.rgbResult = initial;
  dialog.lpCustColors = reinterpret_cast<COLORREF*>(slots.data());
  dialog.Flags = CC_FULLOPEN | CC_RGBINIT;
  if (ChooseColorW(&dialog)) return std::optional<std::uint32_t>(dialog.rgbResult);
  const DWORD code = CommDlgExtendedError();
  if (code == 0) return std::optional<std::uint32_t>();
  return Err<std::uint32_t>{code};
}

bool WindowsShellServices::is_file(std::string_view path) {
  // Opened without access rights, so a link resolves to what it points at.
  UniqueHandle file(CreateFileW(to_wide(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file.get(), &information)) return false;
  return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

PropertiesResult WindowsShellServices::show_file_properties(std::string_view path) {
  using ObjectPropertiesFn = BOOL WINAPI(HWND, DWORD, PCWSTR, PCWSTR);
  constexpr DWORD kFilePath = 0x00000002;  // SHOP_FILEPATH
  const std::wstring wide = to_wide(path);
  const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(initialized)) {
    return PropertiesResult{PropertiesOutcome::ComFailed, static_cast<std::uint32_t>(initialized)};
  }
  auto* properties = resolve_function<ObjectPropertiesFn>(L"shell32.dll", "SHObjectProperties");
  const BOOL shown = properties != nullptr && properties(nullptr, kFilePath, wide.c_str(), nullptr);
  CoUninitialize();
  return PropertiesResult{shown ? PropertiesOutcome::Shown : PropertiesOutcome::Refused, 0};
}

Result<void, ExplorerFailure> WindowsShellServices::start_explorer(std::string_view argument) {
  std::vector<wchar_t> directory(MAX_PATH);
  for (;;) {
    const UINT length =
        GetSystemWindowsDirectoryW(directory.data(), static_cast<UINT>(directory.size()));
    if (length == 0) {
      return Err<ExplorerFailure>{ExplorerFailure{true, GetLastError(), {}}};
    }
    if (length < directory.size()) {
      directory.resize(length);
      break;
    }
    directory.assign(length, L'\0');
  }
  std::wstring program(directory.begin(), directory.end());
  if (!program.empty() && program.back() != L'\\') program.push_back(L'\\');
  program += L"explorer.exe";
  // The argument is already quoted for Explorer's own parser; it goes on the line unchanged.
  std::wstring line = L"\"" + program + L"\" " + to_wide(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started)) {
    const DWORD code = GetLastError();
    return Err<ExplorerFailure>{ExplorerFailure{false, code, windows_error_text(code)}};
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return {};
}

namespace {

using Microsoft::WRL::ComPtr;

// A BSTR with one owner.
class OwnedBstr {
 public:
  explicit OwnedBstr(const std::wstring& text) : text_(SysAllocString(text.c_str())) {}
  ~OwnedBstr() { SysFreeString(text_); }
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;
  BSTR get() const { return text_; }

 private:
  BSTR text_;
};

// The desktop shell's own Shell.Application object, reached through the desktop window's view:
// what it starts runs as the signed-in user, not elevated like this program.
HRESULT desktop_shell_dispatch(ComPtr<IShellDispatch2>& shell) {
  ComPtr<IShellWindows> windows;
  HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_PPV_ARGS(&windows));
  if (FAILED(hr)) return hr;
  VARIANT location{};
  location.vt = VT_I4;
  location.lVal = CSIDL_DESKTOP;
  VARIANT empty{};
  long desktop_window = 0;
  ComPtr<IDispatch> found;
  hr = windows->FindWindowSW(&location, &empty, SWC_DESKTOP, &desktop_window, SWFO_NEEDDISPATCH,
                             &found);
  if (hr == S_FALSE || !found) return E_NOINTERFACE;  // no desktop shell in this session
  if (FAILED(hr)) return hr;
  ComPtr<IServiceProvider> services;
  if (hr = found.As(&services); FAILED(hr)) return hr;
  ComPtr<IShellBrowser> browser;
  if (hr = services->QueryService(SID_STopLevelBrowser, IID_PPV_ARGS(&browser)); FAILED(hr))
    return hr;
  ComPtr<IShellView> view;
  if (hr = browser->QueryActiveShellView(&view); FAILED(hr)) return hr;
  ComPtr<IDispatch> background;
  if (hr = view->GetItemObject(SVGIO_BACKGROUND, IID_PPV_ARGS(&background)); FAILED(hr)) return hr;
  ComPtr<IShellFolderViewDual> folder_view;
  if (hr = background.As(&folder_view); FAILED(hr)) return hr;
  ComPtr<IDispatch> application;
  if (hr = folder_view->get_Application(&application); FAILED(hr)) return hr;
  return application.As(&shell);
}

}  // namespace

// Never ShellExecute from here: the browser would start elevated. Without the desktop shell the
// link is not opened, and the HRESULT says why.
Result<void, std::int64_t> WindowsShellServices::open_url(std::string_view url) {
  const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(initialized)) return Err<std::int64_t>{static_cast<std::int64_t>(initialized)};
  HRESULT hr = S_OK;
  {
    ComPtr<IShellDispatch2> shell;
    hr = desktop_shell_dispatch(shell);
    if (SUCCEEDED(hr)) {
      const OwnedBstr file(to_wide(url));
      const OwnedBstr operation(L"open");
      VARIANT arguments{}, directory{}, verb{}, show{};
      verb.vt = VT_BSTR;
      verb.bstrVal = operation.get();
      show.vt = VT_I4;
      show.lVal = SW_SHOWNORMAL;
      hr = shell->ShellExecute(file.get(), arguments, directory, verb, show);
    }
  }
  CoUninitialize();
  if (FAILED(hr)) return Err<std::int64_t>{static_cast<std::int64_t>(hr)};
  return {};
}

bool WindowsWindowControl::is_minimized(void* window) {
  return IsIconic(static_cast<HWND>(window)) != FALSE;
}

void WindowsWindowControl::show(void* window, ShowCommand command) {
  int show = SW_SHOW;
  if (command == ShowCommand::Hide) show = SW_HIDE;
  if (command == ShowCommand::Restore) show = SW_RESTORE;
  ShowWindow(static_cast<HWND>(window), show);
}

void WindowsWindowControl::bring_to_foreground(void* window) {
  const auto hwnd = static_cast<HWND>(window);
  // Activation alone may leave the window below others; raise it too.
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SetForegroundWindow(hwnd);
  BringWindowToTop(hwnd);
}

namespace {

using PowerModeCallback = void WINAPI(int mode, void* context);
using RegisterPowerModeFn = HRESULT WINAPI(ULONG version, PowerModeCallback* callback,
                                           void* context, void** registration);
using UnregisterPowerModeFn = HRESULT WINAPI(void* registration);
constexpr ULONG kEffectivePowerModeV2 = 2;

void WINAPI on_effective_power_mode_changed(int mode, void* context) {
  if (context != nullptr) static_cast<PowerModeCell*>(context)->store(mode);
}

// A failed power mode call, its HRESULT kept as the code.
Err<OsError> power_mode_failure(HRESULT result, const char* call) {
  const OsErrorKind kind = result == HRESULT_FROM_WIN32(kMissingFunctionError)
                               ? OsErrorKind::FunctionMissing
                               : OsErrorKind::Failed;
  return os_error(kind, static_cast<std::uint32_t>(result), std::string(call) + " failed");
}

class WindowsPowerModeRegistration final : public PowerModeRegistration {
 public:
  explicit WindowsPowerModeRegistration(void* handle) : handle_(handle) {}
  OsResult<void> unregister() override {
    if (handle_ == nullptr) return {};
    auto* withdraw = resolve_function<UnregisterPowerModeFn>(
        L"powrprof.dll", "PowerUnregisterFromEffectivePowerModeNotifications");
    const HRESULT result =
        withdraw != nullptr ? withdraw(handle_) : HRESULT_FROM_WIN32(kMissingFunctionError);
    if (!SUCCEEDED(result))
      return power_mode_failure(result, "PowerUnregisterFromEffectivePowerModeNotifications");
    handle_ = nullptr;
    return {};
  }

 private:
  void* handle_;
};

}  // namespace

OsResult<std::unique_ptr<PowerModeRegistration>> WindowsEffectivePowerModes::register_for(
    PowerModeCell* cell) {
  constexpr const char* kCall = "PowerRegisterForEffectivePowerModeNotifications";
  auto* registration = resolve_function<RegisterPowerModeFn>(L"powrprof.dll", kCall);
  if (registration == nullptr)
    return power_mode_failure(HRESULT_FROM_WIN32(kMissingFunctionError), kCall);
  void* handle = nullptr;
  const HRESULT result =
      registration(kEffectivePowerModeV2, &on_effective_power_mode_changed, cell, &handle);
  if (result != S_OK) return power_mode_failure(result, kCall);
  return std::unique_ptr<PowerModeRegistration>(
      std::make_unique<WindowsPowerModeRegistration>(handle));
}

std::chrono::seconds WindowsLocalTime::utc_offset(WallTime at) const {
  // FILETIME counts 100 ns from 1601; the system clock counts from 1970.
  constexpr std::int64_t kEpochDifference = 116444736000000000LL;
  const std::int64_t utc_units =
      std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
          at.time_since_epoch())
          .count() +
      kEpochDifference;
  FILETIME utc_file{static_cast<DWORD>(utc_units), static_cast<DWORD>(utc_units >> 32)};
  SYSTEMTIME utc{}, local{};
  FILETIME local_file{};
  if (!FileTimeToSystemTime(&utc_file, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
      !SystemTimeToFileTime(&local, &local_file)) {
    return std::chrono::seconds(0);
  }
  const std::int64_t local_units =
      (static_cast<std::int64_t>(local_file.dwHighDateTime) << 32) | local_file.dwLowDateTime;
  // Whole seconds: the system times carry milliseconds at most.
  return std::chrono::seconds((local_units - (utc_units / 10000 * 10000)) / 10000000);
}

}  // namespace quellmark::platform::windows
