#pragma once

// The search field through which a rule page picks an executable: while open, a dropdown of the
// running apps that match the search and a last row that browses for a file. A chosen app reaches
// the page as the message typing its path would send; the browse row sends the page's browse
// message. The page builds a new picker on every view; what lasts is AppPickerState.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/text_input.h"
#include "toolkit/widget.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/app_candidates.h"

namespace quellmark::ui {

inline constexpr float kAppPickerWidth = 372;
inline constexpr float kAppPickerRowHeight = 40;
// The browse row with the panel's margins and spacing.
inline constexpr float kAppPickerBrowseHeight = 44;
inline constexpr float kAppPickerMaxHeight = 600;
inline constexpr const char* kRunningAppOptionsId = "running-app-options";
// The note in the dropdown that says why its search offers nothing.
inline constexpr const char* kRefusedAppsNoteId = "refused-apps-note";

struct AppPickerState {
  // The keyboard highlight: candidates 0 to n - 1, then n for the browse row. It may lie past n
  // after the list shrank.
  std::optional<std::size_t> hovered;
  bool focused = false;  // the field held the focus after the last event
  bool open = false;
};

using PathMessageFn = std::function<toolkit::AnyMessage(std::string)>;

// The search field a page hands its picker: the shared field look, the search placeholder, room
// at the end for the clear button the page lays over it, and `on_input` with every edit.
toolkit::TextInput app_picker_field(std::string search, PathMessageFn on_input);

// Why a search offers no running app although some match: how many of them the process gate
// refuses, and its reason, in the current locale. None while a row is offered or none was refused.
// The open dropdown shows it in place of the rows, over the page, so nothing below the field
// moves for it.
std::optional<std::string> refused_apps_note(const AppCandidates& found);

// How tall that note stands, wrapped whole, in the dropdown of a field `field_width` wide.
float app_picker_note_height(toolkit::TextMeasurer& text, const std::string& note,
                             float field_width);

class AppPicker final : public toolkit::Widget {
 public:
  // `on_select` is the field's own input message; `browse_message` makes the browse request.
  AppPicker(toolkit::Element search_field, AppCandidates candidates, PathMessageFn on_select,
            MessageFn browse_message);

  toolkit::LengthSize size() const override;
  toolkit::Node layout(toolkit::Tree& tree, toolkit::TextMeasurer& text,
                       const toolkit::Limits& limits) override;
  void draw(const toolkit::Tree& tree, toolkit::Renderer& renderer, toolkit::Layout layout,
            toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  toolkit::Tag tag() const override;
  toolkit::TreeState state() const override;
  std::vector<toolkit::Tree> children() const override;
  void diff(toolkit::Tree& tree) const override;
  void operate(toolkit::Tree& tree, toolkit::Layout layout,
               toolkit::Operation& operation) override;
  void update(toolkit::Tree& tree, const toolkit::Event& event, toolkit::Layout layout,
              toolkit::Cursor cursor, toolkit::Shell& shell,
              const toolkit::Rectangle& viewport) override;
  toolkit::MouseCursor mouse_interaction(const toolkit::Tree& tree, toolkit::Layout layout,
                                         toolkit::Cursor cursor,
                                         const toolkit::Rectangle& viewport) const override;
  std::unique_ptr<toolkit::Overlay> overlay(toolkit::Tree& tree, toolkit::Layout layout,
                                            toolkit::TextMeasurer& text,
                                            const toolkit::Rectangle& viewport,
                                            toolkit::Vector translation) override;

  // How many times this picker built its dropdown content.
  int content_builds() const { return content_builds_; }

 private:
  struct Content {
    toolkit::Element element;
    std::optional<std::size_t> hovered;  // what the rows' looks were built for
  };

  toolkit::Element search_field_;
  std::vector<AppCandidate> candidates_;
  std::optional<std::string> note_;
  PathMessageFn on_select_;
  MessageFn browse_message_;
  std::optional<Content> content_;
  int content_builds_ = 0;
};

// The dropdown content for a highlight: a row per candidate in the list `running-app-options`,
// or the note when there is one and no candidate, the browse row below, on a card.
toolkit::Element app_picker_content(const std::vector<AppCandidate>& candidates,
                                    std::optional<std::size_t> hovered,
                                    const PathMessageFn& on_select,
                                    const MessageFn& browse_message,
                                    const std::optional<std::string>& note = std::nullopt);

}  // namespace quellmark::ui
