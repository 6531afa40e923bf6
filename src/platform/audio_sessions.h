#pragma once

// The audio render sessions of every active output device (Core Audio). COM is set up for the
// calling thread for the duration of a call when it is not set up yet.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quellmark::platform {

// One session as far as it could be read; reading stops at an inactive session.
struct AudioSessionInfo {
  bool active = false;         // AudioSessionStateActive
  bool system_sounds = false;  // IsSystemSoundsSession returned S_OK
  std::optional<std::uint32_t> process_id;  // GetProcessId succeeded
};

// The steps that fail the whole call; a failing device or session only leaves itself out.
enum class AudioSetupStep : std::uint8_t { Com, Enumerator, Endpoints, Count };

struct AudioSetupFailure {
  AudioSetupStep step = AudioSetupStep::Com;
  std::uint32_t code = 0;   // the HRESULT
  std::string description;  // the system's text for the code, empty when it has none
};

// One entry per active render device whose session list could be read.
using AudioDeviceSessions = std::vector<std::vector<AudioSessionInfo>>;

class AudioSessions {
 public:
  virtual ~AudioSessions() = default;
  virtual Result<AudioDeviceSessions, AudioSetupFailure> render_sessions() = 0;
};

}  // namespace quellmark::platform
