#pragma once

// The home page's small line chart of the last 30 samples of two series, with a grid and a
// caption for the slot under the pointer. Display only: it sends nothing.

#include <optional>
#include <string>
#include <vector>

#include "toolkit/widget.h"

namespace quellmark::ui {

inline constexpr int kChartSlots = 30;
inline constexpr float kChartCaptionBand = 28;

struct HistoryChartPoint {
  std::string first_label;
  std::string second_label;
  double first_value = 0;
  double second_value = 0;
};

struct HistoryChartState {
  std::optional<unsigned> hovered;
};

// The caption of a hovered slot: its age ("2s ago", or the latest sample) and both values.
std::string chart_caption(unsigned slot, const HistoryChartPoint& sample);

class HistoryChart final : public toolkit::Widget {
 public:
  HistoryChart(std::vector<HistoryChartPoint> samples, double scale)
      : samples_(std::move(samples)), scale_(scale) {}
  HistoryChart&& width(toolkit::Length w) && {
    width_ = w;
    return std::move(*this);
  }
  HistoryChart&& height(toolkit::Length h) && {
    height_ = h;
    return std::move(*this);
  }

  toolkit::LengthSize size() const override { return {width_, height_}; }
  toolkit::Node layout(toolkit::Tree& tree, toolkit::TextMeasurer& text,
                       const toolkit::Limits& limits) override;
  void draw(const toolkit::Tree& tree, toolkit::Renderer& renderer, toolkit::Layout layout,
            toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  toolkit::Tag tag() const override;
  toolkit::TreeState state() const override;
  void update(toolkit::Tree& tree, const toolkit::Event& event, toolkit::Layout layout,
              toolkit::Cursor cursor, toolkit::Shell& shell,
              const toolkit::Rectangle& viewport) override;

 private:
  std::vector<HistoryChartPoint> samples_;
  double scale_;
  toolkit::Length width_ = toolkit::Length::fill();
  toolkit::Length height_ = toolkit::Length::fixed(110);
};

}  // namespace quellmark::ui
