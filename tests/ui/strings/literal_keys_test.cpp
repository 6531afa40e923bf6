// Every key the program's sources pass as a literal to the lookup is in both tables, so no view
// shows a raw key for a text someone forgot to write.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ui/strings/strings.h"
#include "test_paths.h"

namespace quellmark {
namespace {

struct Call {
  std::string_view function;
  std::size_t key_argument;  // which argument holds the key
};
constexpr Call kLookups[] = {
    {"translate_or_key", 0},
    {"translate", 1},
    {"translate_borrowed_key", 1},
    {"translate_literal_key", 1},
};

bool identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The source with comments and the insides of string literals blanked out, offsets kept, so
// names are found only in code and a commented-out call is not collected.
std::string code_only(std::string_view source) {
  std::string out(source);
  std::size_t i = 0;
  auto blank = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to && k < out.size(); ++k)
      if (out[k] != '\n') out[k] = ' ';
  };
  while (i < out.size()) {
    if (out[i] == '"' && i > 0 && out[i - 1] == 'R') {
      const std::size_t open = out.find('(', i);
      if (open == std::string::npos) break;
      const std::string close = ")" + out.substr(i + 1, open - i - 1) + "\"";
      const std::size_t end = out.find(close, open);
      const std::size_t stop = end == std::string::npos ? out.size() : end + close.size() - 1;
      blank(i + 1, stop);
      i = stop + 1;
    } else if (out[i] == '"' || out[i] == '\'') {
      const char quote = out[i];
      std::size_t k = i + 1;
      while (k < out.size() && out[k] != quote && out[k] != '\n') k += out[k] == '\\' ? 2 : 1;
      blank(i + 1, k);
      i = k + 1;
    } else if (out.compare(i, 2, "//") == 0) {
      const std::size_t end = out.find('\n', i);
      blank(i, end == std::string::npos ? out.size() : end);
      i = end == std::string::npos ? out.size() : end;
    } else if (out.compare(i, 2, "/*") == 0) {
      const std::size_t end = out.find("*/", i + 2);
      const std::size_t stop = end == std::string::npos ? out.size() : end + 2;
      blank(i, stop);
      i = stop;
    } else {
      ++i;
    }
  }
  return out;
}

// The literal keys of every lookup call in `source`: the key argument when it is one plain
// string literal (a key composed at run time is not a literal and is not collected).
std::vector<std::string> literal_keys(std::string_view source) {
  const std::string code = code_only(source);
  std::vector<std::string> keys;
  for (const Call& call : kLookups) {
    for (std::size_t at = code.find(call.function); at != std::string::npos;
         at = code.find(call.function, at + 1)) {
      const std::size_t end = at + call.function.size();
      if ((at > 0 && identifier_char(code[at - 1])) ||
          (end < code.size() && identifier_char(code[end])))
        continue;
      std::size_t i = end;
      while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
      if (i >= code.size() || code[i] != '(') continue;
      // The arguments' byte ranges, split at top-level commas.
      std::vector<std::pair<std::size_t, std::size_t>> arguments{{i + 1, i + 1}};
      int depth = 0;
      for (++i; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '(' || c == '{' || c == '[') ++depth;
        if (c == ')' || c == '}' || c == ']') {
          if (depth == 0) break;
          --depth;
        }
        if (c == ',' && depth == 0) {
          arguments.back().second = i;
          arguments.emplace_back(i + 1, i + 1);
        }
      }
      arguments.back().second = i;
      if (call.key_argument >= arguments.size()) continue;
      auto [from, to] = arguments[call.key_argument];
      while (from < to && std::isspace(static_cast<unsigned char>(code[from]))) ++from;
      while (to > from && std::isspace(static_cast<unsigned char>(code[to - 1]))) --to;
      // One plain literal: quotes at both ends and nothing but its blanked inside between.
      if (to - from < 2 || code[from] != '"' || code[to - 1] != '"') continue;
      if (code.substr(from + 1, to - from - 2).find_first_not_of(' ') != std::string::npos)
        continue;
      keys.emplace_back(source.substr(from + 1, to - from - 2));
    }
  }
  return keys;
}

TEST(LiteralKeys, AreCollectedFromLookupCallsOnly) {
  const std::string source = R"cpp(
    auto a = translate_or_key("tray.exit");
    auto b = translate_literal_key(locale, "exit_prompt.title");
    auto c = translate(*current_locale(),
                       "common.none");
    auto d = translate_borrowed_key(std::string_view(*locale), "nav.home");
    auto e = translate_or_key(prefix + ".intro_1");           // composed: not collected
    auto f = translate_or_key(keys[i]);                        // not a literal
    auto g = fill_placeholders(translate_or_key("status.loaded_power_plans"), {"count"}, {n});
    // translate_or_key("commented.out")
    /* translate_or_key("block.comment") */
    auto h = my_translate_or_key("other.function");
    auto i = translate_or_key ( "spaced.call" );
    auto j = translate("zh-TW", "settings.refresh");
    std::string s = "translate_or_key(\"inside.a.string\")";
  )cpp";
  const std::vector<std::string> expected = {
      "tray.exit", "status.loaded_power_plans", "spaced.call", "common.none", "settings.refresh",
      "nav.home", "exit_prompt.title"};
  EXPECT_EQ(literal_keys(source), expected);
}

TEST(LiteralKeys, InTheProgramSourcesAreInBothTables) {
  const std::filesystem::path root = std::filesystem::path(QUELLMARK_SOURCE_DIR) / "src";
  ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
  std::size_t files = 0;
  std::size_t found = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".cpp" && extension != ".h") continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (const std::string& key : literal_keys(text.str())) {
      ++found;
      SCOPED_TRACE(entry.path().string());
      EXPECT_TRUE(translate("en", key).has_value()) << "no English text for " << key;
      EXPECT_TRUE(translate("zh-TW", key) && translate("zh-TW", key) != translate("en", key))
          << "no Traditional Chinese text for " << key;
    }
  }
  EXPECT_GT(files, 100u);
  std::printf("literal keys in %zu source files: %zu\n", files, found);
}

}  // namespace
}  // namespace quellmark
