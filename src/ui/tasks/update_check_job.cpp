#include "ui/tasks/update_check_job.h"

#include "ui/strings/strings.h"

namespace quellmark {

Result<ReleaseInfo, std::string> check_for_update(platform::HttpsClient& https,
                                                  UpdateChannel channel, const ReleaseFeed& feed) {
  auto checked = check_release_feed(https, channel, feed);
  if (!checked) return Err<std::string>{translate_or_key("about.update_check_failed")};
  return std::move(checked).value();
}

}  // namespace quellmark
