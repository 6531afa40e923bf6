/*
 * Asks the audio system for its render sessions and reduces them to the set of processes that are
 * playing sound, or turns a failed set-up step into a readable sentence.
 */
#include "observation/audio_activity.h"

#include <cstdio>
#include <string>

namespace quellmark {

namespace {

// Pads to eight digits, so 5 gives "0x00000005"; that is ten characters and the terminator, which
// fit the buffer.
std::string hex_code(std::uint32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(code));
  return buffer;
}

// "{description} (0x........)", or the code alone when the system has no text for it.
std::string described_code(const platform::AudioSetupFailure& failure) {
  if (failure.description.empty()) return hex_code(failure.code);
  return failure.description + " (" + hex_code(failure.code) + ")";
}

}  // namespace

std::string audio_setup_failure_text(const platform::AudioSetupFailure& failure) {
  switch (failure.step) {
    case platform::AudioSetupStep::Com:
      return "Failed to initialize COM for audio detection: " + hex_code(failure.code) + ".";
    case platform::AudioSetupStep::Enumerator:
      return "Failed to create audio device enumerator: " + described_code(failure) + ".";
    case platform::AudioSetupStep::Endpoints:
      return "Failed to enumerate audio output devices: " + described_code(failure) + ".";
    case platform::AudioSetupStep::Count:
      return "Failed to count audio output devices: " + described_code(failure) + ".";
  }
  // Reached only for a step value outside the cases above.
  return "Audio detection failed: " + hex_code(failure.code) + ".";
}

Result<AudioProcessIds> audio_session_process_ids(platform::AudioSessions& audio) {
  auto devices = audio.render_sessions();
  if (!devices) return fail(audio_setup_failure_text(devices.error()));
  AudioProcessIds ids;
  for (const auto& sessions : *devices) {
    for (const platform::AudioSessionInfo& session : sessions) {
      // An open but inactive session is silent and does not count.
      if (!session.active || session.system_sounds) continue;
      // Process id 0 is treated like a missing one. A process with several sessions enters the set
      // once.
      if (session.process_id && *session.process_id != 0) ids.insert(*session.process_id);
    }
  }
  // An empty set is a success: nothing is playing.
  return ids;
}

}  // namespace quellmark
