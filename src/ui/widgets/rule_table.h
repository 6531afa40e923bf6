#pragma once

// The table of per-app rules of the By Running App and By Foreground pages: a header strip of
// column titles and one row per rule with the page's own cells in fixed columns. Only the rows
// that can be seen are built.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "observation/running_apps.h"
#include "platform/path_resolver.h"
#include "toolkit/widget.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/app_candidates.h"
#include "ui/widgets/app_picker.h"

namespace quellmark::ui {

// A column of a rule table. A fixed column is `width` wide, or as wide as its title when that is
// wider; the flexible ones share the rest by `portion`, and one with drop-downs gets room for the
// widest of their labels (`fit`) while the row has it.
struct RuleColumn {
  std::string title;
  float width = 0;  // fixed when above 0
  std::uint16_t portion = 0;
  std::vector<std::string> fit{};
  bool centred = false;
  // The least a flexible column keeps before the table scrolls sideways; when 0, a text column
  // keeps `kLeastTextColumn` and one with drop-downs its longest label's room.
  float least = 0;
  // A text column that names a rule keeps at least the room of this many letters and an
  // ellipsis as well.
  std::uint8_t least_letters = 0;
};
// The header and every row of a table hold the same columns.
using RuleColumns = std::shared_ptr<const std::vector<RuleColumn>>;

// Enable, the status when `status_column`, app name and path, the page's own columns (`title`
// and `fit` are taken from them, and `portion`, two parts of the free width when not given),
// actions. The name keeps `kLeastNameColumn`, and with `readable_names` the path
// `kLeastPathColumn`, before the table scrolls sideways.
RuleColumns rule_columns(bool status_column, std::vector<RuleColumn> extra,
                         bool readable_names = false);
// The columns' widths in a row `width` wide, at spacing 12, with titles measured by `text`. Of a
// column's `fit` only the kMeasuredFitLabels longest-looking labels are measured.
std::vector<float> rule_column_widths(std::span<const RuleColumn> columns, float width,
                                      toolkit::TextMeasurer& text);
// The header strip of any table of `columns`, and a row of its cells (one a column) in them.
toolkit::Element table_header(RuleColumns columns);
toolkit::Element table_cells(RuleColumns columns, std::vector<toolkit::Element> cells);
// Flexible columns without drop-downs keep this much each before drop-downs get their labels'
// room, unless they name their own least.
inline constexpr float kLeastTextColumn = 64;
// The app name and path columns' least: the icon and half a dozen letters of a name, and a
// dozen of a path, rather than an ellipsis alone. In the ratio of their portions, 2 to 3.
inline constexpr float kLeastNameColumn = 80;
inline constexpr float kLeastPathColumn = 120;
// A rule's name reads whole or as a dozen letters at least, never as three and an ellipsis.
inline constexpr std::uint8_t kLeastNameLetters = 12;
// A column's widest label is looked for among this many of its longest-looking ones: a list of
// any length costs a layout the same few measurements.
inline constexpr std::size_t kMeasuredFitLabels = 16;
// The positions in `labels` of at most `count` of its widest-looking texts (by characters, a
// wide East Asian one counting two), in no set order.
std::vector<std::size_t> widest_looking(std::span<const std::string> labels, std::size_t count);

// A table laid out as `build` makes it while the row gives `columns` their least widths, and
// otherwise pinned to them in a sideways scroller. `outside` is what lies beside the rows'
// padding (a card's border).
toolkit::Element sideways_when_narrow(RuleColumns columns,
                                      const std::function<toolkit::Element()>& build,
                                      float outside);
// A rule's name in its cell: over lines at its spaces where the cell is narrower, and cut with an
// ellipsis on one line only where a Latin word of it is wider than the cell (its whole text is
// then in a tip).
toolkit::Element rule_name_text(std::string name);

// Rows by key in display order; `build` makes the row at an index when it comes into view.
struct RuleRows {
  std::vector<std::uint64_t> keys;
  std::function<toolkit::Element(std::size_t)> build;
};

toolkit::Element app_rule_table(std::optional<std::string> extra_column_header, RuleRows rows,
                                std::string empty_message);

toolkit::Element app_rule_table_row(platform::PathResolver& paths,
                                    std::string_view executable_path,
                                    std::span<const RunningApp> running_apps,
                                    toolkit::Element enable_cell, toolkit::Element status_cell,
                                    std::vector<toolkit::Element> extra_cells,
                                    toolkit::Element actions_cell);

// Any page's rule table: enable, the status when `status_column`, app name and path, the page's
// own columns (two parts of the free width each), actions. The body lists the rows, or says the
// list is empty under the header strip.
toolkit::Element rule_table(bool status_column, std::vector<std::string> extra_column_headers,
                            RuleRows rows, std::string empty_message);
toolkit::Element rule_table(RuleColumns columns, RuleRows rows, std::string empty_message);
// A row of it, padded 12; `status_cell` only for a table with the status column.
toolkit::Element rule_table_row(platform::PathResolver& paths, std::string_view executable_path,
                                std::span<const RunningApp> running_apps,
                                toolkit::Element enable_cell,
                                std::optional<toolkit::Element> status_cell,
                                std::vector<toolkit::Element> extra_cells,
                                toolkit::Element actions_cell);
// A row of a table of `columns`, which must be the table's own.
toolkit::Element rule_table_row(RuleColumns columns, platform::PathResolver& paths,
                                std::string_view executable_path,
                                std::span<const RunningApp> running_apps,
                                toolkit::Element enable_cell,
                                std::optional<toolkit::Element> status_cell,
                                std::vector<toolkit::Element> extra_cells,
                                toolkit::Element actions_cell);
// A row with the 1-pixel rule under it, as the rows of a table follow each other.
toolkit::Element ruled_row(toolkit::Element row);

// The row that adds an executable to a list: the running-app picker around the search field with
// the clear cross over its end, and the Add button, disabled without `on_add`. The containers
// `search_id` and `add_id` hold the two, for finding them on screen.
toolkit::Element rule_search_row(std::string search, AppCandidates candidates,
                                 PathMessageFn on_search, MessageFn on_browse, MessageFn on_add,
                                 std::string_view search_id, std::string_view add_id);

// The least widths of the fixed columns; a wider title widens its column.
inline constexpr float kEnableColumn = 48;
inline constexpr float kStatusColumn = 140;
inline constexpr float kActionsColumn = 80;

// A one-line text in the secondary colour, cut at its cell's edge.
toolkit::Element path_cell(std::string_view path, std::uint16_t share);
// Icon and name of the app a path names, cut at its cell's edge.
toolkit::Element app_cell(platform::PathResolver& paths, std::string_view path,
                          std::span<const RunningApp> apps, std::uint16_t share);
// A title of the header strip.
toolkit::Element column_title(std::string text, toolkit::Length width, bool centred = false);

// A rule's status, by its translation key ("common.applied" and the others), on a pill in the
// key's colour.
toolkit::Element status_badge(std::string_view key);

// A 64-bit row key for a path: SipHash-1-3 with a zero key over its bytes and one 0xFF byte.
std::uint64_t path_row_key(std::string_view path);

}  // namespace quellmark::ui
