#include "platform/windows/audio_sessions.h"

#include <windows.h>
#include <audiopolicy.h>
#include <mmdeviceapi.h>
#include <objbase.h>
#include <wrl/client.h>

#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

using Microsoft::WRL::ComPtr;

constexpr CLSID kDeviceEnumeratorClass = {
    0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr IID kDeviceEnumeratorInterface = {
    0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr IID kSessionManager2Interface = {
    0x77AA99A0, 0x1BD6, 0x484F, {0x8B, 0xC7, 0x2C, 0x65, 0x4C, 0x9A, 0x9B, 0x6F}};
constexpr IID kSessionControl2Interface = {
    0xBFB7FF88, 0x7239, 0x4FC9, {0x8F, 0xA2, 0x07, 0xC9, 0x50, 0xBE, 0x9C, 0x6D}};

constexpr HRESULT kChangedMode = static_cast<HRESULT>(0x80010106);  // RPC_E_CHANGED_MODE

// Uninitialises COM on every path, but only when this call initialised it.
class ComScope {
 public:
  explicit ComScope(HRESULT result) : owned_(SUCCEEDED(result)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (owned_) CoUninitialize();
  }

 private:
  bool owned_;
};

Err<AudioSetupFailure> setup_failure(AudioSetupStep step, HRESULT result) {
  const auto code = static_cast<std::uint32_t>(result);
  return Err<AudioSetupFailure>{AudioSetupFailure{step, code, windows_error_description(code)}};
}

// The sessions of one device; a device or session that cannot be read is left out.
std::optional<std::vector<AudioSessionInfo>> device_sessions(IMMDevice& device) {
  ComPtr<IAudioSessionManager2> manager;
  if (FAILED(device.Activate(kSessionManager2Interface, CLSCTX_ALL, nullptr,
                             reinterpret_cast<void**>(manager.GetAddressOf())))) {
    return std::nullopt;
  }
  ComPtr<IAudioSessionEnumerator> sessions;
  if (FAILED(manager->GetSessionEnumerator(sessions.GetAddressOf()))) return std::nullopt;
  int count = 0;
  if (FAILED(sessions->GetCount(&count)) || count < 1) return std::nullopt;
  std::vector<AudioSessionInfo> infos;
  for (int i = 0; i < count; ++i) {
    ComPtr<IAudioSessionControl> control;
    if (FAILED(sessions->GetSession(i, control.GetAddressOf()))) continue;
    AudioSessionState state = AudioSessionStateInactive;
    if (FAILED(control->GetState(&state))) continue;
    AudioSessionInfo info;
    info.active = state == AudioSessionStateActive;
    if (info.active) {
      ComPtr<IAudioSessionControl2> control2;
      if (FAILED(control->QueryInterface(kSessionControl2Interface,
                                         reinterpret_cast<void**>(control2.GetAddressOf())))) {
        continue;
      }
      info.system_sounds = control2->IsSystemSoundsSession() == S_OK;
      DWORD pid = 0;
      if (!info.system_sounds && SUCCEEDED(control2->GetProcessId(&pid))) info.process_id = pid;
    }
    infos.push_back(info);
  }
  return infos;
}

}  // namespace

Result<AudioDeviceSessions, AudioSetupFailure> WindowsAudioSessions::render_sessions() {
  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(initialised) && initialised != kChangedMode)
    return setup_failure(AudioSetupStep::Com, initialised);
  // Declared first so every COM object below is released before COM is uninitialised.
  ComScope com(initialised);

  ComPtr<IMMDeviceEnumerator> enumerator;
  HRESULT result = CoCreateInstance(kDeviceEnumeratorClass, nullptr, CLSCTX_ALL,
                                    kDeviceEnumeratorInterface,
                                    reinterpret_cast<void**>(enumerator.GetAddressOf()));
  if (FAILED(result)) return setup_failure(AudioSetupStep::Enumerator, result);
  ComPtr<IMMDeviceCollection> devices;
  result = enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, devices.GetAddressOf());
  if (FAILED(result)) return setup_failure(AudioSetupStep::Endpoints, result);
  UINT count = 0;
  result = devices->GetCount(&count);
  if (FAILED(result)) return setup_failure(AudioSetupStep::Count, result);

  AudioDeviceSessions all;
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IMMDevice> device;
    if (FAILED(devices->Item(i, device.GetAddressOf()))) continue;
    if (auto sessions = device_sessions(*device.Get())) all.push_back(std::move(*sessions));
  }
  return all;
}

}  // namespace quellmark::platform::windows
