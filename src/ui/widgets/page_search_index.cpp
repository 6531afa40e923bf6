// What the sidebar's page search finds each page by: its label, its group's label, the texts of
// a few of its keys in the current language, and English keywords that find it in any language.

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ui/strings/strings.h"
#include "ui/widgets/page_nav.h"

namespace quellmark::ui {

namespace {

// What one page adds to its search text beyond the labels. The views own nothing: they point at
// the string literals in the table below, which live as long as the program, so entries cost no
// allocation and can be built as constants.
struct SearchEntry {
  // A fixed array rather than a vector, so that the table can be constexpr. Six is the longest key
  // list in use; an entry that needs more has to raise this size first. Slots past key_count hold
  // empty views.
  std::array<std::string_view, 6> keys{};
  // Tells filled slots from empty ones. Without it the empty views would be looked up as if they
  // were keys.
  std::size_t key_count = 0;
  // Added as it stands in every language, never translated. Capitals do no harm, since
  // page_matches_search lower-cases the whole text before it looks for a word.
  std::string_view keywords;
};

// Lets each table row list just the keys it has. An empty list is valid: such a page is found by
// its labels and keywords alone.
constexpr SearchEntry entry(std::initializer_list<std::string_view> keys,
                            std::string_view keywords) {
  SearchEntry e;
  // Fills slots from the front and counts as it goes: three keys land in slots 0 to 2 and leave
  // key_count at 3. A seventh key would write past the array, which the compiler rejects because
  // the table is evaluated as a constant.
  for (std::string_view key : keys) e.keys[e.key_count++] = key;
  e.keywords = keywords;
  return e;
}

// In page order, 0 to 33.
constexpr std::array<SearchEntry, kPageCount> kSearchEntries = {
    entry({"home.intro_1", "home.intro_2"},
          "overview summary current automation decision power plan cpu enabled rules"),
    entry({}, "power plan automation foreground focused app running app performance mode cpu "
              "load activity idle schedule time battery plugged ac dc"),
    entry({}, "quellmark features background efficiency background_efficiency Adaptive Engine "
              "foreground interactivity memory trim working set memory ram background restraint"),
    entry({}, "processor cpu controls core parking limiter background restriction affinity "
              "steering power boost ac dc battery e cores p cores"),
    entry({}, "priority control process thread dynamic boost io gpu memory launch registry ifeo "
              "scheduler base priority"),
    entry({}, "settings quellmark behaviour startup tray toggles action log detail fail "
              "suppression appearance language theme accent color palette"),
    entry({}, "advanced app suspension windows scheduler win32 priority separation quantum "
              "foreground boost registry"),
    entry({"by_activity.intro_1", "by_activity.intro_2", "by_activity.enable"},
          "idle active input keyboard mouse controller gamepad activity power plan battery "
          "plugged"),
    entry({"by_cpu_load.intro_1", "by_cpu_load.intro_2", "by_cpu_load.enable"},
          "cpu load usage threshold sustained power plan percent samples"),
    entry({"processor_power.help", "processor_power.performance_help",
           "processor_power.balanced_help", "processor_power.saver_help"},
          "core parking processor power boost min max ac dc battery plugged performance saver "
          "balanced"),
    entry({"process_priority.intro_1", "process_priority.intro_2",
           "process_priority.exclusions_help"},
          "process priority base priority normal below normal idle above normal high background "
          "foreground exclusion"),
    entry({"thread_priority.intro_1", "thread_priority.intro_2", "thread_priority.exclusions_help"},
          "thread priority time critical highest above normal normal below normal lowest idle "
          "background foreground exclusion"),
    entry({"dynamic_priority_boost.intro_1", "dynamic_priority_boost.intro_2",
           "dynamic_priority_boost.exclusions_help"},
          "dynamic priority boost process scheduler enabled disabled background foreground "
          "exclusion"),
    entry({"cpu_limiter.intro_1", "cpu_limiter.intro_2", "cpu_limiter.intro_3",
           "cpu_limiter.intro_4", "cpu_limiter.intro_5", "cpu_limiter.rules_help"},
          "cpu limiter allowed time duty cycle freeze resume background process audio video "
          "network stutter child job group"),
    entry({"cpu_sets_soft.intro_1", "cpu_sets_soft.intro_2", "cpu_allocation.rules_help"},
          "cpu sets soft preferred processors per app foreground"),
    entry({"process_list.title"},
          "running processes pid process rules priority gpu cpu affinity efficiency policy "
          "overview"),
    entry({"adaptive_engine.intro_1", "adaptive_engine.intro_2", "adaptive_engine.intro_3"},
          "adaptive engine power saving background_efficiency Adaptive Engine cpu scheduling "
          "powersave balanced performance speed foreground boost background priority cpu spike "
          "stutter battery background"),
    entry({"background_efficiency.intro_1", "background_efficiency.intro_2",
           "background_efficiency.intro_3", "background_efficiency.foreground_detection_help",
           "common.visible_window_detection_help", "background_efficiency.custom_rules_help"},
          "efficiency mode background_efficiency qos throttle background priority exclusion "
          "custom_rules"),
    entry({"app_suspension.intro_1", "app_suspension.intro_2", "app_suspension.intro_3",
           "app_suspension.suspendable_help"},
          "suspend freeze thaw resume background app process job object delay network audio"),
    entry({"by_running_app.intro_1", "by_running_app.intro_2", "by_running_app.intro_3",
           "by_running_app.rules_help"},
          "running app performance mode power plan process game gaming active restore"),
    entry({"io_priority.intro_1", "io_priority.intro_2", "io_priority.enable",
           "io_priority.foreground_detection", "io_priority.exclusions_help"},
          "io i/o disk storage priority low very low background foreground detection default "
          "exclusion"),
    entry({"gpu_priority.intro_1", "gpu_priority.intro_2", "gpu_priority.enable",
           "gpu_priority.foreground_detection", "gpu_priority.exclusions_help"},
          "gpu graphics scheduling priority d3dkmt idle below normal above normal foreground "
          "detection background default exclusion"),
    entry({"memory_priority.intro_1", "memory_priority.intro_2", "memory_priority.enable",
           "memory_priority.foreground_detection", "memory_priority.exclusions_help"},
          "memory priority page priority ram paging working set very low low medium background "
          "foreground detection default exclusion"),
    entry({"memory_trim.intro_1", "memory_trim.intro_2", "memory_trim.intro_3"},
          "memory ram trim working set idle background exclusion"),
    entry({"processor_affinity_hard.intro_1", "processor_affinity_hard.intro_2",
           "processor_affinity_hard.warning", "cpu_allocation.rules_help"},
          "processor affinity hard allowed processors per app foreground"),
    entry({"by_foreground.intro_1", "by_foreground.intro_2", "by_foreground.enable"},
          "foreground focused app process window power plan priority rule"),
    entry({"by_time.intro_1", "by_time.intro_2", "by_time.enable"},
          "time schedule clock date weekday overnight power plan"),
    entry({"action_log.intro_1", "action_log.intro_2"},
          "log action history details csv export skipped failed applied restored reason"),
    entry({"settings.intro_1", "settings.intro_2", "settings.action_log_mode_full_help",
           "settings.failure_suppression_threshold_help"},
          "quellmark behaviour startup tray automation toggle action log detail fail failure "
          "suppression export import"),
    entry({}, "language appearance theme dark light system accent color palette localization "
              "display ui sidebar enabled feature counts status cards pills"),
    entry({"settings.expose_all_priority_values_help"},
          "experimental features process priority realtime advanced priority values"),
    entry({"timer_resolution.intro_1", "timer_resolution.intro_2", "timer_resolution.warning"},
          "timer resolution ntsettimerresolution scheduler latency wakeups battery high resolution "
          "timer foreground process rule"),
    entry({"settings.win32_priority_separation_quantum_duration_help",
           "settings.win32_priority_separation_quantum_behaviour_help",
           "settings.win32_priority_separation_foreground_boost_help"},
          "win32 priority separation windows scheduler quantum foreground boost games gaming "
          "registry"),
    entry({"about.intro_1", "about.intro_2"},
          "about version project quellmark update automatic check startup stable pre-release "
          "channel"),
};

}  // namespace

// Joins everything a page can be found by into one string. Since page_matches_search looks for
// each query word separately, one word may hit the label and another the keywords: "weekday" finds
// the time schedule page by its keywords in any language, and a word of the translated label
// beside it still matches. The text keeps its capitals, so a caller must lower-case it before
// comparing it with a lowered query. It is rebuilt on every call, and a search calls this for the
// sections as well as for the pages under them.
std::string build_search_index(Page page) {
  // The table is indexed by page id, so its rows must stay in id order. A row out of place still
  // compiles, but its page would then be found by another page's words. A row left off the end
  // would compile too, leaving the last page an empty entry and only its labels to match.
  const SearchEntry& e = kSearchEntries[page_id(page)];
  // With the group's label included, typing a group's name finds the pages in that group, even
  // those whose own label and keywords do not mention it.
  std::string text = nav_label(page) + " " + nav_label(page_nav_group(page));
  // Stops at key_count, not at the size of the array, so unused slots add nothing.
  for (std::size_t i = 0; i < e.key_count; ++i) {
    // As stored: placeholders stay unfilled, and a key no table has stands for itself.
    text += ' ';
    text += translate_or_key(e.keys[i]);
  }
  // The blank keeps the last translated text and the first keyword apart. Without it "plan"
  // followed by "time" would read "plantime", and a search for "nti" would match across the join.
  // Query words hold no white space, so no word can reach over a blank.
  text += ' ';
  text += e.keywords;
  return text;
}

}  // namespace quellmark::ui
