#include "observation/process_path.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_system.h"

namespace quellmark {
namespace {

TEST(ProcessPath, NormalizeTrimsUnicodeSpaceAndTurnsSlashes) {
  struct Case {
    std::string input, expected;
  };
  const Case cases[] = {
      {"C:/Games/App.exe", "C:\\Games\\App.exe"},
      {"  C:\\Games\\App.exe\t\r\n", "C:\\Games\\App.exe"},
      {"\xE3\x80\x80"
       "C:/x.exe"
       "\xC2\xA0",
       "C:\\x.exe"},                                  // U+3000 and U+00A0
      {"C:/a/../b//c.exe", "C:\\a\\..\\b\\\\c.exe"},  // nothing else is resolved
      {"\\\\?\\C:/X.EXE", "\\\\?\\C:\\X.EXE"},        // prefixes and case untouched
      {"\xE5\xBF\xAB.exe", "\xE5\xBF\xAB.exe"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalize_process_path(c.input), c.expected) << c.input;
}

TEST(ProcessPath, NamesEqualTrimmedIgnoresAsciiCaseOnly) {
  EXPECT_TRUE(names_equal_trimmed(" Notepad.EXE ", "notepad.exe"));
  EXPECT_FALSE(names_equal_trimmed("notepad.exe", "notepad.ex"));
  EXPECT_FALSE(names_equal_trimmed("\xC3\x84.exe", "\xC3\xA4.exe"));  // Ä vs ä
}

TEST(ProcessPath, MatchDecidesEqualAndDifferentTextsWithoutTheFileSystem) {
  testing::FakePathResolver files;
  // Same file named by an 8.3 name, through "..", or as a UNC path: all differ in more than case.
  files.existing = {{"C:\\PROGRA~1\\App\\app.exe", "\\\\?\\C:\\Program Files\\App\\app.exe"},
                    {"C:\\Program Files\\App\\app.exe", "\\\\?\\C:\\Program Files\\App\\app.exe"}};
  EXPECT_TRUE(process_paths_match(files, "C:/Games/App.exe", "C:\\Games\\App.exe"));
  EXPECT_TRUE(process_paths_match(files, "  C:\\Games\\App.exe ", "C:\\Games\\App.exe"));
  EXPECT_FALSE(
      process_paths_match(files, "C:\\PROGRA~1\\App\\app.exe", "C:\\Program Files\\App\\app.exe"));
  EXPECT_FALSE(process_paths_match(files, "C:\\Games\\..\\Games\\App.exe", "C:\\Games\\App.exe"));
  EXPECT_FALSE(process_paths_match(files, "\\\\pc\\c$\\App.exe", "C:\\App.exe"));
  EXPECT_FALSE(process_paths_match(files, "C:\\a.exe", "C:\\b.exe"));
  EXPECT_FALSE(process_paths_match(files, "C:\\\xC3\x84.exe", "C:\\\xC3\xA4.exe"));
  EXPECT_TRUE(files.resolved.empty());
}

TEST(ProcessPath, MatchResolvesPathsThatDifferOnlyInAsciiCase) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> existing;
    bool expected;
  };
  const std::string a = "C:\\Games\\App.exe", b = "c:/GAMES/app.EXE";
  const Case cases[] = {
      {"one existing file",
       {{a, "\\\\?\\C:\\Games\\App.exe"}, {b, "\\\\?\\C:\\Games\\App.exe"}},
       true},
      {"neither exists", {}, true},
      {"only one exists", {{a, "\\\\?\\C:\\Games\\App.exe"}}, false},
      {"two files in a case-sensitive folder",
       {{a, "\\\\?\\C:\\Games\\App.exe"}, {b, "\\\\?\\C:\\GAMES\\app.EXE"}},
       false},
      // The final paths are compared in their normalized forms too.
      {"final paths that differ in the kind of slash",
       {{a, "\\\\?\\C:\\Games\\App.exe"}, {b, "\\\\?\\C:/Games/App.exe"}},
       true},
      {"a final path with white space around it",
       {{a, "\\\\?\\C:\\Games\\App.exe"}, {b, " \\\\?\\C:\\Games\\App.exe\t"}},
       true},
  };
  for (const Case& c : cases) {
    testing::FakePathResolver files;
    files.existing = c.existing;
    EXPECT_EQ(process_paths_match(files, a, b), c.expected) << c.what;
    // The arguments are resolved as given, not their normalized forms.
    EXPECT_EQ(files.resolved, (std::vector<std::string>{a, b})) << c.what;
  }
}

// The rule lookups trim once and compare with trimmed_paths_match; on trimmed texts it must
// answer, and ask the file system, exactly as process_paths_match does.
TEST(ProcessPath, TrimmedMatchAgreesWithTheFullMatchOnTrimmedTexts) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"C:\\Games\\App.exe", "C:\\Games\\App.exe"},
      {"C:/Games/App.exe", "C:\\Games\\App.exe"},
      {"C:\\Games\\App.exe", "c:/GAMES/app.EXE"},
      {"C:\\Games\\App.exe", "C:\\Games\\Other.exe"},
      {"C:\\a.exe", "C:\\ab.exe"},
      {"Tool.exe", "tool.exe"},
      {"C:\\\xC3\x84.exe", "C:\\\xC3\xA4.exe"},
  };
  const std::vector<std::map<std::string, std::string>> file_systems = {
      {},
      {{"C:\\Games\\App.exe", "\\\\?\\C:\\Games\\App.exe"},
       {"c:/GAMES/app.EXE", "\\\\?\\C:\\Games\\App.exe"}},
      {{"C:\\Games\\App.exe", "\\\\?\\C:\\Games\\App.exe"}},
  };
  for (const auto& existing : file_systems) {
    for (const auto& [a, b] : pairs) {
      testing::FakePathResolver full, trimmed;
      full.existing = existing;
      trimmed.existing = existing;
      EXPECT_EQ(trimmed_paths_match(trimmed, a, b), process_paths_match(full, a, b))
          << a << " / " << b;
      EXPECT_EQ(trimmed.resolved, full.resolved) << a << " / " << b;
    }
  }
}

TEST(ProcessPath, NormalizedEqualityWithoutBuildingTheText) {
  struct Case {
    std::string normalized, path;
    bool equal;
  };
  const Case cases[] = {
      {"C:\\x.exe", "C:\\x.exe", true},
      {"C:\\x.exe", " C:/x.exe\t", true},
      {"C:\\x.exe", "\xE3\x80\x80" "C:\\x.exe", true},
      {"C:\\x.exe", "c:\\x.exe", false},  // letter case is kept
      {"C:\\x.exe", "C:\\x.ex", false},
      {"C:/x.exe", "C:/x.exe", false},  // not a normalized text at all
      {"", "  ", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalized_path_equals(c.normalized, c.path), c.equal) << c.path;
    EXPECT_EQ(normalize_process_path(c.path) == c.normalized, c.equal) << c.path;
  }
}

TEST(ProcessPath, TwoDifferentMissingPathsDoNotMatch) {
  testing::FakePathResolver files;
  EXPECT_FALSE(process_paths_match(files, "C:\\missing\\one.exe", "C:\\missing\\two.exe"));
  EXPECT_FALSE(process_paths_match(files, "one.exe", "two.exe"));
  EXPECT_TRUE(process_paths_match(files, "Tool.exe", "tool.exe"));  // bare names equal but case
}

TEST(ProcessPath, LastComponentAndName) {
  struct Case {
    std::string path;
    std::optional<std::string> component;
  };
  const Case cases[] = {
      {"C:\\Games\\App.exe", "App.exe"},
      {"C:/Games/App.exe", "App.exe"},
      {"App.exe", "App.exe"},
      {"C:App.exe", "App.exe"},
      {"C:\\Games\\", std::nullopt},
      {"C:", std::nullopt},
      {"C:\\Games\\..", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto component = last_path_component(c.path);
    EXPECT_EQ(component ? std::optional<std::string>(*component) : std::nullopt, c.component)
        << c.path;
  }
  EXPECT_EQ(executable_name_of("C:\\x\\y.exe"), "y.exe");
  EXPECT_EQ(executable_name_of("C:\\x\\"), "C:\\x\\");
  EXPECT_EQ(executable_name_of("C:\\x\\\xFF.exe"), "C:\\x\\\xFF.exe");  // not valid UTF-8
}

TEST(ProcessPath, AbsoluteWindowsPaths) {
  struct Case {
    const char* path;
    bool absolute;
  };
  const Case cases[] = {
      {"C:\\Games\\App.exe", true}, {"d:/x.exe", true},       {"\\\\server\\share\\x.exe", true},
      {"\\\\?\\C:\\x.exe", true},   {"\\\\.\\pipe\\x", true}, {"C:x.exe", false},
      {"\\x.exe", false},           {"x.exe", false},         {"", false},
      {"..\\x.exe", false},         {"\\\\\\x", false},       {"1:\\x.exe", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_absolute_windows_path(c.path), c.absolute) << c.path;
}

}  // namespace
}  // namespace quellmark
