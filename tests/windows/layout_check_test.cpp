// Every gallery scene of every page and dialog, laid out with DirectWrite's measures at its own
// size, at the window's default size and at its least size, in both languages: no text is cut
// by its box and nothing is laid out past the window's edges.

#include <windows.h>

#include <gtest/gtest.h>

#include "windows/gallery/layout_check.h"

namespace quellmark {
namespace {

TEST(LayoutCheck, EveryTextOfEverySceneFitsItsBoxInsideTheWindow) {
  const std::vector<std::string> problems = gallery::layout_problems();
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
  EXPECT_TRUE(problems.empty());
}

}  // namespace
}  // namespace quellmark
