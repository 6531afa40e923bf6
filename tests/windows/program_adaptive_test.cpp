// quellmark.exe on the virtual display, its Adaptive Engine page used as a user would through
// xdotool: numbers typed and saved or refused, an edit discarded, a preset added in the editor and
// a custom rule typed in, each read back from the settings file. Controls are found with the
// program's own layout.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/paths.h"
#include "platform/windows/handle.h"
#include "settings/settings_file.h"
#include "ui/shell/frame.h"
#include "ui/pages/adaptive_engine/state.h"
#include "ui/pages/adaptive_engine/model.h"
#include "ui/shell/root_view.h"
#include "ui/widgets/app_picker_overlay.h"
#include "windows/support/program_run.h"
#include "windows/support/program_window.h"

namespace quellmark {
namespace {

using platform::windows::UniqueHandle;
using testing::ShownWindow;
using testing::xdotool;
using M = AdaptiveEngineMessage;
using Edit = std::function<void(AppState&)>;

// Dimmed by a dialog's backdrop: well below what the window showed without one.
bool dimmed_from(double bright, double now) { return now >= 0 && now < bright * 0.8; }

std::string section_of(const std::string& toml, const std::string& name) {
  const std::size_t at = toml.find("\n[" + name + "]\n");
  if (at == std::string::npos) return {};
  const std::size_t end = toml.find("\n[", at + 1);
  return toml.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// What the page's controls sent, done again to the state the locator lays out.
Edit page_message(AdaptiveEngineMessage message) {
  return [message](AppState& s) {
    update_adaptive_engine(s.adaptive_engine_page, s.settings, message, s.paths);
  };
}
Edit both(Edit first, Edit second) {
  return [first, second](AppState& s) {
    first(s);
    second(s);
  };
}

class ProgramAdaptive : public ::testing::Test {
 protected:
  void SetUp() override {
    process_ = testing::start_program(program_.exe, L"", program_.output());
    ASSERT_TRUE(process_);
    window_ = testing::find_program_window(GetProcessId(process_.get()));
    ASSERT_NE(window_, nullptr);
    // Wine cannot list power plans, so the start always brings the clean-up's notice.
    notice_ = startup_notice();
    ASSERT_NE(notice_.find("Adaptive power-plan recovery failed: "), std::string::npos) << notice_;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double under_notice = testing::client_brightness(window_);
    ASSERT_TRUE(click(shown(Page::Home, [this](AppState& s) { s.status = notice_; }),
                      exit_prompt_button_id("common.done")));
    ASSERT_TRUE(brightens(under_notice));
    bright_ = testing::client_brightness(window_);

    // The page lists no power plans, so no dialog comes with it.
    ASSERT_TRUE(click(shown(Page::Home), nav_entry_id(Page::QuellmarkFeatures)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(click(shown(Page::QuellmarkFeatures), nav_entry_id(Page::AdaptiveEngine)));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_GT(testing::client_brightness(window_), bright_ * 0.8);
  }
  void TearDown() override {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      EXPECT_TRUE(testing::exit_through_prompt(window_, process_.get()));
    }
  }

  std::string startup_notice() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      const std::string log = testing::read_file(program_.log());
      const std::size_t at = log.find(" [ERROR] pid=");
      if (at != std::string::npos) {
        const std::size_t text = log.find(' ', at + 13) + 1;
        return log.substr(text, log.find('\n', text) - text);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }

  ShownWindow shown(Page page, Edit then = {}) const {
    ShownWindow s;
    s.settings_file = program_.settings_file();
    s.page = page;
    s.then = std::move(then);
    return s;
  }
  ShownWindow on_page(Edit then = {}) const { return shown(Page::AdaptiveEngine, std::move(then)); }
  bool click(const ShownWindow& where, const std::string& id) {
    const auto point = testing::widget_on_screen(window_, where, id);
    if (!point) {
      ADD_FAILURE() << "no " << id << " in the window";
      return false;
    }
    const bool done = testing::xdotool_click(*point);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return done;
  }
  // Replaces what the focused field holds.
  bool type_over(const std::string& text) {
    const bool done = xdotool("key --delay 50 ctrl+a") &&
                      xdotool("type --delay 60 '" + text + "'");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return done;
  }
  ::testing::AssertionResult brightens(double dim) {
    const double now = testing::wait_for_brightness(
        window_, [dim](double b) { return b > dim * 1.25; }, std::chrono::seconds(3));
    if (now > dim * 1.25) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still dimmed: " << now << " against " << dim;
  }
  // The settings file once `wanted` holds of it, or as it is after five seconds.
  std::string saved_when(const std::function<bool(const std::string&)>& wanted) {
    std::string saved;
    for (int i = 0; i < 100; ++i) {
      saved = testing::read_file(program_.settings_file());
      if (wanted(saved)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return saved;
  }
  Settings saved_settings() {
    auto loaded = load_settings_file(path_to_utf8(program_.settings_file().parent_path()));
    EXPECT_TRUE(loaded);
    return loaded ? std::move(*loaded) : default_settings();
  }

  testing::ProgramCopy program_;
  UniqueHandle process_;
  HWND window_ = nullptr;
  std::string notice_;
  double bright_ = 0;
};

TEST_F(ProgramAdaptive, ANumberInRangeIsSavedOneOutOfRangeIsRefusedAndADiscardWritesNothing) {
  using adaptive_page::kCoreParkingMin;
  using adaptive_page::kReactionTime;
  const std::string reaction = std::string(kReactionTime.field.key) + ".controls";
  ASSERT_TRUE(click(on_page(), reaction));  // the middle of the controls is the field
  ASSERT_TRUE(type_over("300"));
  const Edit typed = page_message(M{M::NumberEdited{kReactionTime.field, "300"}});
  ASSERT_TRUE(click(on_page(typed), "button.common.save"));
  const std::string saved = saved_when([](const std::string& s) {
    return section_of(s, "adaptive_engine_process").find("\nreaction_time_ms = 300\n") !=
           std::string::npos;
  });
  EXPECT_NE(section_of(saved, "adaptive_engine_process").find("\nreaction_time_ms = 300\n"),
            std::string::npos)
      << saved;

  // 150 percent: the save is refused with the field's range in a notice, the file unchanged.
  ASSERT_TRUE(click(on_page(), "adaptive_engine.tab.1"));
  const Edit power = page_message(M{M::SelectTab{1}});
  ASSERT_TRUE(click(on_page(power), std::string(kCoreParkingMin.field.key) + ".controls"));
  ASSERT_TRUE(type_over("150"));
  const Edit invalid =
      both(power, page_message(M{M::NumberEdited{kCoreParkingMin.field, "150"}}));
  ASSERT_TRUE(click(on_page(invalid), "button.common.save"));
  const double dim = testing::wait_for_brightness(
      window_, [this](double b) { return dimmed_from(bright_, b); });
  ASSERT_TRUE(dimmed_from(bright_, dim)) << "no notice: " << dim << " against " << bright_;
  // The notice on the screen reads as the refusal the host tests pin, and not as another range.
  const Edit refused = both(invalid, [](AppState& s) { s.status = "Core parking min: 0..100"; });
  const Edit other = both(invalid, [](AppState& s) { s.status = "Reaction time: 250..5000"; });
  EXPECT_TRUE(testing::looks_as_described(window_, on_page(refused), kExitPromptCardId));
  EXPECT_TRUE(testing::looks_unlike(window_, on_page(other), kExitPromptCardId, 0.005));
  ASSERT_TRUE(click(on_page(refused), exit_prompt_button_id("common.done")));
  ASSERT_TRUE(brightens(dim));
  EXPECT_EQ(testing::read_file(program_.settings_file()), saved);

  // The field corrected, then the edit thrown away: the file stays byte for byte.
  ASSERT_TRUE(click(on_page(invalid), std::string(kCoreParkingMin.field.key) + ".controls"));
  ASSERT_TRUE(type_over("40"));
  const Edit corrected =
      both(power, page_message(M{M::NumberEdited{kCoreParkingMin.field, "40"}}));
  ASSERT_TRUE(click(on_page(corrected), "button.common.discard"));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(testing::read_file(program_.settings_file()), saved);

  // The discard reached the draft: a later save writes the new number and not the thrown-away
  // one. The reset took the page back to its first tab.
  ASSERT_TRUE(click(on_page(), reaction));
  ASSERT_TRUE(type_over("400"));
  ASSERT_TRUE(click(on_page(page_message(
                        M{M::NumberEdited{kReactionTime.field, "400"}})),
                    "button.common.save"));
  const std::string later = saved_when([](const std::string& s) {
    return s.find("\nreaction_time_ms = 400\n") != std::string::npos;
  });
  EXPECT_NE(section_of(later, "adaptive_engine_process").find("\nreaction_time_ms = 400\n"),
            std::string::npos)
      << later;
  EXPECT_NE(section_of(later, "adaptive_engine.base_processor_policy")
                .find("\ncore_parking_min = 0\n"),
            std::string::npos)
      << later;
}

TEST_F(ProgramAdaptive, APresetAddedInTheEditorIsSavedUnderItsTrimmedName) {
  ASSERT_TRUE(click(on_page(), "adaptive_engine.side.presets"));
  const Edit presets = page_message(M{M::SetSidePanelView{1}});
  ASSERT_TRUE(click(on_page(presets), "adaptive_engine.side.add"));
  const Edit adding = both(presets, page_message(M{M::AddPreset{}}));
  ASSERT_TRUE(click(on_page(adding), "adaptive_engine.editor.name"));
  ASSERT_TRUE(type_over(" Gaming "));
  const Edit named = both(adding, page_message(M{M::PresetNameChanged{" Gaming "}}));
  ASSERT_TRUE(click(on_page(named), "adaptive_engine.editor.common.save"));
  const Edit kept = both(named, page_message(M{M::SavePreset{}}));
  ASSERT_TRUE(click(on_page(kept), "button.common.save"));
  saved_when([](const std::string& s) { return s.find("Gaming") != std::string::npos; });
  const Settings saved = saved_settings();
  ASSERT_EQ(saved.adaptive_engine_presets.size(), 1u);
  EXPECT_EQ(saved.adaptive_engine_presets[0].name, "Gaming");
}

TEST_F(ProgramAdaptive, ATypedCustomRuleIsAddedAndSaved) {
  ASSERT_TRUE(click(on_page(), "adaptive_engine.tab.3"));
  const Edit rules = page_message(M{M::SelectTab{3}});
  // The gate refuses every process under Wine: the picker offers only its browse row, under the
  // lines that say why, so the path is typed.
  ASSERT_TRUE(click(on_page(rules), "adaptive_engine.custom_rule.search"));
  const auto size = testing::logical_client_size(window_);
  const auto box = testing::widget_in_window(window_, on_page(rules), "adaptive_engine.custom_rule.search");
  ASSERT_TRUE(size && box);
  const toolkit::Rectangle field{box->x, box->y, std::min(box->width, ui::kAppPickerWidth),
                                 box->height};
  // The note's lines, however many it wraps into here, take less than two apps' rows.
  const toolkit::Rectangle browse_only = ui::app_picker_dropdown_bounds(field, *size, 0);
  const toolkit::Rectangle two_apps = ui::app_picker_dropdown_bounds(field, *size, 2);
  const toolkit::Rectangle three_apps = ui::app_picker_dropdown_bounds(field, *size, 3);
  ASSERT_GT(browse_only.y, field.y) << "the dropdown opens above the field";
  ASSERT_TRUE(xdotool("key Down"));
  // Open, the dropdown covers the page where the note and the browse row go, and no further:
  // where listed apps would push it, the page shows as it does without the dropdown.
  const toolkit::Rectangle inside{browse_only.x + 4, browse_only.y + 4, browse_only.width - 8,
                                  browse_only.height - 8};
  const float band_top = two_apps.bottom() + 4;
  const toolkit::Rectangle band{three_apps.x + 4, band_top, three_apps.width - 8,
                                three_apps.bottom() - 4 - band_top};
  ASSERT_GT(band.height, 20.0f);
  EXPECT_TRUE(testing::looks_unlike(window_, on_page(rules), {"browse row", inside}, 0.005));
  EXPECT_TRUE(testing::looks_as_described(window_, on_page(rules), {"below the browse row", band}));
  ASSERT_TRUE(type_over("C:\\Tools\\app.exe"));
  const Edit typed = both(rules, page_message(M{M::CustomRulePathChanged{"C:\\Tools\\app.exe"}}));
  ASSERT_TRUE(click(on_page(typed), "adaptive_engine.custom_rule.add"));
  const Edit added = both(typed, page_message(M{M::AddCustomRule{}}));
  ASSERT_TRUE(click(on_page(added), "button.common.save"));
  saved_when([](const std::string& s) { return s.find("app.exe") != std::string::npos; });
  const Settings saved = saved_settings();
  ASSERT_EQ(saved.adaptive_engine_process.custom_rules.size(), 1u);
  EXPECT_EQ(saved.adaptive_engine_process.custom_rules[0].executable_path, "C:\\Tools\\app.exe");
  EXPECT_TRUE(saved.adaptive_engine_process.custom_rules[0].enabled);
}

}  // namespace
}  // namespace quellmark
