#include "platform/windows/icon_graphics.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "platform/windows/wide.h"

namespace quellmark::platform::windows {

namespace {
template <class T>
T as(IconGraphics::Handle h) {
  return reinterpret_cast<T>(h);
}
template <class T>
IconGraphics::Handle handle(T h) {
  return reinterpret_cast<IconGraphics::Handle>(h);
}
}  // namespace

IconGraphics::Handle WindowsIconGraphics::extract_icon(const NativePath& path, int size) {
  std::wstring units = path.units.empty()
                           ? to_wide(path.text)
                           : std::wstring(path.units.begin(), path.units.end());
  HICON large = nullptr;
  const HRESULT hr = SHDefExtractIconW(units.c_str(), 0, 0, &large, nullptr,
                                       static_cast<UINT>(size));
  if (hr != S_OK || large == nullptr) return 0;
  return handle(large);
}

IconGraphics::Handle WindowsIconGraphics::create_memory_dc() {
  return handle(CreateCompatibleDC(nullptr));
}

std::optional<IconGraphics::DibSection> WindowsIconGraphics::create_dib_section(Handle dc,
                                                                               int width,
                                                                               int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows from top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(as<HDC>(dc), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return std::nullopt;
  if (bits == nullptr) {
    DeleteObject(bitmap);
    return std::nullopt;
  }
  return DibSection{handle(bitmap), static_cast<std::uint8_t*>(bits)};
}

IconGraphics::Handle WindowsIconGraphics::select_object(Handle dc, Handle object) {
  HGDIOBJ previous = SelectObject(as<HDC>(dc), as<HGDIOBJ>(object));
  if (previous == nullptr || previous == HGDI_ERROR) return 0;
  return handle(previous);
}

bool WindowsIconGraphics::draw_icon(Handle dc, Handle icon, int size) {
  return DrawIconEx(as<HDC>(dc), 0, 0, as<HICON>(icon), size, size, 0, nullptr, DI_NORMAL) != 0;
}

void WindowsIconGraphics::delete_object(Handle object) { DeleteObject(as<HGDIOBJ>(object)); }
void WindowsIconGraphics::delete_dc(Handle dc) { DeleteDC(as<HDC>(dc)); }
void WindowsIconGraphics::destroy_icon(Handle icon) { DestroyIcon(as<HICON>(icon)); }

}  // namespace quellmark::platform::windows
