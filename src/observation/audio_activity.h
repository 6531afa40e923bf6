#pragma once

// Which processes play sound: those with an active audio render session on any active output
// device. Blocking; every call builds and releases the whole object graph.

#include <cstdint>
#include <set>

#include "core/result.h"
#include "platform/audio_sessions.h"

namespace quellmark {

using AudioProcessIds = std::set<std::uint32_t>;

// The process ids, ascending and without repeats; the system sounds session and sessions without
// a process are left out. Fails only when the audio system cannot be set up at all.
Result<AudioProcessIds> audio_session_process_ids(platform::AudioSessions& audio);

// The text of a failed set-up step.
std::string audio_setup_failure_text(const platform::AudioSetupFailure& failure);

}  // namespace quellmark
