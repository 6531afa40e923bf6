#include "platform/windows/offscreen_view.h"

#include <vector>

#include "platform/windows/dwrite_text.h"
#include "platform/windows/offscreen_png.h"
#include "toolkit/user_interface.h"

namespace quellmark::platform::windows {

Result<void> render_view_to_png(const std::filesystem::path& file, toolkit::Element view,
                                const ViewShot& shot) {
  std::unique_ptr<DWriteText> own;
  DWriteText* text = shot.text;
  if (text == nullptr) {
    auto made = DWriteText::create();
    if (!made) return err(made.error());
    own = std::move(*made);
    text = own.get();
  }
  auto theme = shot.theme ? shot.theme : toolkit::Theme::light();
  toolkit::CachedTextMeasurer measurer(*text);
  toolkit::UserInterface ui(std::move(view), shot.size, toolkit::Tree(), measurer);
  toolkit::Cursor cursor =
      shot.pointer ? toolkit::Cursor::available(*shot.pointer) : toolkit::Cursor::unavailable();
  if (shot.pointer) {
    // Hover state (tooltips, looks) is kept by widgets from the pointer's moves.
    std::vector<toolkit::AnyMessage> ignored;
    toolkit::Event moved[] = {toolkit::CursorMoved{*shot.pointer}};
    ui.update(moved, cursor, Instant{}, ignored);
    if (shot.press) {
      toolkit::Event pressed[] = {toolkit::ButtonPressed{toolkit::MouseButton::Left}};
      ui.update(pressed, cursor, Instant{}, ignored);
      toolkit::Event released[] = {toolkit::ButtonReleased{toolkit::MouseButton::Left}};
      ui.update(released, cursor, Instant{}, ignored);
    }
  }
  OffscreenOptions options;
  options.background = theme->palette.background;
  options.text = text;
  return render_to_png(
      file, shot.size, shot.scale,
      [&](toolkit::Renderer& renderer) {
        toolkit::ThemeScope scope(theme);
        ui.draw(renderer, cursor);
      },
      options);
}

}  // namespace quellmark::platform::windows
