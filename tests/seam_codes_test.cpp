// What a system number means is decided in the seam (src/platform/), which hands out kinds and
// types of its own. This reads every file under src/ and fails on the shapes a number handed out
// or decided in the wrong place takes: in an interface header of the seam, a bare integer as a
// call's error channel, as a field or result named for a code or status, or as the answer of a
// change; above the seam, a literal shaped like an NTSTATUS or HRESULT, a code, error or status
// compared with a number or a constant of its own, a `case` of a number in a switch over one, an
// access mask written as a number, or a name for one of the Win32 codes the callers once told
// apart. A short list of exceptions names why each may stay.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

// Where a file stands towards the seam.
enum class Place {
  Interface,     // a header of src/platform/ itself: the seam's interface
  Seam,          // the rest of src/platform/: the seam's own code, where numbers are decided
  AboveTheSeam,  // everything else
};

Place place_of(std::string_view relative) {
  if (!relative.starts_with("platform/")) return Place::AboveTheSeam;
  const std::string_view rest = relative.substr(9);
  return rest.find('/') == std::string_view::npos && rest.ends_with(".h") ? Place::Interface
                                                                          : Place::Seam;
}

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

// A word in either case, for std::regex, which has no case-insensitive group.
std::string any_case(std::string_view word) {
  std::string out;
  for (const char c : word) {
    const char upper = static_cast<char>(c - 'a' + 'A');
    out += std::string("[") + c + upper + "]";
  }
  return out;
}

const std::string kCodeWord =
    "(?:" + any_case("code") + "|" + any_case("error") + "|" + any_case("status") + ")";
// A name that holds a code: `status`, `last_error`, `LastError`, `ac_line_status`.
const std::string kCodeName = "\\w*" + kCodeWord + "\\w*";
const std::string kNumber = "(?:0[xX][0-9a-fA-F]+|[0-9]+)[uUlL]*\\b";
// Not 0: comparing with 0 asks whether a call failed, which says nothing about the number.
const std::string kNonZero = "(?:0[xX]0*[1-9a-fA-F][0-9a-fA-F]*|[1-9][0-9]*)[uUlL]*\\b";
// A constant of the caller's own: the seam's, named through platform::, are its to decide.
const std::string kConstant = "k[A-Z]\\w*";

// What the file's text reads as, line after line; a switch's subject carries to its cases.
class Reader {
 public:
  Reader(Place place, bool header) : place_(place), header_(header) {}

  std::optional<std::string> decision(std::string_view line) {
    const std::string code = code_of(line);
    if (place_ == Place::AboveTheSeam) return above_the_seam(code);
    if (place_ == Place::Interface) return in_the_interface(code);
    return std::nullopt;
  }

 private:
  std::optional<std::string> above_the_seam(const std::string& code) {
    static const std::regex kSystemShaped("\\b0[xX][8cC][0-9a-fA-F]{7}[uUlL]*\\b");
    static const std::regex kAccessMask(
        "[aA]ccess.*\\b0[xX][0-9a-fA-F]+|\\b0[xX][0-9a-fA-F]+.*[aA]ccess|"
        "\\bopen_(?:process|thread)\\s*\\(.*\\b0[xX][0-9a-fA-F]+");
    static const std::regex kComparedAfter(
        "(?:^|\\W)" + kCodeName + "(?:\\(\\))?\\s*[!=]=\\s*(?:" + kNonZero + "|" + kConstant + ")");
    static const std::regex kComparedBefore("(?:^|[^\\w:])(?:" + kNonZero + "|" + kConstant +
                                            ")\\s*[!=]=\\s*(?:\\w+(?:\\.|->))*" + kCodeName +
                                            "\\b(?!\\s*(?:[.(\\[]|->))");
    // A failed Result's error compared with any number, 0 included.
    static const std::regex kErrorCompared("\\berror\\(\\)\\s*[!=]=\\s*" + kNumber);
    static const std::regex kSwitch("\\bswitch\\s*\\((.*)\\)");
    static const std::regex kSubjectIsCode(kCodeWord + "\\w*(?:\\(\\))?\\s*$");
    static const std::regex kNumberCase("\\bcase\\s+" + kNumber + "\\s*:");
    static const std::regex kSeamConstant(
        "\\b(?:win32_error|power_error|suspension_error)::|\\bkStillActive\\b");
    // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_NOT_SUPPORTED,
    // ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER, ERROR_MORE_DATA, ERROR_NO_MORE_ITEMS.
    static const std::regex kOwnConstant(
        "constexpr\\s+(?:std::)?uint32_t\\s+k\\w*(?:Denied|NotFound|Buffer|MoreData|MoreItems|"
        "Parameter|NotSupported|Error|Status|Code)\\w*\\s*=\\s*(?:2|3|5|50|87|122|234|259)[uU]?\\s*"
        ";");

    // The regular expressions run only on lines that could match: the walk reads every file.
    const bool hex = code.find("0x") != std::string::npos || code.find("0X") != std::string::npos;
    if (hex && std::regex_search(code, kSystemShaped))
      return "holds an NTSTATUS- or HRESULT-shaped number";
    if (hex &&
        (code.find("ccess") != std::string::npos || code.find("open_") != std::string::npos) &&
        std::regex_search(code, kAccessMask))
      return "writes an access mask as a number";
    if (code.find("constexpr") != std::string::npos && std::regex_search(code, kOwnConstant))
      return "declares its own system code";
    if ((code.find("_error::") != std::string::npos ||
         code.find("kStillActive") != std::string::npos) &&
        std::regex_search(code, kSeamConstant))
      return "names a system code constant";
    if (code.find("==") != std::string::npos || code.find("!=") != std::string::npos) {
      if (std::regex_search(code, kComparedAfter) || std::regex_search(code, kComparedBefore) ||
          std::regex_search(code, kErrorCompared))
        return "compares a system code";
    }
    std::smatch subject;
    if (code.find("switch") != std::string::npos && std::regex_search(code, subject, kSwitch))
      switch_over_code_ = std::regex_search(subject[1].str(), kSubjectIsCode);
    if (switch_over_code_ && code.find("case") != std::string::npos &&
        std::regex_search(code, kNumberCase))
      return "tells a system code apart by its number";
    if (header_) return hands_out_number_error(code);
    return std::nullopt;
  }

  // Any header: a Result whose error is a bare integer.
  static std::optional<std::string> hands_out_number_error(const std::string& code) {
    static const std::regex kNumberError("\\bResult<.*,\\s*(?:std::)?u?int[0-9]+_t\\s*>");
    if (code.find("Result<") != std::string::npos && std::regex_search(code, kNumberError))
      return "hands out a number as a call's error";
    return std::nullopt;
  }

  std::optional<std::string> in_the_interface(const std::string& code) {
    static const std::regex kCodeField(
        "^\\s*(?:virtual\\s+)?(?:static\\s+)?(?:const\\s+)?(?:std::optional<\\s*)?(?:std::)?"
        "u?int[0-9]+_t\\s*>?\\s+" +
        kCodeName + "\\s*[=;({]");
    static const std::regex kNumberAnswer(
        "^\\s*virtual\\s+(?:std::)?u?int[0-9]+_t\\s+(?:begin|end|set|enable|adjust|apply|start|"
        "stop)_\\w*\\s*\\(");
    if (const auto number_error = hands_out_number_error(code)) return number_error;
    if (code.find("int") == std::string::npos) return std::nullopt;
    if (std::regex_search(code, kCodeField)) return "hands out a system code as a number";
    if (std::regex_search(code, kNumberAnswer)) return "answers a change with a bare number";
    return std::nullopt;
  }

  Place place_;
  bool header_;
  bool switch_over_code_ = false;
};

// The lines that may keep their shape, and why.
struct Exception {
  std::string_view file;      // relative to src/
  std::string_view fragment;  // a line of the file holding this is let through
  std::string_view reason;
};

constexpr Exception kExceptions[] = {
    {"platform/os_error.h", "std::uint32_t code",
     "the system's code beside the kind the seam decided, for the texts that quote it"},
    {"platform/process_control_error.h", "std::uint32_t code",
     "the failed call's code beside its kind, quoted in the failure's text"},
    {"platform/native_priority.h", "std::uint32_t",
     "native writes answer an NTSTATUS, which nt_status_kind beside them classifies"},
    {"platform/process_control.h", "std::uint32_t",
     "the native priority calls answer an NTSTATUS, classified by nt_status_kind and nt_success"},
    {"platform/audio_sessions.h", "std::uint32_t code",
     "the HRESULT of a failed audio setup step, quoted in its text only"},
    {"platform/shell.h", "std::",
     "dialog and COM results, quoted in the texts of a failed dialog, sheet or start only"},
    {"platform/connection_tables.h", "std::uint32_t",
     "the statistics calls' statuses, quoted in the network texts only"},
    {"platform/registry.h", "registry_dword_of",
     "the seam's own decoder of a value's bytes, answering the code a registry read reports"},
    {"recovery/power_plans.cpp", "guid(0x",
     "the first field of a power scheme's GUID, not a status"},
};

struct Found {
  std::string where;  // file:line
  std::string why;
  std::string line;
};

struct Scan {
  std::vector<Found> found;
  std::vector<bool> exception_used = std::vector<bool>(std::size(kExceptions), false);
  std::size_t files = 0;
};

std::optional<std::size_t> exception_for(std::string_view relative, std::string_view line) {
  for (std::size_t i = 0; i < std::size(kExceptions); ++i) {
    if (relative == kExceptions[i].file && line.find(kExceptions[i].fragment) != line.npos)
      return i;
  }
  return std::nullopt;
}

// Every line under `src` that takes one of the shapes, exceptions left out.
Scan scan_sources(const fs::path& src) {
  Scan scan;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = entry.path().extension().string();
    if (extension != ".h" && extension != ".cpp" && extension != ".inc") continue;
    const std::string relative = fs::relative(entry.path(), src).generic_string();
    ++scan.files;
    Reader reader(place_of(relative), extension == ".h");
    std::ifstream in(entry.path(), std::ios::binary);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      const std::optional<std::string> why = reader.decision(line);
      if (!why) continue;
      if (const auto excepted = exception_for(relative, line)) {
        scan.exception_used[*excepted] = true;
        continue;
      }
      scan.found.push_back({relative + ":" + std::to_string(number), *why, line});
    }
  }
  std::sort(scan.found.begin(), scan.found.end(),
            [](const Found& a, const Found& b) { return a.where < b.where; });
  return scan;
}

std::string listed(const std::vector<Found>& found) {
  std::string text;
  for (const Found& f : found)
    text += "src/" + f.where + " " + f.why + ": " + f.line + "\n";
  return text;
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
      // Any number but 0 compared with a code is a decision about it.
      {"  if (code == 52) return;", true},
      {"  if (result != 0) return result;", false},
      {"constexpr std::uint32_t kInvalidData = 13;", false},
      {"inline constexpr std::uint32_t kSteadyFrequencyEvery = 5;", false},
      {"constexpr std::uint32_t kPathNotFound = 3;", true},
      {"    if (walk.Last_Error == 18 || LastError == 2) return;", true},
      {"    case 2: return b;", false},
      // What the old reading missed: suffixes, hex, named constants and other names.
      {"  if (code == 5u) return;", true},
      {"  if (status == 0xC0000022) return denied();", true},
      {"  if (last_error != kNoMoreFiles) return;", true},
      {"  if (kNoMoreFiles == walk.error) break;", true},
      {"  const bool sure = row.creation_time.error() != 0;", true},
      {"  if (frozen.error().kind == SuspensionError::Kind::FreezeUnsupported) return;", false},
      {"  if (snapshot.status_generation != 0) return;", false},
      {"  if (row.operational_status == platform::kInterfaceStatusUp) return;", false},
      {"  if (platform::kInterfaceStatusUp != row.operational_status) return;", false},
      {"  if (placed.status.failed_actions != 0) return;", false},
      {"  return (status & 0x80000000u) == 0;", true},
      {"  const std::uint64_t key = created * 0x9E3779B97F4A7C15ull;", false},
      {"  auto opened = processes.open_process(pid, 0x1000);", true},
      {"  auto opened = processes.open_process(pid, access::kQueryLimitedInformation);", false},
      {"  return {{0x1200, 0}, 1, RequiredProcessAccess::SetInformation};", true},
      {"  return {{kQuery | access::kSetInformation, 0}, 1, "
       "RequiredProcessAccess::SetInformation};",
       false},
  };
  for (const Case& c : cases) {
    Reader reader(Place::AboveTheSeam, false);
    EXPECT_EQ(reader.decision(c.line).has_value(), c.flagged) << c.line;
  }
}

TEST(SeamCodes, InterfaceLinesThatHandOutANumberAreRecognised) {
  struct Case {
    const char* line;
    bool flagged;
  };
  const Case cases[] = {
      {"  virtual Result<TimerCapabilities, std::uint32_t> device_caps() = 0;", true},
      {"  virtual std::uint32_t begin_period(std::uint32_t milliseconds) = 0;", true},
      {"  virtual std::optional<std::uint8_t> ac_line_status() = 0;", true},
      {"  std::uint32_t status = 0;  // CStatus", true},
      {"  std::int32_t error_code;", true},
      {"  virtual OsResult<void> begin_period(std::uint32_t milliseconds) = 0;", false},
      {"  virtual OsResult<std::uint32_t> priority_class(ProcessHandle& process) = 0;", false},
      {"  virtual std::uint32_t process_id() const = 0;", false},
      {"  virtual std::optional<AcLine> ac_line() = 0;", false},
      {"OsErrorKind win32_error_kind(std::uint32_t code);", false},
      {"  bool valid = false;", false},
  };
  for (const Case& c : cases) {
    Reader reader(Place::Interface, true);
    EXPECT_EQ(reader.decision(c.line).has_value(), c.flagged) << c.line;
  }
}

TEST(SeamCodes, ACaseOfANumberCountsOnlyInASwitchOverACode) {
  struct Case {
    std::vector<const char*> lines;
    bool flagged;
  };
  const Case cases[] = {
      {{"  switch (code) {", "    case 5:"}, true},
      {{"  switch (opened.error().code) {", "    case 0x57:"}, true},
      {{"  switch (GetLastError()) {", "    case 2u:"}, true},
      {{"  switch (status) {", "    case Status::Running:"}, false},
      {{"  switch (index) {", "    case 2:"}, false},
      {{"  switch (error.kind) {", "    case 1:"}, false},
  };
  for (const Case& c : cases) {
    Reader reader(Place::AboveTheSeam, false);
    bool flagged = false;
    for (const char* line : c.lines)
      flagged = reader.decision(line).has_value() || flagged;
    EXPECT_EQ(flagged, c.flagged) << c.lines.front();
  }
}

// The forms each case took before the seam typed it, planted in a copy of the tree, are found;
// the typed forms that replaced them are not.
TEST(SeamCodes, EachFormerDecisionPlantedInACopyIsFound) {
  struct Case {
    const char* file;  // relative to the copy's src/
    const char* text;
    bool found;
  };
  const Case cases[] = {
      {"adaptive/adaptive_load.h", "inline constexpr std::uint32_t kPdhInvalidData = 0xC0000BBA;\n",
       true},
      {"adaptive/adaptive_load.cpp", "    if (status == kPdhInvalidData) return {};\n", true},
      {"adaptive/gpu_items.cpp", "    if (item.status != 0 && item.status != 1) continue;\n", true},
      {"observation/dashboard_metrics.cpp",
       "  if (reading->status != 0 && reading->status != 1) return std::nullopt;\n", true},
      {"ui/shell/page_header.cpp",
       "  if (ac_line_status == 0) return PowerProfile::OnBattery;\n"
       "  if (ac_line_status == 1) return PowerProfile::PluggedIn;\n",
       true},
      {"power/power_plan_decision.cpp", "  if (ac_line_status == 1) return PowerLine::Ac;\n", true},
      {"observation/process_snapshot.h",
       "  Result<std::uint64_t, std::uint32_t> creation_time = Err<std::uint32_t>{0};\n", true},
      {"ui/pages/process_list/process_rows.cpp",
       "  const bool opened = row.creation_time.has_value() || row.creation_time.error() != 0;\n",
       true},
      {"platform/system_timer.h",
       "  virtual std::uint32_t begin_period(std::uint32_t milliseconds) = 0;\n", true},
      {"platform/system_timer_end.h",
       "  virtual std::uint32_t end_period(std::uint32_t milliseconds) = 0;\n", true},
      {"platform/system_info.h", "  std::uint32_t status = 0;  // CStatus\n", true},
      {"platform/power_source.h", "  virtual std::optional<std::uint8_t> ac_line_status() = 0;\n",
       true},
      {"control/process_target.cpp",
       "      return {{0x1200, 0}, 1, RequiredProcessAccess::SetInformation};\n", true},
      {"control/thread_calls.h",
       "inline constexpr std::uint32_t kThreadControlAccess = 0x100060;\n", true},
      // The typed forms.
      {"adaptive/typed_load.cpp",
       "    if (error.kind == platform::OsErrorKind::NoDataYet) return {};\n"
       "    if (!item.valid) continue;\n",
       false},
      {"ui/shell/typed_header.cpp",
       "  if (ac_line == platform::AcLine::Offline) return PowerProfile::OnBattery;\n", false},
      {"ui/pages/process_list/typed_rows.cpp",
       "      row.creation_time.has_value() || row.creation_time.error() == "
       "TimesUnread::ReadFailed;\n",
       false},
      {"platform/typed_timer.h",
       "  virtual OsResult<void> begin_period(std::uint32_t milliseconds) = 0;\n"
       "  virtual std::optional<AcLine> ac_line() = 0;\n  bool valid = false;\n",
       false},
      {"control/typed_target.cpp",
       "      return {{kQuery | access::kSetInformation, 0}, 1, "
       "RequiredProcessAccess::SetInformation};\n",
       false},
      // The seam itself decides numbers.
      {"platform/counter_status.cpp", "  return status == kInvalidData ? NoDataYet : Failed;\n",
       false},
      {"platform/windows/power_source.cpp", "  if (status.ACLineStatus == 255) return {};\n",
       false},
  };
  quellmark::testing::TempDir copy;
  const fs::path src = copy / "src";
  for (const Case& c : cases) {
    fs::create_directories((src / c.file).parent_path());
    quellmark::testing::write_file(src / c.file, c.text);
  }
  const Scan scan = scan_sources(src);
  EXPECT_EQ(scan.files, std::size(cases));
  for (const Case& c : cases) {
    const bool found = std::any_of(scan.found.begin(), scan.found.end(), [&](const Found& f) {
      return f.where.starts_with(std::string(c.file) + ":");
    });
    EXPECT_EQ(found, c.found) << c.file << "\n" << listed(scan.found);
  }
}

TEST(SeamCodes, NoFileAboveTheSeamDecidesWhatASystemCodeMeans) {
  const fs::path src = fs::path(QUELLMARK_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src)) << src.string();
  const Scan scan = scan_sources(src);
  // A walk that found next to nothing would prove nothing.
  EXPECT_GT(scan.files, 100u);
  EXPECT_TRUE(scan.found.empty()) << scan.found.size() << " lines decide a system code:\n"
                                  << listed(scan.found);
  // An exception nothing needs any more goes.
  for (std::size_t i = 0; i < std::size(kExceptions); ++i)
    EXPECT_TRUE(scan.exception_used[i])
        << kExceptions[i].file << " no longer holds \"" << kExceptions[i].fragment << "\"";
}

}  // namespace
