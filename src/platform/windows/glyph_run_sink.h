#pragma once

// The parts of a DirectWrite text renderer that only walks a layout's glyph runs: no transform,
// pixel snapping on, nothing drawn for underlines, strikethroughs or inline objects. It lives on
// its caller's stack for one Draw call, so it counts no references.

#include <windows.h>

#include <dwrite.h>

namespace quellmark::platform::windows {

class GlyphRunSink : public IDWriteTextRenderer {
 public:
  explicit GlyphRunSink(float pixels_per_dip = 1) : pixels_per_dip_(pixels_per_dip) {}
  virtual ~GlyphRunSink() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == __uuidof(IUnknown) || id == __uuidof(IDWritePixelSnapping) ||
        id == __uuidof(IDWriteTextRenderer)) {
      *out = static_cast<IDWriteTextRenderer*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, BOOL* disabled) override {
    *disabled = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* m) override {
    *m = DWRITE_MATRIX{1, 0, 0, 1, 0, 0};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* pixels) override {
    *pixels = pixels_per_dip_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT, FLOAT, const DWRITE_UNDERLINE*,
                                          IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*,
                                              IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawInlineObject(void*, FLOAT, FLOAT, IDWriteInlineObject*, BOOL,
                                             BOOL, IUnknown*) override {
    return S_OK;
  }

 protected:
  float pixels_per_dip_;
};

}  // namespace quellmark::platform::windows
