/*
 * Plots two series over a fixed number of slots, newest sample at the right edge, and marks the
 * slot under the pointer with a line and a caption. update turns pointer positions into a hovered
 * slot kept in the widget tree's state, and requests a redraw when that slot changes; draw reads
 * it back. Both place the samples with the same right-aligned arithmetic, so they must be changed
 * together.
 */
#include "ui/widgets/history_chart.h"

#include <algorithm>
#include <cmath>

#include "toolkit/controls.h"
#include "toolkit/renderer.h"
#include "toolkit/theme.h"
#include "toolkit/tooltip.h"
#include "ui/strings/strings.h"
#include "ui/widgets/styles.h"

namespace quellmark::ui {

using namespace toolkit;

std::string chart_caption(unsigned slot, const HistoryChartPoint& sample) {
  std::string when;
  // Slots count from the left. If kChartSlots were 60, slot 59 would be the latest sample and slot
  // 49 would read as 59 - 49 = 10 seconds ago. Testing with >= also keeps the subtraction below
  // from going negative.
  if (slot + 1 >= static_cast<unsigned>(kChartSlots)) {
    when = translate_or_key("common.latest_sample");
  } else {
    const std::string count = std::to_string(kChartSlots - 1 - slot);
    when = fill_placeholders(translate_or_key("common.seconds_ago"), {"count"}, {count});
  }
  return when + ": " + sample.first_label + " / " + sample.second_label;
}

// The tag and the initial state must name the type that update and draw fetch from the tree.
Tag HistoryChart::tag() const { return Tag::of<HistoryChartState>(); }
TreeState HistoryChart::state() const { return TreeState::of(HistoryChartState{}); }

Node HistoryChart::layout(Tree&, TextMeasurer&, const Limits& limits) {
  return Node(limits.width(width_).height(height_).resolve(width_, height_, {}));
}

void HistoryChart::update(Tree& tree, const Event& event, Layout layout, Cursor cursor,
                          Shell& shell, const Rectangle&) {
  auto& state = tree.state.get<HistoryChartState>();
  const Rectangle b = layout.bounds();
  // Redraws only if a slot was marked, so pointer movement elsewhere costs no repaint.
  auto clear = [&] {
    if (!state.hovered) return;
    state.hovered.reset();
    shell.request_redraw();
  };
  if (std::holds_alternative<CursorLeft>(event)) return clear();
  const auto at = cursor.position();
  // The caption band below the plot does not count as hovering.
  if (!at || !b.contains(*at) || at->y - b.y > std::max(b.height - kChartCaptionBand, 0.0f)) {
    return clear();
  }
  // The position is rounded to the nearest slot: with 61 slots over 300 pixels, points lie 5
  // apart, so x = 12 gives 0.04 * 60 = 2.4 and slot 2. The minimum width of 1 avoids a division by
  // zero.
  const float t = std::clamp((at->x - b.x) / std::max(b.width, 1.0f), 0.0f, 1.0f);
  const auto slot = static_cast<unsigned>(std::lround(t * (kChartSlots - 1)));
  const auto n = static_cast<unsigned>(std::min<std::size_t>(samples_.size(), kChartSlots));
  // Samples fill the slots from the right: 10 samples in 60 slots start at slot 50. With no
  // samples `first` equals kChartSlots, which no slot reaches, so nothing is marked.
  const unsigned first = kChartSlots - n;
  if (state.hovered) {
    if (slot < first) return clear();
    if (slot != *state.hovered) {
      state.hovered = slot;
      shell.request_redraw();
    }
  } else if (slot >= first) {
    state.hovered = slot;
    shell.request_redraw();
  }
}

void HistoryChart::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor,
                        const Rectangle&) const {
  const Rectangle b = layout.bounds();
  if (b.width < 1 || b.height < 1) return;
  const Theme& theme = current_theme();
  Frame frame(b.size());
  const float w = std::max(b.width, 1.0f);
  const float p = std::max(b.height - kChartCaptionBand, 1.0f);
  frame.fill_rectangle({0, 0, b.width, b.height}, theme.extended.background.weak.color);
  const Color grid = theme.extended.background.strong.color;
  for (float y : {0.0f, p / 2, p}) frame.line({0, y}, {w, y}, grid, 1);

  const std::size_t n = std::min<std::size_t>(samples_.size(), kChartSlots);
  const std::size_t first = kChartSlots - n;
  auto y_of = [&](double v) {
    // A zero scale puts every value on the baseline, and values beyond the scale are held at the
    // edge. With scale 200 and p 80, a value of 50 is a share of 0.25 and y = 60, since y grows
    // downwards.
    const double share = scale_ != 0 ? std::clamp(v / scale_, 0.0, 1.0) : 0.0;
    return static_cast<float>((1 - share) * p);
  };
  for (int series = 0; series < 2; ++series) {
    std::vector<Point> points;
    points.reserve(kChartSlots);
    for (std::size_t i = 0; i < kChartSlots; ++i) {
      // Slots older than the first sample are drawn as 0, so the line spans the full width.
      double v = 0;
      if (i >= first) {
        // Takes the newest n samples: with 100 samples and 60 slots, slot 0 reads index 40.
        const HistoryChartPoint& s = samples_[samples_.size() - n + (i - first)];
        v = series == 0 ? s.first_value : s.second_value;
      }
      points.push_back({static_cast<float>(i) / (kChartSlots - 1) * w, y_of(v)});
    }
    frame.polyline(std::move(points),
                   series == 0 ? series_primary_color(theme) : series_secondary_color(theme), 1.8f);
  }

  const auto& state = tree.state.get<HistoryChartState>();
  // The hovered slot outlives a single draw while the samples can change, so it is checked again
  // before it is used as an index.
  const bool marked = state.hovered && *state.hovered >= first && *state.hovered - first < n;
  if (marked) {
    const float x = static_cast<float>(*state.hovered) / (kChartSlots - 1) * w;
    frame.line({x, 0}, {x, p}, theme.palette.text, 1);
  }
  // Some Direct2D strokes overshoot where a line runs straight through its points (Wine draws
  // a flat series past the chart's right edge); the chart keeps its lines to itself.
  renderer.push_clip(b);
  // The frame was drawn from its own origin; replay shifts it to the chart's position.
  frame.replay(renderer, b.position());
  renderer.pop_clip();
  // The caption comes after the clip is popped so that it can run past the chart's edge, and it
  // uses absolute coordinates, hence b.x and b.y.
  if (marked) {
    const unsigned s = *state.hovered;
    const HistoryChartPoint& sample = samples_[samples_.size() - n + (s - first)];
    TextStyle style = default_text_style(11);
    style.line_height = 1.2f * 11;
    // No width limit: the caption runs on one line as far as it needs.
    renderer.draw_text(TextRun{chart_caption(s, sample), style, theme.palette.text,
                               Rectangle{b.x + 2, b.y + p + 5, 10000, style.line_height},
                               TextAlign::Start, TextAlign::Start, TextWrap::None});
  }
}

}  // namespace quellmark::ui
