#pragma once

// Audio render sessions through Core Audio. The thread's COM state is left as it was found: a
// thread already in another apartment is used as it is.

#include "platform/audio_sessions.h"

namespace quellmark::platform::windows {

class WindowsAudioSessions final : public AudioSessions {
 public:
  Result<AudioDeviceSessions, AudioSetupFailure> render_sessions() override;
};

}  // namespace quellmark::platform::windows
