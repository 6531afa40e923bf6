// The shell and GDI side of executable icons under Wine: notepad's icon becomes the 64-pixel BMP
// with real alpha, and a path that does not exist gives none. That every failure path frees what
// it made is checked on the host against a counting fake, since GetGuiResources answers 0 here.

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/windows/icon_graphics.h"
#include "platform/windows/processes.h"
#include "ui/widgets/executable_icon.h"

namespace quellmark {
namespace {

platform::NativePath system_file(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  return platform::windows::native_path_from_units(std::wstring(folder, length) + L"\\" + name);
}

TEST(ExecutableIconWine, NotepadGivesA64PixelBmpWithRealAlpha) {
  platform::windows::WindowsIconGraphics graphics;
  auto bmp = ui::extract_executable_icon(graphics, system_file(L"notepad.exe"));
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->size(), 16438u);
  int transparent = 0, opaque = 0, partial = 0;
  for (std::size_t i = 54 + 3; i < bmp->size(); i += 4) {
    const std::uint8_t a = (*bmp)[i];
    if (a == 0) ++transparent;
    else if (a == 255) ++opaque;
    else ++partial;
  }
  EXPECT_GT(transparent, 0);
  EXPECT_GT(opaque + partial, 500);
  auto icon = ui::decode_icon_bmp(*bmp);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 64u);
  std::printf("notepad icon: %d transparent, %d opaque, %d partial pixels\n", transparent, opaque,
              partial);
}

TEST(ExecutableIconWine, AMissingPathGivesNone) {
  platform::windows::WindowsIconGraphics graphics;
  EXPECT_FALSE(ui::extract_executable_icon(
      graphics, platform::windows::native_path_from_units(L"C:\\no\\such\\program.exe")));
  EXPECT_FALSE(ui::executable_icon_extractor(graphics)(
      platform::windows::native_path_from_units(L"C:\\no\\such\\program.exe")));
}

}  // namespace
}  // namespace quellmark
