/*
 * Picks interface texts by locale and sets them in a column of fixed width, so that their wrapping
 * and height can be looked at. A list of keys comes from longest_keys, wording_keys or
 * table_pages; texts_view turns one list into a view, and lay_out measures such a view and returns
 * where each keyed text stands. Keys are views into the locale tables or literals, not copies.
 */
#include "windows/gallery/strings_scene.h"

#include <algorithm>

#include "core/text.h"
#include "toolkit/controls.h"
#include "toolkit/operation.h"
#include "toolkit/user_interface.h"
#include "toolkit/widgets.h"
#include "ui/strings/locale_data.h"
#include "ui/strings/strings.h"

namespace quellmark::gallery {

using namespace toolkit;

namespace {

// An unknown locale gives an empty span, while longest_keys and table_pages skip the first entry
// with subspan(1), so they need a locale that is listed and has entries.
std::span<const LocaleEntry> entries_of(std::string_view locale) {
  for (const LocaleSource& source : locale_sources())
    if (source.locale == locale) return source.entries;
  return {};
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a Chinese character of
// three bytes counts as one.
std::size_t characters(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(
      utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// "nav.adaptive_engine" gives "nav". A key without a dot is its own area, since substr takes npos
// as the rest.
std::string_view area_of(std::string_view key) { return key.substr(0, key.find('.')); }

class Regions final : public CollectingOperation {
 public:
  void container(const WidgetId* id, const Rectangle& bounds) override {
    if (id != nullptr) found[id->name] = bounds;
  }
  void finish() override {}
  std::map<std::string, Rectangle> found;
};

}  // namespace

TextStyle scene_text_style() { return default_text_style(); }

// One key per run of neighbouring entries with the same area, so the table has to keep an area's
// entries together. On a tie the earlier key stays.
std::vector<std::string_view> longest_keys(std::string_view locale) {
  std::vector<std::string_view> keys;
  std::string_view area;
  std::size_t longest = 0;
  for (const LocaleEntry& e : entries_of(locale).subspan(1)) {
    if (area_of(e.key) != area) {
      area = area_of(e.key);
      keys.push_back(e.key);
      longest = characters(e.text);
    } else if (characters(e.text) > longest) {
      keys.back() = e.key;
      longest = characters(e.text);
    }
  }
  return keys;
}

std::vector<std::string_view> wording_keys() {
  return {"nav.adaptive_engine",
          "adaptive_engine.processor_power_policy_help",
          "status.adaptive_power_plan_recovery_failed",
          "nav.cpu_sets_soft",
          "adaptive_engine_process.zone_warning",
          "sidebar_status.blocked",
          "sidebar_status.error_help",
          "common.done",
          "unsaved.message",
          "app.description",
          "home.search_placeholder",
          "common.loading",
          "exit_prompt.exiting",
          "common.unit_seconds",
          "common.unit_milliseconds",
          "common.label_with_unit"};
}

// Each text's container carries its key as id, which is how lay_out's regions are looked up. A key
// with no translation shows the key itself.
Element texts_view(const std::vector<std::string_view>& keys, std::string_view locale,
                   float column_width) {
  Column column;
  for (std::string_view key : keys) {
    const auto text = translate(locale, key);
    column.add(Container(Text(std::string(text ? *text : key)).width(Length::fill()))
                   .width(Length::fixed(column_width))
                   .id(WidgetId{std::string(key)}));
  }
  return Container(std::move(column).spacing(10)).padding(Padding::all(kScenePadding));
}

// Fills pages greedily in table order. With a page height of 100 and texts that take 50 each, two
// fit exactly and the third starts a new page.
std::vector<std::vector<std::string_view>> table_pages(std::string_view locale,
                                                       float column_width, float page_height,
                                                       TextMeasurer& text) {
  std::vector<std::vector<std::string_view>> pages(1);
  float used = 0;
  const TextStyle style = scene_text_style();
  for (const LocaleEntry& e : entries_of(locale).subspan(1)) {
    // The 10 matches the column spacing in texts_view; change both together, or the pages no
    // longer fit their height.
    const float height = text.measure(e.text, style, column_width, TextWrap::Word).height + 10;
    // The check for an empty page lets a text taller than the page stand alone instead of leaving
    // a blank page before it.
    if (used + height > page_height && !pages.back().empty()) {
      pages.emplace_back();
      used = 0;
    }
    pages.back().push_back(e.key);
    used += height;
  }
  return pages;
}

// The layout gets far more height than it should need, and the real height is then the lowest
// bottom edge among containers with an id, plus the bottom padding.
SceneLayout lay_out(Element view, float width, TextMeasurer& text) {
  CachedTextMeasurer measurer(text);
  UserInterface ui(std::move(view), {width, 100000}, Tree(), measurer);
  Regions regions;
  ui.operate(regions);
  SceneLayout out;
  out.regions = std::move(regions.found);
  for (const auto& [id, r] : out.regions) out.height = std::max(out.height, r.bottom());
  out.height += kScenePadding;
  return out;
}

}  // namespace quellmark::gallery
