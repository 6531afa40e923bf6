#include "platform/windows/appearance.h"

#include <windows.h>
#include <inspectable.h>
#include <roapi.h>
#include <winstring.h>

#include "platform/windows/dynamic_function.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

// Windows.UI.Color: alpha, red, green, blue.
struct UiColor {
  BYTE a, r, g, b;
};

// The slots used of the two interfaces, after IInspectable's six.
struct IUISettings3 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE GetColorValue(int type, UiColor* value) = 0;
};

struct IUISettings : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_HandPreference(int*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CursorSize(void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ScrollBarSize(void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ScrollBarArrowSize(void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ScrollBarThumbBoxSize(void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MessageDuration(UINT32*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AnimationsEnabled(boolean* value) = 0;
};

struct IActivationFactoryRaw : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) = 0;
};

constexpr GUID kIidUiSettings3{0x03021BE4, 0x5254, 0x4781, {0x81, 0x94, 0x51, 0x68, 0xF7, 0xD0, 0x6D, 0x7B}};
constexpr GUID kIidUiSettings{0x85361600, 0x1C63, 0x4627, {0xBC, 0xB1, 0x3A, 0x89, 0xE0, 0xBC, 0x9C, 0x55}};
constexpr GUID kIidActivationFactory{0x00000035, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr int kForeground = 1;
constexpr int kAccentLight2 = 7;

using RoInitializeFn = HRESULT WINAPI(RO_INIT_TYPE);
using RoUninitializeFn = void WINAPI();
using RoGetActivationFactoryFn = HRESULT WINAPI(HSTRING, REFIID, void**);
using WindowsCreateStringFn = HRESULT WINAPI(PCNZWCH, UINT32, HSTRING*);
using WindowsDeleteStringFn = HRESULT WINAPI(HSTRING);

Result<SystemAppearance, std::string> failure(HRESULT code) {
  return Err<std::string>{windows_error_text(static_cast<std::uint32_t>(code))};
}

Result<UiColor, HRESULT> color_value(IInspectable& settings, int type) {
  IUISettings3* settings3 = nullptr;
  HRESULT hr = settings.QueryInterface(kIidUiSettings3, reinterpret_cast<void**>(&settings3));
  if (FAILED(hr) || settings3 == nullptr) return Err<HRESULT>{FAILED(hr) ? hr : E_NOINTERFACE};
  UiColor color{};
  hr = settings3->GetColorValue(type, &color);
  settings3->Release();
  if (FAILED(hr)) return Err<HRESULT>{hr};
  return color;
}

Result<SystemAppearance, std::string> read_from(IInspectable& settings) {
  auto foreground = color_value(settings, kForeground);
  if (!foreground) return failure(foreground.error());
  auto accent = color_value(settings, kAccentLight2);
  if (!accent) return failure(accent.error());
  IUISettings* base = nullptr;
  HRESULT hr = settings.QueryInterface(kIidUiSettings, reinterpret_cast<void**>(&base));
  if (FAILED(hr) || base == nullptr) return failure(FAILED(hr) ? hr : E_NOINTERFACE);
  boolean animations = 0;
  hr = base->get_AnimationsEnabled(&animations);
  base->Release();
  if (FAILED(hr)) return failure(hr);
  SystemAppearance appearance;
  appearance.text_is_dark = text_color_is_dark(foreground->r, foreground->g, foreground->b);
  appearance.accent_color = static_cast<std::uint32_t>(accent->r) << 16 |
                            static_cast<std::uint32_t>(accent->g) << 8 | accent->b;
  appearance.animations_enabled = animations != 0;
  return appearance;
}

}  // namespace

Result<SystemAppearance, std::string> WindowsAppearance::read_appearance() {
  // Resolved at run time so an older system without the runtime still starts.
  const wchar_t* kCombase = L"combase.dll";
  auto* ro_initialize = resolve_function<RoInitializeFn>(kCombase, "RoInitialize");
  auto* ro_uninitialize = resolve_function<RoUninitializeFn>(kCombase, "RoUninitialize");
  auto* get_factory = resolve_function<RoGetActivationFactoryFn>(kCombase, "RoGetActivationFactory");
  auto* create_string = resolve_function<WindowsCreateStringFn>(kCombase, "WindowsCreateString");
  auto* delete_string = resolve_function<WindowsDeleteStringFn>(kCombase, "WindowsDeleteString");
  if (!ro_initialize || !ro_uninitialize || !get_factory || !create_string || !delete_string)
    return failure(HRESULT_FROM_WIN32(kMissingFunctionError));

  HRESULT hr = ro_initialize(RO_INIT_SINGLETHREADED);
  if (hr == RPC_E_CHANGED_MODE) hr = ro_initialize(RO_INIT_MULTITHREADED);
  if (FAILED(hr)) return failure(hr);

  Result<SystemAppearance, std::string> result = failure(E_FAIL);
  const wchar_t kClass[] = L"Windows.UI.ViewManagement.UISettings";
  HSTRING name = nullptr;
  hr = create_string(kClass, static_cast<UINT32>(sizeof kClass / sizeof kClass[0] - 1), &name);
  if (FAILED(hr)) {
    result = failure(hr);
  } else {
    IActivationFactoryRaw* factory = nullptr;
    hr = get_factory(name, kIidActivationFactory, reinterpret_cast<void**>(&factory));
    delete_string(name);
    if (FAILED(hr) || factory == nullptr) {
      result = failure(FAILED(hr) ? hr : E_NOINTERFACE);
    } else {
      IInspectable* settings = nullptr;
      hr = factory->ActivateInstance(&settings);
      factory->Release();
      if (FAILED(hr) || settings == nullptr) {
        result = failure(FAILED(hr) ? hr : E_NOINTERFACE);
      } else {
        result = read_from(*settings);
        settings->Release();
      }
    }
  }
  ro_uninitialize();
  return result;
}

}  // namespace quellmark::platform::windows
