// Dependencies between the folders of src/ point down only. This reads every #include of every
// file under src/ and fails on one that reaches a folder above its own, so a cycle between
// layers cannot come back unnoticed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

// Rooms in the order of ARCHITECTURE.md's Layers table, lowest first. A row with two folders is
// one room. Adapters and the entry are handled apart.
struct Room {
  std::string_view prefix;  // path under src/, ending in '/'
  int rank;
};
constexpr Room kRooms[] = {
    {"core/", 0},     {"platform/", 1}, {"settings/", 2}, {"observation/", 3},
    {"recovery/", 4}, {"control/", 5},  {"features/", 6}, {"adaptive/", 7},
    {"power/", 7},    {"runtime/", 8},  {"backend/", 9},  {"toolkit/", 10},
    {"ui/", 11},      {"ui/shell/", 13}, {"ui/app/", 13},   {"ui/pages/", 14},
};
// A page's state.h and face.h and what pages share sit below the shell: the application state
// holds every page's state and the shell's list asks every page's face, while a page's own views
// may use the shell.
constexpr int kPageStateRank = 12;
constexpr int kEntryRank = 15;

enum class Kind { Room, WindowsAdapter, PosixAdapter, Main, Entry, Unknown };

// "ui/pages/<page>/state.h" or "face.h" (or their .cpp), or anything in "ui/pages/shared/".
bool is_page_state(std::string_view path) {
  constexpr std::string_view pages = "ui/pages/";
  if (!path.starts_with(pages)) return false;
  path.remove_prefix(pages.size());
  const std::size_t slash = path.find('/');
  if (slash == std::string_view::npos) return false;
  if (path.substr(0, slash) == "shared") return true;
  const std::string_view name = path.substr(slash + 1);
  return name == "state.h" || name == "state.cpp" || name == "face.h" || name == "face.cpp";
}

struct Place {
  Kind kind = Kind::Unknown;
  int rank = -1;
  std::string_view name;
};

// Where a path under src/ ("runtime/runner.h") sits in the table.
Place place_of(std::string_view path) {
  if (path.starts_with("platform/windows/")) return {Kind::WindowsAdapter, -1, "platform/windows/"};
  if (path.starts_with("platform/posix/")) return {Kind::PosixAdapter, -1, "platform/posix/"};
  if (path == "main.cpp") return {Kind::Main, kEntryRank, "main.cpp"};
  if (path.find('/') == std::string_view::npos) return {Kind::Entry, kEntryRank, "the entry"};
  if (is_page_state(path)) return {Kind::Room, kPageStateRank, "a page's state"};
  const Room* best = nullptr;
  for (const Room& room : kRooms) {
    if (path.starts_with(room.prefix) && (!best || room.prefix.size() > best->prefix.size()))
      best = &room;
  }
  if (!best) return {};
  return {Kind::Room, best->rank, best->prefix};
}

// Why `from` may not include `to`, or nothing when it may.
std::optional<std::string> layer_violation(std::string_view from, std::string_view to) {
  const Place source = place_of(from);
  const Place target = place_of(to);
  if (source.kind == Kind::Unknown) return "its folder is not in the Layers table";
  if (target.kind == Kind::Unknown) return "the included folder is not in the Layers table";

  // The Win32 and POSIX back ends are the outer adapters: only the program entry reaches in.
  if (target.kind == Kind::WindowsAdapter) {
    if (source.kind == Kind::WindowsAdapter || source.kind == Kind::Main) return std::nullopt;
    return "only src/main.cpp and tests include src/platform/windows/";
  }
  if (target.kind == Kind::PosixAdapter) {
    if (source.kind == Kind::PosixAdapter) return std::nullopt;
    return "nothing includes src/platform/posix/";
  }
  if (source.kind == Kind::WindowsAdapter || source.kind == Kind::PosixAdapter) {
    // They implement the seam and the toolkit's interfaces, on the ground of core.
    const std::string_view room = target.name;
    if (room == "core/" || room == "platform/" || room == "toolkit/") return std::nullopt;
    return "a back end may include only core/, platform/ and toolkit/";
  }
  if (target.rank > source.rank) return "it includes a room above its own";
  return std::nullopt;
}

TEST(Layers, RuleTable) {
  struct Case {
    std::string_view from;
    std::string_view to;
    bool allowed;
  };
  const Case cases[] = {
      {"features/dynamic_priority_boost.h", "runtime/action_log.h", false},
      {"runtime/runner.h", "features/feature_pass.h", true},
      {"core/diagnostics_log.cpp", "platform/thread.h", false},
      {"platform/files.cpp", "core/text.h", true},
      {"settings/toml/document.cpp", "settings/enums.h", true},
      {"settings/settings.h", "settings/toml/document.h", true},
      {"control/property_control.cpp", "recovery/journal_records.h", true},
      {"recovery/journal_records.h", "control/property_control.h", false},
      {"adaptive/engine.h", "power/plan.h", true},
      {"power/plan.h", "features/feature_pass.h", true},
      {"features/feature_pass.h", "power/plan.h", false},
      {"ui/strings/strings.h", "runtime/runtime_shared.h", true},
      {"ui/strings/strings.h", "backend/handle.h", true},
      {"runtime/runner.h", "ui/strings/strings.h", false},
      {"ui/shell/frame.h", "ui/pages/home/dashboard.h", false},
      {"ui/app/app_state.h", "ui/pages/home/dashboard.h", false},
      {"ui/pages/home/home_page.cpp", "ui/app/app_state.h", true},
      {"ui/pages/home/home_page.cpp", "ui/shell/frame.h", true},
      {"ui/app/app_state.h", "ui/pages/home/state.h", true},
      {"ui/app/app_state.h", "ui/pages/power_rules/state.h", true},
      {"ui/app/page_list.h", "ui/pages/power_rules/face.h", true},
      {"ui/pages/power_rules/face.h", "ui/app/app_state.h", false},
      {"ui/shell/page_router.cpp", "ui/pages/by_activity/state.h", true},
      {"ui/pages/home/state.h", "ui/shell/frame.h", false},
      {"ui/pages/settings/state.cpp", "ui/app/app_state.h", false},
      {"ui/pages/shared/page_blocks.h", "ui/app/app_state.h", false},
      {"ui/pages/home/state_rows.h", "ui/app/app_state.h", true},
      {"ui/pages/home/dashboard.h", "ui/pages/home/state.h", true},
      {"ui/pages/process_list/state.h", "ui/pages/process_details/state.h", true},
      {"ui/shell/frame.h", "ui/app/app_state.h", true},
      {"ui/app/app_state.h", "ui/shell/tray.h", true},
      {"ui/widgets/select.h", "ui/pages/home/state.h", false},
      {"ui/pages/home/state.h", "ui/widgets/select.h", true},
      {"ui/pages/shared/page_blocks.h", "ui/widgets/blocks.h", true},
      {"toolkit/widget.h", "ui/theme.h", false},
      {"platform/windows/d2d_renderer.h", "toolkit/renderer.h", true},
      {"platform/windows/window_host.cpp", "platform/windows/wide.h", true},
      {"platform/windows/processes.cpp", "platform/processes.h", true},
      {"platform/windows/processes.cpp", "settings/settings.h", false},
      {"platform/posix/thread.cpp", "platform/thread.h", true},
      {"main.cpp", "platform/windows/processes.h", true},
      {"main.cpp", "program_entry.h", true},
      {"program_entry.cpp", "platform/windows/processes.h", false},
      {"program_entry.cpp", "runtime/runner.h", true},
      {"observation/process_lookup.h", "platform/windows/handle.h", false},
      {"runtime/runner.cpp", "program_entry.h", false},
      {"runtime/runner.cpp", "platform/posix/thread.cpp", false},
      {"gadgets/x.h", "core/result.h", false},
      {"core/result.h", "gadgets/x.h", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!layer_violation(c.from, c.to).has_value(), c.allowed) << c.from << " -> " << c.to;
  }
}

struct Include {
  std::string path;  // as written, or resolved beside the file for a bare name
  int line = 0;
};

// The target of an #include line ("a/b.h" or <a/b.h>), or nothing.
std::optional<std::string> include_target(std::string_view line) {
  auto skip_blanks = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  if (!line.starts_with('#')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with("include")) return std::nullopt;
  line.remove_prefix(7);
  skip_blanks();
  if (line.empty() || (line.front() != '"' && line.front() != '<')) return std::nullopt;
  const char close = line.front() == '"' ? '"' : '>';
  line.remove_prefix(1);
  const std::size_t end = line.find(close);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(0, end));
}

std::vector<Include> includes_of(const fs::path& source_root, const fs::path& file,
                                 std::string_view directory) {
  std::vector<Include> found;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::optional<std::string> target = include_target(line);
    if (!target) continue;
    // A bare name is found beside the including file first.
    if (target->find('/') == std::string::npos && !directory.empty()) {
      std::string beside = std::string(directory) + "/" + *target;
      if (fs::is_regular_file(source_root / beside)) target = std::move(beside);
    }
    found.push_back({std::move(*target), number});
  }
  return found;
}

TEST(Layers, IncludeLinesAreRecognised) {
  EXPECT_EQ(include_target("#include \"core/result.h\""), "core/result.h");
  EXPECT_EQ(include_target("  #  include <platform/thread.h>  // why"), "platform/thread.h");
  EXPECT_EQ(include_target("#include\t\"a.h\""), "a.h");
  EXPECT_EQ(include_target("// #include \"runtime/runner.h\""), std::nullopt);
  EXPECT_EQ(include_target("#pragma once"), std::nullopt);
  EXPECT_EQ(include_target("#include \"unterminated.h"), std::nullopt);
}

TEST(Layers, NoIncludeReachesARoomAbove) {
  const fs::path src = fs::path(QUELLMARK_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src)) << src.string();

  std::vector<std::string> violations;
  std::size_t files = 0;
  std::size_t project_includes = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = entry.path().extension().string();
    if (extension != ".h" && extension != ".cpp" && extension != ".inc") continue;
    ++files;
    const std::string relative = fs::relative(entry.path(), src).generic_string();
    const std::string directory = fs::path(relative).parent_path().generic_string();
    for (const Include& include : includes_of(src, entry.path(), directory)) {
      // System and library headers are not rooms.
      if (!fs::is_regular_file(src / include.path)) continue;
      ++project_includes;
      if (auto why = layer_violation(relative, include.path)) {
        violations.push_back("src/" + relative + ":" + std::to_string(include.line) +
                             " includes " + include.path + ": " + *why);
      }
    }
  }
  std::sort(violations.begin(), violations.end());

  // A walk that found next to nothing would prove nothing.
  EXPECT_GT(files, 100u);
  EXPECT_GT(project_includes, 500u);
  std::string listed;
  for (const std::string& violation : violations) listed += violation + "\n";
  EXPECT_TRUE(violations.empty()) << violations.size() << " includes break the layers:\n"
                                  << listed;
}

}  // namespace
