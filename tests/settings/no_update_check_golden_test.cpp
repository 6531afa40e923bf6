// The settings file the Windows tests, the idle benchmark and scripts/run start the program with:
// the defaults as the writer writes them, with the update check off, so nothing contacts the
// network.

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "settings_test_support.h"

namespace quellmark {
namespace {

TEST(SettingsGolden, TheCopyWithoutUpdateCheckIsTheWritersDefaults) {
  Settings settings = default_settings();
  settings.general.check_for_updates = false;
  const std::string golden = settings_testing::read_golden("no_update_check.toml");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(settings_testing::document_of(settings), golden);
}

}  // namespace
}  // namespace quellmark
