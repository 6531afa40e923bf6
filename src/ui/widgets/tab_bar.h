#pragma once

// A bar of tabs whose labels always show whole: side by side in equal shares while they fit,
// else as wide as their labels ask, else wrapped onto more lines.

#include <optional>
#include <string>
#include <vector>

#include "toolkit/widget.h"
#include "ui/widgets/animated.h"

namespace quellmark::ui {

// One tab of a tab bar: its label, whether it is the one shown, what a press on it sends, and
// an id for its cell.
struct TabEntry {
  std::string label;
  bool selected = false;
  MessageFn on_press;
  std::optional<toolkit::WidgetId> id;
};

// Tabs side by side, `spacing` apart and at least `least_height` tall, each a segment with the
// selection bar along its foot. They share the bar equally while every label fits its share on
// one line; otherwise each is as wide as its label asks and they share what is left; where the
// labels ask more than the bar holds, each keeps its longest word and its label wraps. A label
// is never shortened.
toolkit::Element tab_bar(std::vector<TabEntry> tabs, float spacing, float least_height);

}  // namespace quellmark::ui
