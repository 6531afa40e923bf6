// Which processes play sound, from the sessions of every active output device.

#include "observation/audio_activity.h"

#include <gtest/gtest.h>

#include "support/fake_activity.h"

namespace quellmark {
namespace {

using platform::AudioSessionInfo;
using platform::AudioSetupFailure;
using platform::AudioSetupStep;

// An active session that is not system sounds and has a known process: the only kind that adds an
// id to the result. The cases that must be dropped are written out field by field in the test.
AudioSessionInfo playing(std::uint32_t pid) { return AudioSessionInfo{true, false, pid}; }

// Process 100 plays on two devices and comes back once, and the ids are in ascending order
// although 300 was listed first. The inactive session, the system sounds, process 0 and the
// session without a process id are left out, and a device with no sessions changes nothing.
TEST(AudioActivity, ActiveSessionsOfEveryDeviceOnceEach) {
  testing::FakeAudioSessions audio;
  audio.devices = {
      {playing(300), playing(100), AudioSessionInfo{false, false, 200},  // a paused player
       AudioSessionInfo{true, true, 4},                                  // system sounds
       playing(0), AudioSessionInfo{true, false, std::nullopt}},
      {},
      {playing(100), playing(250)},  // the same player on a second device
  };
  auto ids = audio_session_process_ids(audio);
  ASSERT_TRUE(ids) << ids.error().message;
  EXPECT_EQ(*ids, (AudioProcessIds{100, 250, 300}));
}

TEST(AudioActivity, NoOutputDeviceIsAnEmptySet) {
  testing::FakeAudioSessions audio;
  auto ids = audio_session_process_ids(audio);
  ASSERT_TRUE(ids);
  EXPECT_TRUE(ids->empty());
}

// The wording depends on the step and on the system's text. The COM step leaves the text out even
// when there is one, and an empty text leaves the bare code, without parentheses.
TEST(AudioActivity, SetUpFailuresNameTheirStep) {
  struct Case {
    AudioSetupFailure failure;
    const char* text;
  };
  const Case cases[] = {
      {{AudioSetupStep::Com, 0x80004005, "Unspecified error"},
       "Failed to initialize COM for audio detection: 0x80004005."},
      {{AudioSetupStep::Enumerator, 0x80040154, "Class not registered"},
       "Failed to create audio device enumerator: Class not registered (0x80040154)."},
      {{AudioSetupStep::Endpoints, 0x8007000E, "Not enough memory resources are available"},
       "Failed to enumerate audio output devices: Not enough memory resources are available "
       "(0x8007000E)."},
      {{AudioSetupStep::Count, 0x88890004, ""},
       "Failed to count audio output devices: 0x88890004."},
  };
  for (const Case& c : cases) {
    testing::FakeAudioSessions audio;
    audio.failure = c.failure;
    // A session is there to be found, so a failed step must give an error and not a partial set.
    audio.devices = {{playing(5)}};
    auto ids = audio_session_process_ids(audio);
    ASSERT_FALSE(ids) << c.text;
    EXPECT_EQ(ids.error().message, c.text);
  }
}

}  // namespace
}  // namespace quellmark
