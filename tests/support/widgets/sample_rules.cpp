/*
 * Builds sample running apps and a rule table over them, with each row varied by its index alone.
 * The table gets its row keys up front and a callback that makes the row for a given index, so the
 * same index gives the same content each time.
 */
#include "support/widgets/sample_rules.h"

#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/rule_table.h"
#include "ui/widgets/styles.h"

namespace quellmark::testing {

using namespace toolkit;

std::vector<RunningApp> sample_running_apps(int count) {
  std::vector<RunningApp> apps;
  for (int i = 0; i < count; ++i) {
    const std::string path = "C:\\Apps\\App" + std::to_string(i) + ".exe";
    apps.push_back({"app" + std::to_string(i) + ".exe", {path, true, {}}, true, nullptr});
  }
  return apps;
}

// The row callback keeps apps and paths by reference and built as a pointer, so all three must
// outlive the table.
Element sample_rule_table(int rows, const std::vector<RunningApp>& apps,
                          platform::PathResolver& paths, int* built) {
  // Keys come from index-based paths of their own, not the paths shown, so they do not change with
  // apps.
  std::vector<std::uint64_t> keys;
  for (int i = 0; i < rows; ++i)
    keys.push_back(ui::path_row_key("C:\\Apps\\Rule" + std::to_string(i) + ".exe"));
  ui::RuleRows table{std::move(keys), [&apps, &paths, built](std::size_t i) -> Element {
                       if (built != nullptr) ++*built;
                       // With 2 apps and 4 rows, rows 0 and 1 take the apps' paths and row 3 shows
                       // C:\Apps\Tool3\tool3.exe.
                       const std::string path =
                           i < apps.size() ? apps[i].executable_path.text
                                           : "C:\\Apps\\Tool" + std::to_string(i) + "\\tool" +
                                                 std::to_string(i) + ".exe";
                       // Cycles of 3, 2 and 4 mix the looks: row 0 is applied, High performance
                       // and true for the checkbox; row 1 is waiting, Balanced and false.
                       const char* tone = i % 3 == 0 ? "common.applied" : "common.waiting";
                       Element status = Container(Text(translate_or_key(tone)).size(12))
                                            .padding(Padding::symmetric(2, 8))
                                            .themed([tone](const Theme& t) {
                                              // tone points at a string literal, so the copied
                                              // pointer stays valid whenever the style is worked
                                              // out.
                                              return ui::status_pill_style(t, tone);
                                            });
                       std::vector<Element> extra;
                       extra.push_back(Text(i % 2 ? "Balanced" : "High performance"));
                       return ui::app_rule_table_row(
                           paths, path, apps, ui::AnimatedCheckbox(i % 4 != 1).into_element(),
                           std::move(status), std::move(extra),
                           Container(ui::remove_button(ui::send(static_cast<int>(i))))
                               .width(Length::fixed(80))
                               .align_x(Alignment::Center));
                     }};
  return ui::app_rule_table(translate_or_key("by_running_app.power_plan"), std::move(table),
                            translate_or_key("common.no_custom_rules"));
}

}  // namespace quellmark::testing
