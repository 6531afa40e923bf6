#pragma once

// The update check: one secure GET of the release feed, whose newest release tag is compared
// with the running version by Semantic Versioning 2.0.0 precedence. It only informs; nothing is
// downloaded or installed.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/https_client.h"
#include "settings/enums.h"

namespace quellmark {

inline constexpr std::string_view kRunningVersion = "0.9.1-alpha";
inline constexpr std::string_view kUpdateUserAgent = "Quellmark/0.9.1-alpha";
inline constexpr std::string_view kReleaseFeedHost = "api.github.com";
inline constexpr std::uint16_t kReleaseFeedPort = 443;
inline constexpr std::string_view kStableFeedPath = "/repos/Harnwicke/Quellmark/releases/latest";
inline constexpr std::string_view kPreReleaseFeedPath =
    "/repos/Harnwicke/Quellmark/releases?per_page=1";
inline constexpr std::string_view kReleasePageBase =
    "https://github.com/Harnwicke/Quellmark/releases/tag/";
inline constexpr std::size_t kFeedReadChunk = 4096;
inline constexpr std::size_t kFeedBodyLimit = 65536;

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  // Precedence, with build metadata breaking a tie (a version with it ranks above one without).
  friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

std::optional<SemanticVersion> parse_semantic_version(std::string_view text);
std::string format_semantic_version(const SemanticVersion& version);

struct ReleaseInfo {
  std::string latest_version;
  // The release's page, only when it is newer than the running version.
  std::optional<std::string> release_link;
  friend bool operator==(const ReleaseInfo&, const ReleaseInfo&) = default;
};

std::string_view release_feed_path(UpdateChannel channel);

// The whole body in chunks, failing as soon as it holds more than the limit.
Result<std::string> read_feed_body(platform::HttpsResponse& response,
                                   std::size_t limit = kFeedBodyLimit);

// The release of a feed body: an object's "tag_name", or that of an array's first element.
Result<ReleaseInfo> release_of_feed_body(std::string_view body);

// Where the feed is asked.
struct ReleaseFeed {
  std::string host = std::string(kReleaseFeedHost);
  std::uint16_t port = kReleaseFeedPort;
};

// The whole check. The failure's text says what failed, for tests and logs; the interface shows
// one text for every failure.
Result<ReleaseInfo> check_release_feed(platform::HttpsClient& https, UpdateChannel channel,
                                       const ReleaseFeed& feed = {});

}  // namespace quellmark
