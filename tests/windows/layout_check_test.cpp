// Every gallery scene of every page and dialog, laid out with DirectWrite's measures at its own
// size, at the window's default size and at its least size, in both languages: no text is cut
// by its box and nothing is laid out past the window's edges.

#include <windows.h>

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "windows/gallery/layout_check.h"

namespace quellmark {
namespace {

// Scenes still known to cut a text, each with what is left to mend. Every other scene must be
// clean; a scene on this list that comes out clean is taken off it.
const std::map<std::string, std::string>& unmended() {
  static const std::map<std::string, std::string> scenes = {
      {"power plans power-plan-tuning",
       "at the least window the 180-px sliders leave the percentage labels 4 px, and the AC "
       "preset title wraps beside its 280-px field"},
      {"power plans power-plan-tuning-preset", "the same rows as power-plan-tuning"},
      {"adaptive adaptive-priority",
       "at the least window the tier titles of the exclusion table wrap in 51-px columns"},
      {"features background-efficiency",
       "a labelled row's title wraps to two lines in the row's fixed 34 px at 580 px"},
      {"features priority-separation",
       "the registry value rows' titles wrap in their 34-px rows, and the long value with them"},
      {"frame frame-unsaved-by-activity",
       "the Traditional Chinese plan titles wrap in their 34-px rows at the least window"},
      {"pages process-rulesets", "the Traditional Chinese reset glyph is 14 px in a 12-px box"},
      {"pages process-rulesets-all", "the same reset glyph as process-rulesets"},
  };
  return scenes;
}

TEST(LayoutCheck, EveryTextOfEverySceneFitsItsBoxInsideTheWindow) {
  const std::vector<gallery::LayoutProblem> problems = gallery::layout_problems();
  std::set<std::string> still_cut;
  for (const gallery::LayoutProblem& problem : problems) {
    if (unmended().contains(problem.scene)) {
      still_cut.insert(problem.scene);
      continue;
    }
    ADD_FAILURE() << problem.line;
  }
  for (const auto& [scene, what] : unmended())
    EXPECT_TRUE(still_cut.contains(scene)) << scene << " is clean now: take it off the list";
}

}  // namespace
}  // namespace quellmark
