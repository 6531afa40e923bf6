// What a system error number means is decided in the seam (src/platform/), which hands out kinds
// of its own. This reads every file under src/ outside the seam and fails on a line that compares
// a code, error or status with one of the numbers the callers once told apart, names one of the
// code constants the seam used to export, or declares a constant of its own for one of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_NOT_SUPPORTED,
// ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER, ERROR_MORE_DATA, ERROR_NO_MORE_ITEMS.
constexpr std::string_view kCodes = "(?:2|3|5|50|87|122|234|259)";

// The line without its comment and without the contents of its string and character literals,
// so message texts that quote a code are not read as code.
std::string code_of(std::string_view line) {
  std::string out;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
        out += c;
      }
      continue;
    }
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
    if (c == '"' || c == '\'') quote = c;
    out += c;
  }
  return out;
}

// Why the line decides a system code itself, or nothing. The regular expressions run only on
// lines that could match, which keeps the walk over every file quick.
std::optional<std::string> code_decision(std::string_view line) {
  static const std::regex kCompared(std::string(R"(\w*(?:code|error|status)\w*(?:\(\))?\s*[!=]=\s*)") +
                                    std::string(kCodes) + R"(\b|\b)" + std::string(kCodes) +
                                    R"(\s*[!=]=\s*\w*(?:code|error|status))");
  static const std::regex kSeamConstant(
      R"(\b(?:win32_error|power_error|suspension_error)::|\bkStillActive\b)");
  static const std::regex kOwnConstant(
      std::string(R"(constexpr\s+(?:std::)?uint32_t\s+k\w*(?:Denied|NotFound|Buffer|MoreData|)"
                  R"(MoreItems|Parameter|NotSupported|Error|Status|Code)\w*\s*=\s*)") +
      std::string(kCodes) + R"(\s*;)");
  std::string code = code_of(line);
  if (code.find("constexpr") != std::string::npos && std::regex_search(code, kOwnConstant))
    return "declares its own system code";
  if ((code.find("_error::") != std::string::npos ||
       code.find("kStillActive") != std::string::npos) &&
      std::regex_search(code, kSeamConstant))
    return "names a system code constant";
  if (code.find("==") == std::string::npos && code.find("!=") == std::string::npos)
    return std::nullopt;
  for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (std::regex_search(code, kCompared)) return "compares a system code";
  return std::nullopt;
}

TEST(SeamCodes, LinesThatDecideACodeAreRecognised) {
  struct Case {
    const char* line;
    bool flagged;
  };
  const Case cases[] = {
      {"  if (code == 5) return ControlError::access_denied();", true},
      {"  if (error.code != 87) {", true},
      {"  if (size.error != 0 && size.error != 122)", true},
      {"  if (first != 0 && last_error == 259) break;", true},
      {"  if (opened.error().code == 2) return {};", true},
      {"  if (234 == status) continue;", true},
      {"    if (code == platform::win32_error::kAccessDenied) return x;", true},
      {"  if (*code == platform::kStillActive) return false;", true},
      {"constexpr std::uint32_t kInsufficientBuffer = 122;", true},
      {"  if (error.kind == platform::OsErrorKind::AccessDenied) return x;", false},
      {"  return fail(\"failed with error code 5.\");  // code == 5", false},
      {"  if (count == 5) return;", false},
      {"  if (code == 52) return;", false},
      {"  if (result != 0) return result;", false},
      {"constexpr std::uint32_t kInvalidData = 13;", false},
      {"inline constexpr std::uint32_t kSteadyFrequencyEvery = 5;", false},
      {"constexpr std::uint32_t kPathNotFound = 3;", true},
      {"    if (walk.Last_Error == 18 || LastError == 2) return;", true},
      {"    case 2: return b;", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(code_decision(c.line).has_value(), c.flagged) << c.line;
}

TEST(SeamCodes, NoFileAboveTheSeamDecidesWhatASystemCodeMeans) {
  const fs::path src = fs::path(QUELLMARK_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src)) << src.string();
  std::vector<std::string> found;
  std::size_t files = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = entry.path().extension().string();
    if (extension != ".h" && extension != ".cpp" && extension != ".inc") continue;
    const std::string relative = fs::relative(entry.path(), src).generic_string();
    if (relative.starts_with("platform/")) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      if (auto why = code_decision(line))
        found.push_back("src/" + relative + ":" + std::to_string(number) + " " + *why + ": " +
                        line);
    }
  }
  std::sort(found.begin(), found.end());
  // A walk that found next to nothing would prove nothing.
  EXPECT_GT(files, 100u);
  std::string listed;
  for (const std::string& line : found)
    listed += line + "\n";
  EXPECT_TRUE(found.empty()) << found.size() << " lines decide a system code:\n" << listed;
}

}  // namespace
