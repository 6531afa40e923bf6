// Every gallery scene of every page and dialog, laid out with DirectWrite's measures at its own
// size, at the window's default size and at its least size, in both languages: no text is cut
// by its box and nothing is laid out past the window's edges.

#include <windows.h>

#include <gtest/gtest.h>

#include "windows/gallery/layout_check.h"

namespace quellmark {
namespace {

TEST(LayoutCheck, EveryTextOfEverySceneFitsItsBoxInsideTheWindow) {
  for (const gallery::LayoutProblem& problem : gallery::layout_problems())
    ADD_FAILURE() << problem.line;
}

}  // namespace
}  // namespace quellmark
