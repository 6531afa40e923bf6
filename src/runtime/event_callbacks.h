#pragma once

// What the Windows event watcher and the input-hook thread do with what they see: set the
// runner's pending flags in the shared record and wake it, only when the settings or their
// battery profile care. Both run on their own threads and take the record's lock for a few
// stores; the input callback runs for every input event of the session, so it does constant,
// allocation-free work.

#include "observation/input_activity.h"
#include "platform/message_loops.h"
#include "runtime/runtime_shared.h"
#include "settings/settings.h"

namespace quellmark {

// Whether `kind` matters under one settings profile.
bool windows_event_relevant(platform::WindowsEventKind kind, const Settings& profile);

// The watcher's callback. A theme change also moves the status and theme generations, so the
// interface re-reads the theme.
void record_windows_event(RuntimeShared& shared, platform::WindowsEventKind kind);

// The hook thread's callback. The device instants follow every event; By Activity's flag is set,
// and the runner woken, only when input resumes after at least the smallest idle timeout of the
// profiles that watch that device (the runner's own deadline covers going idle). The App
// Suspension flags wake the runner when they become set.
void record_input_activity(RuntimeShared& shared, InputActivityFlags flags);

// The pair of low-level hooks a settings snapshot asks for (both profiles).
struct InputHookPair {
  bool keyboard = false;
  bool mouse = false;

  friend bool operator==(const InputHookPair&, const InputHookPair&) = default;
};
bool input_hooks_needed(const Settings& settings);
InputHookPair wanted_input_hooks(const Settings& settings);

// Whether the Windows event watcher must run for a snapshot (either profile).
bool windows_event_watcher_needed(const Settings& settings);

}  // namespace quellmark
