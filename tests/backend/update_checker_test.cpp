/*
 * Checks the update check from the HTTPS request to the outcome, with a fake client that supplies
 * the response body or a failure and records requests. check_release_feed reads the tag from the
 * body, compares it with the running version, 0.9.1-alpha, and sets a release link only when the
 * tag is newer. The version parsing and ordering it depends on are tested separately at the end.
 */
#include "backend/update_checker.h"

#include <gtest/gtest.h>

#include "support/fake_ui_platform.h"

namespace quellmark {
namespace {

// The tag goes into the JSON unescaped, so it must hold no quotes or backslashes. The extra member
// has to be ignored by the reader.
std::string release(const std::string& tag) { return R"({"tag_name": ")" + tag + R"(", "x": 1})"; }

TEST(UpdateCheck, FeedAnswersAndTheirOutcome) {
  struct Case {
    std::string body;
    std::optional<std::string> latest;  // none: the check fails
    bool newer = false;
  };
  const Case cases[] = {
      {release("v0.9.1-alpha"), "0.9.1-alpha", false},
      {release("v0.9.1"), "0.9.1", true},  // a release ranks above its own pre-release
      {release("0.9.1-beta"), "0.9.1-beta", true},
      {release("v0.9.1-alpha+build.7"), "0.9.1-alpha+build.7", true},
      {release("0.9.0"), "0.9.0", false},
      {release("v0.9.1-alpha.1"), "0.9.1-alpha.1", true},
      {release("v1.0.0-rc.1"), "1.0.0-rc.1", true},
      {"  \r\n[" + release("v0.9.1") + "]\t", "0.9.1", true},  // an array works on every channel
      {release("V0.9.1"), std::nullopt},
      {release("v0.9"), std::nullopt},
      {release("release-0.9.1"), std::nullopt},
      {release("v01.0.0"), std::nullopt},
      {"[]", std::nullopt},
      {R"({"message": "Not Found", "documentation_url": "https://docs"})", std::nullopt},
      {R"([{"name": "x"}])", std::nullopt},
      {R"({"tag_name": 9})", std::nullopt},
      {R"([1])", std::nullopt},
      {"<html>404</html>", std::nullopt},
      {release("v1.0.0") + " x", std::nullopt},
      {"{\"tag_name\": \"v1.0.0\xff\"}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    testing::FakeHttpsClient https;
    https.body = c.body;
    auto outcome = check_release_feed(https, UpdateChannel::Stable);
    ASSERT_EQ(outcome.has_value(), c.latest.has_value())
        << (outcome ? outcome->latest_version : outcome.error().message);
    // The assertion above ties success to an expected version, so past this line `c.latest` is
    // known to hold a value.
    if (!outcome) continue;
    EXPECT_EQ(outcome->latest_version, *c.latest);
    EXPECT_EQ(outcome->release_link.has_value(), c.newer);
  }
}

TEST(UpdateCheck, TheReleasePageCarriesTheTagAsTheFeedGaveIt) {
  testing::FakeHttpsClient https;
  https.body = release("v0.9.1");
  auto outcome = check_release_feed(https, UpdateChannel::PreRelease);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->release_link,
            "https://github.com/Harnwicke/Quellmark/releases/tag/v0.9.1");
  // An ASSERT, because the next line would read past the end of an empty list.
  ASSERT_EQ(https.requests.size(), 1u);
  const platform::HttpsRequest& request = https.requests[0];
  EXPECT_EQ(request.host, "api.github.com");
  EXPECT_EQ(request.port, 443);
  EXPECT_EQ(request.path, "/repos/Harnwicke/Quellmark/releases?per_page=1");
  EXPECT_EQ(request.user_agent, "Quellmark/0.9.1-alpha");
  EXPECT_EQ(request.timeout, std::chrono::milliseconds(5000));
  EXPECT_EQ(release_feed_path(UpdateChannel::Stable), "/repos/Harnwicke/Quellmark/releases/latest");
}

TEST(UpdateCheck, BodiesUpTo64KiBAreReadAndLargerOnesRefused) {
  // Padding keeps the JSON valid at any size.
  auto body_of = [](std::size_t size) {
    std::string body = release("v0.9.1");
    // The spaces go in before the closing brace, where JSON allows them. `size` must be at least
    // the length of the unpadded body, or the unsigned subtraction wraps to a huge count.
    body.insert(body.size() - 1, std::string(size - body.size(), ' '));
    return body;
  };
  testing::FakeHttpsClient https;
  https.body = body_of(65536);
  ASSERT_EQ(https.body.size(), 65536u);
  EXPECT_TRUE(check_release_feed(https, UpdateChannel::Stable));
  // 65536 bytes is the last size accepted, and one byte more is refused even though the JSON is
  // still valid.
  https.body = body_of(65537);
  EXPECT_FALSE(check_release_feed(https, UpdateChannel::Stable));
}

TEST(UpdateCheck, ConnectionAndReadFailuresFailTheCheck) {
  testing::FakeHttpsClient https;
  https.connect_failure = "WinHttpSendRequest failed: The server could not be reached.";
  EXPECT_FALSE(check_release_feed(https, UpdateChannel::Stable));
  // The connection has to succeed now, or the check would fail before the read failure is reached.
  https.connect_failure.reset();
  https.body = release("v0.9.1");
  https.read_failure = "WinHttpReadData failed: timeout";
  EXPECT_FALSE(check_release_feed(https, UpdateChannel::Stable));
}

TEST(SemanticVersion, PrecedenceAndCanonicalForm) {
  // Dereferences the parse result unchecked, so it takes valid versions only; the malformed ones
  // below call the parser directly.
  auto v = [](const char* text) { return *parse_semantic_version(text); };
  EXPECT_LT(v("1.0.0-alpha"), v("1.0.0-alpha.1"));
  EXPECT_LT(v("1.0.0-alpha.1"), v("1.0.0-alpha.beta"));
  // Numeric parts compare as numbers: as text, "11" would sort before "2".
  EXPECT_LT(v("1.0.0-beta.2"), v("1.0.0-beta.11"));
  EXPECT_LT(v("1.0.0-rc.1"), v("1.0.0"));
  // SemVer leaves build metadata out of precedence, but here it ranks higher. That is why
  // v0.9.1-alpha+build.7 counts as newer than 0.9.1-alpha above.
  EXPECT_LT(v("1.0.0"), v("1.0.0+build"));
  EXPECT_LT(v("1.9.0"), v("1.10.0"));
  EXPECT_EQ(format_semantic_version(v("1.2.3-rc.1+b.7")), "1.2.3-rc.1+b.7");
  // The last entry is 2^64, one more than an unsigned 64-bit number can hold, so it must be
  // refused and not wrap to 0.
  for (const char* bad : {"1.2", "1.2.3.4", "1.2.3-", "1.2.3-01", "1.2.3+", "a.b.c", "1.2.3-a..b",
                          "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

}  // namespace
}  // namespace quellmark
