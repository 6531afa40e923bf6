#pragma once

// A renderer that draws nothing and notes every text that does not fit the box it is drawn in
// (a text that must be shortened ends in "…" and then fits), every text shortened to nothing
// (to "…" alone, or to no letter at all), every text or control laid out past the window's
// edges, every text a scroller's own scrollbar is drawn over, and whatever is drawn over a
// modal's backdrop outside the modal's card (a page's tip or menu left above a dialog); and a helper that lays a view out and draws it through one, and then again scrolled to
// every part of every scroller's content, so that what lies below or beside a viewport is checked
// as well as what shows when the view opens.

#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "toolkit/renderer.h"
#include "toolkit/text.h"
#include "toolkit/user_interface.h"
#include "toolkit/widget.h"

namespace quellmark::testing {

class FitCheckRenderer final : public toolkit::Renderer {
 public:
  FitCheckRenderer(toolkit::TextMeasurer& text, toolkit::Size window)
      : text_(text), window_(window) {}

  void fill_quad(const toolkit::Quad& quad) override;
  void draw_text(const toolkit::TextRun& run) override;
  void draw_image(const toolkit::Image&, const toolkit::Rectangle& bounds) override;
  void draw_line(toolkit::Point, toolkit::Point, toolkit::Color, float) override {}
  void draw_polyline(std::span<const toolkit::Point>, toolkit::Color, float) override {}
  void push_clip(const toolkit::Rectangle& bounds) override;
  void pop_clip() override;
  void push_translation(toolkit::Vector offset) override;
  void pop_translation() override;
  void push_opacity(float) override {}
  void pop_opacity() override {}

  // A scroller whose content this draw walks, in the layout's (unscrolled) coordinates. What is
  // drawn inside its clip beyond both its content and its viewport can never be scrolled to.
  struct Walked {
    toolkit::Rectangle bounds;
    toolkit::Rectangle content;
    std::string where;  // added to each line this draw notes, "scrolled to 0,540"
  };
  void walk(std::optional<Walked> walked);
  // Where every scroller of the view lies: a clip that is a scroller's viewport cuts its content
  // on purpose; any other clip that cuts a text hides part of it.
  void scrollers(std::vector<toolkit::Rectangle> bounds) { scrollers_ = std::move(bounds); }

  // One line each: what is wrong, the text, and the sizes.
  std::vector<std::string> problems;
  int texts = 0;  // runs drawn where they show
  // What was noted, without where: a draw that walks a scroller notes only what is new.
  std::set<std::string> seen;

 private:
  // The part of the window the innermost clips leave.
  toolkit::Rectangle visible() const;
  // Something drawn at `box` that shows but reaches past the window's left or right edge
  // without a clip of its own (a scroller's, a clipped cell's) cutting it there.
  bool past_window(const toolkit::Rectangle& box) const;
  // `what` is wrong with something drawn at `box`; `detail` follows where, and may differ
  // between draws of the same fault.
  void note(const std::string& what, const toolkit::Rectangle& box,
            const std::string& detail = "");
  // Something drawn at `box` after a modal's backdrop: the first opaque box is the modal's card,
  // and nothing may lie outside it.
  void over_modal(const toolkit::Rectangle& box, const std::string& what);
  // Something drawn at `box` inside the walked scroller's clip that reaches past its content
  // and its viewport, where no offset brings it into view.
  void beyond_content(const toolkit::Rectangle& box, const char* what);

  toolkit::TextMeasurer& text_;
  toolkit::Size window_;
  toolkit::Vector offset_;
  std::vector<toolkit::Vector> translations_;
  std::vector<toolkit::Rectangle> clips_;
  std::vector<bool> viewports_;  // for each clip, whether it is a scroller's
  std::vector<toolkit::Rectangle> scrollers_;
  std::optional<Walked> walked_;
  // How deep the clip stack stood once the walked scroller's clip was pushed (0: not inside it),
  // and where its viewport and content lie in the window.
  std::size_t walked_depth_ = 0;
  bool awaiting_content_ = false;
  toolkit::Rectangle walked_viewport_;
  toolkit::Rectangle walked_content_;
  // How deep the translations stood once the walked scroller moved its content (0: not inside
  // it), whether its content has been drawn (what it draws then in its own clip is its bars),
  // and the texts its content showed, where they show.
  std::size_t content_translations_ = 0;
  bool after_content_ = false;
  struct Shown {
    toolkit::Rectangle box;
    std::string text;
  };
  std::vector<Shown> walked_texts_;
  // A modal's dimmed backdrop has been drawn over the window, and then its card.
  bool behind_modal_ = false;
  std::optional<toolkit::Rectangle> modal_card_;
};

struct FitReport {
  std::vector<std::string> problems;
  int texts = 0;           // as the view opens
  int scrolled_draws = 0;  // draws made with a scroller moved off its start
};
// Lays `view` out in a window of `window`, with the pointer pressed at `press` first if given,
// draws it, then draws it once for each viewport's worth of every scroller's content (its
// enclosing scrollers moved to bring it into view), and returns what the check found.
FitReport check_fit(toolkit::Element view, toolkit::Size window, toolkit::TextMeasurer& text,
                    std::optional<toolkit::Point> press = std::nullopt);
// The same for `view` when it takes the place of `before`, laid out and drawn with the pointer
// resting at `pointer`: what a window shows when a dialog opens under a still pointer, with
// whatever the pointer had opened on `before` kept.
FitReport check_fit_after(toolkit::Element before, toolkit::Element view, toolkit::Size window,
                          toolkit::TextMeasurer& text, toolkit::Point pointer);

// A part of a window that holds its own controls: the sidebar, the page, the side panel. The
// controls a walk of the view meets from the container `entered_at` on, up to the next column's,
// are the column's. Each lies inside `bounds`, or inside what a scroller of the column brings into
// view. Below a column with a `footer` (the side panel's toggle under its rule) nothing of the
// column's content shows over it.
struct LayoutColumn {
  std::string name;
  std::string entered_at;
  toolkit::Rectangle bounds;
  std::optional<toolkit::Rectangle> footer;
};
// A line for each button, field, switch or slider of `ui` laid out outside its column, and for
// each column whose content shows over its footer. Columns whose container the view lacks are
// left out.
std::vector<std::string> controls_outside_columns(toolkit::UserInterface& ui,
                                                  std::span<const LayoutColumn> columns);

// A line for each of `names` that `ui` draws shortened to fewer than `least` of its characters
// (fewer than all of them, for a shorter name): a name drawn whole, on one line or over several,
// reads.
std::vector<std::string> names_shown_short(toolkit::UserInterface& ui,
                                           std::span<const std::string> names, std::size_t least);

}  // namespace quellmark::testing
