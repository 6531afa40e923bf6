/*
 * Asks the release feed for the newest release and reports its version, with a page link when it
 * ranks above the running one. check_release_feed sends the request, read_feed_body collects the
 * answer up to a limit, and release_of_feed_body validates it and pulls out the tag. The tag goes
 * through parse_semantic_version, and the ordering operator decides whether a link is given. Each
 * step hands its failure back as a Result, so a bad answer ends the check with a text and not an
 * exception.
 */
#include "backend/update_checker.h"

#include <nlohmann/json.hpp>

#include "core/text.h"

namespace quellmark {

namespace {

// Empty text is not a number, so number() can look at the front character and an empty identifier
// never counts as numeric.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool identifier_chars(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '-';
    if (!ok) return false;
  }
  return true;
}

// A numeric identifier without leading zeros that fits 64 bits.
std::optional<std::uint64_t> number(std::string_view text) {
  if (!all_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, because unsigned arithmetic would wrap silently. With
    // 1844674407370955161 read so far, a next digit 5 gives exactly UINT64_MAX and passes, while 6
    // lowers the bound to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Keeps empty parts: "1..2" gives "1", "" and "2", and empty text gives one empty part. The parser
// relies on this to refuse doubled or trailing separators. The parts are views into the text, so
// they must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? text.npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Identifier lists compared as pre-release identifiers are: numeric below alphanumeric, numeric
// by value, alphanumeric in ASCII order, a shorter list below a longer one it begins.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool a_numeric = all_digits(a[i]);
    const bool b_numeric = all_digits(b[i]);
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less
                                                 : std::strong_ordering::greater;
    if (a_numeric) {
      // Equal-length digit strings compare like their values; longer ones are larger (build
      // identifiers may carry leading zeros, which only sort them among themselves).
      std::string_view x = a[i], y = b[i];
      while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
      while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
      // With leading zeros gone, more digits means a larger value, so "9" ranks below "10"
      // although it sorts after it as text. No conversion takes place, so build numbers of any
      // length compare without overflow.
      if (x.size() != y.size()) return x.size() <=> y.size();
      if (auto c = x.compare(y); c != 0) return c < 0 ? std::strong_ordering::less
                                                      : std::strong_ordering::greater;
      continue;
    }
    if (auto c = a[i].compare(b[i]); c != 0)
      return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  // Reached when the shared identifiers are all equal: "alpha" against "alpha.1" compares 1 with 2
  // and ranks lower.
  return a.size() <=> b.size();
}

}  // namespace

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  // The first difference decides, from major down to build. The resulting order runs, for example,
  // 1.0.0-alpha, 1.0.0-alpha.1, 1.0.0, 1.0.0+5.
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above its own pre-releases.
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_identifiers(a.pre_release, b.pre_release); c != 0) return c;
  if (a.build.empty() != b.build.empty())
    return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  return compare_identifiers(a.build, b.build);
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::string_view core = text;
  // The build part is cut off before a dash is looked for, since build identifiers may hold dashes
  // themselves: in "1.0.0+a-b" the dash must not start a pre-release.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    core = text.substr(0, plus);
    for (std::string_view part : split(text.substr(plus + 1), '.')) {
      if (!identifier_chars(part)) return std::nullopt;
      version.build.emplace_back(part);
    }
  }
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    for (std::string_view part : split(core.substr(dash + 1), '.')) {
      if (!identifier_chars(part)) return std::nullopt;
      // A numeric pre-release identifier must also have no leading zero and fit 64 bits, so
      // "1.0.0-01" is refused while "1.0.0+01" is accepted.
      if (all_digits(part) && !number(part)) return std::nullopt;
      version.pre_release.emplace_back(part);
    }
    core = core.substr(0, dash);
  }
  const std::vector<std::string_view> numbers = split(core, '.');
  if (numbers.size() != 3) return std::nullopt;
  auto major = number(numbers[0]), minor = number(numbers[1]), patch = number(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string format_semantic_version(const SemanticVersion& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  // The first identifier brings the section's sign and later ones a dot, so an empty list adds
  // nothing, and "alpha" and "1" become "-alpha.1".
  for (std::size_t i = 0; i < version.pre_release.size(); ++i)
    text += (i == 0 ? "-" : ".") + version.pre_release[i];
  for (std::size_t i = 0; i < version.build.size(); ++i)
    text += (i == 0 ? "+" : ".") + version.build[i];
  return text;
}

std::string_view release_feed_path(UpdateChannel channel) {
  return channel == UpdateChannel::Stable ? kStableFeedPath : kPreReleaseFeedPath;
}

Result<std::string> read_feed_body(platform::HttpsResponse& response, std::size_t limit) {
  std::string body;
  char chunk[kFeedReadChunk];
  for (;;) {
    auto read = response.read(chunk, sizeof chunk);
    if (!read) return Err<Failure>{read.error()};
    if (*read == 0) return body;
    body.append(chunk, *read);
    // Checked after each append, so a body of exactly the limit passes and one byte more fails. An
    // endless answer is dropped with at most one chunk held beyond the limit.
    if (body.size() > limit) return fail("The release feed answered more than 64 KiB.");
  }
}

Result<ReleaseInfo> release_of_feed_body(std::string_view body) {
  if (!is_valid_utf8(body)) return fail("The release feed's answer is not UTF-8.");
  // With exceptions off, a syntax error yields a discarded value, which has to be tested before
  // anything else is read from the document.
  const nlohmann::json document =
      nlohmann::json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return fail("The release feed's answer is not JSON.");
  const nlohmann::json* release = &document;
  // The stable path asks for a single release and the other path for a list, so both an object and
  // an array are accepted. The pointer refers into the document, which must stay alive while it is
  // used.
  if (document.is_array()) {
    if (document.empty()) return fail("The release feed lists no release.");
    release = &document.front();
  }
  if (!release->is_object()) return fail("The release feed's answer is not a release.");
  const auto tag = release->find("tag_name");
  if (tag == release->end() || !tag->is_string()) return fail("The release has no tag name.");
  const std::string& tag_name = tag->get_ref<const std::string&>();
  std::string_view version_text = tag_name;
  // One leading "v" is dropped for parsing, so "v0.9.2" reads as 0.9.2. The tag itself stays whole
  // because the link below needs it as published.
  if (!version_text.empty() && version_text.front() == 'v') version_text.remove_prefix(1);
  auto latest = parse_semantic_version(version_text);
  if (!latest) return fail("The release tag " + tag_name + " is not a version.");
  // Dereferenced below without a test, which holds as long as kRunningVersion is a version the
  // parser accepts.
  const auto running = parse_semantic_version(kRunningVersion);
  ReleaseInfo info;
  info.latest_version = format_semantic_version(*latest);
  // An equal or older release leaves the link unset. Against 0.9.1-alpha, the tag "v0.9.1" does
  // get a link, as a release ranks above its pre-releases.
  if (*latest > *running) info.release_link = std::string(kReleasePageBase) + tag_name;
  return info;
}

Result<ReleaseInfo> check_release_feed(platform::HttpsClient& https, UpdateChannel channel,
                                       const ReleaseFeed& feed) {
  platform::HttpsRequest request;
  request.host = feed.host;
  request.port = feed.port;
  request.path = std::string(release_feed_path(channel));
  request.user_agent = std::string(kUpdateUserAgent);
  // The response's handles are closed before the body is looked at.
  Result<std::string> body = [&]() -> Result<std::string> {
    auto response = https.get(request);
    if (!response) return Err<Failure>{response.error()};
    return read_feed_body(**response);
  }();
  if (!body) return Err<Failure>{body.error()};
  return release_of_feed_body(*body);
}

}  // namespace quellmark
