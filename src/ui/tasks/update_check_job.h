#pragma once

// The update check as the interface runs it: every failure is the one translated text.

#include "backend/update_checker.h"
#include "core/result.h"
#include "platform/https_client.h"

namespace quellmark {

Result<ReleaseInfo, std::string> check_for_update(platform::HttpsClient& https,
                                                  UpdateChannel channel,
                                                  const ReleaseFeed& feed = {});

}  // namespace quellmark
