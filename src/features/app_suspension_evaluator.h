#pragma once

// The App Suspension pass: once per call it decides which background processes of the listed
// apps are frozen, which frozen ones run again for a while because their app plays sound or
// moves data, and when thawed ones are frozen again. Everything it must ask Windows (sessions,
// image paths, the connection tables, the audio sessions) is gathered before or between the
// registry's short locks.

#include <cstdint>
#include <optional>
#include <string>

#include "features/app_suspension.h"
#include "features/observations.h"
#include "features/pass_environment.h"
#include "settings/process_feature_settings.h"

namespace quellmark {

struct AppSuspensionCall {
  const AppSuspensionSettings& settings;
  bool automation_enabled = false;
  bool allow_cross_session = false;
  std::optional<std::uint32_t> foreground_pid;
  // A manual freeze request of one executable; its outcome lands in `request_outcomes`.
  std::optional<std::string> requested_path;
};

AppSuspensionStatus evaluate_app_suspension(AppSuspensionScope& scope, PassEnvironment& env,
                                            const AppSuspensionCall& call,
                                            RuntimeObservations& observations);

}  // namespace quellmark
