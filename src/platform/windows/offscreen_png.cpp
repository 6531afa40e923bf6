#include "platform/windows/offscreen_png.h"

#include <windows.h>

#include <d2d1.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cmath>
#include <exception>
#include <memory>
#include <string>

#include "platform/windows/d2d_renderer.h"
#include "platform/windows/dwrite_text.h"
#include "platform/windows/wide.h"
#include "toolkit/raster.h"

namespace quellmark::platform::windows {
namespace {

// Larger than any window; guards against a runaway size asking for gigabytes.
constexpr float kMaxPixels = 16384;

// COM for this call only. A thread that already chose the other apartment keeps it; WIC works
// in both.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

Result<ComPtr<IWICImagingFactory>> wic_factory() {
  ComPtr<IWICImagingFactory> wic;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(wic.GetAddressOf()));
  if (FAILED(hr)) return fail(hresult_message("The imaging component could not start", hr));
  return wic;
}

Result<void> encode_png(IWICImagingFactory& wic, const std::wstring& path, const std::string& shown,
                        std::uint32_t width, std::uint32_t height,
                        std::vector<std::uint8_t>& bgra) {
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
  HRESULT hr = wic.CreateStream(stream.GetAddressOf());
  if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
  if (FAILED(hr)) return fail(hresult_message("Could not create the image file " + shown, hr));
  hr = wic.CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.GetAddressOf());
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
  if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(frame.GetAddressOf(), options.GetAddressOf());
  if (SUCCEEDED(hr)) hr = frame->Initialize(options.Get());
  if (SUCCEEDED(hr)) hr = frame->SetSize(width, height);
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
  if (SUCCEEDED(hr) && format != GUID_WICPixelFormat32bppBGRA)
    hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  if (SUCCEEDED(hr)) {
    hr = frame->WritePixels(height, width * 4, static_cast<UINT>(bgra.size()), bgra.data());
  }
  if (SUCCEEDED(hr)) hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  if (SUCCEEDED(hr)) hr = stream->Commit(STGC_DEFAULT);
  if (FAILED(hr)) return fail(hresult_message("Could not write the PNG image " + shown, hr));
  return {};
}

// Encodes beside `file` first, so a reader never sees half an image.
Result<void> put_png(IWICImagingFactory& wic, const std::filesystem::path& file,
                     std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& bgra) {
  std::filesystem::path temporary = file;
  temporary += L".tmp";
  Result<void> written =
      encode_png(wic, temporary.wstring(), to_utf8(file.wstring()), width, height, bgra);
  if (written && !MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    written =
        fail(hresult_message("Could not put the PNG image in place at " + to_utf8(file.wstring()),
                             HRESULT_FROM_WIN32(GetLastError())));
  }
  if (!written) DeleteFileW(temporary.c_str());
  return written;
}

// PNG holds straight alpha; drawn pixels are premultiplied.
void unpremultiply(std::uint8_t* px) {
  const unsigned a = px[3];
  for (int c = 0; c < 3; ++c) {
    const unsigned v = px[c];
    px[c] = static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (v * 255 + a / 2) / a));
  }
}

// The caller's text services, or ones made for this image and kept in `own`.
Result<DWriteText*> text_to_draw_with(const OffscreenOptions& options,
                                      std::unique_ptr<DWriteText>& own) {
  if (options.text) return options.text;
  auto made = DWriteText::create();
  if (!made) return err(made.error());
  own = std::move(*made);
  return own.get();
}

Result<void> render_on_cpu(IWICImagingFactory& wic, const std::filesystem::path& file,
                           std::uint32_t width, std::uint32_t height, toolkit::Size size,
                           float scale, const std::function<void(toolkit::Renderer&)>& draw,
                           const OffscreenOptions& options) {
  std::unique_ptr<DWriteText> own_text;
  auto chosen = text_to_draw_with(options, own_text);
  if (!chosen) return err(chosen.error());
  DWriteText* text = *chosen;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  D2DRenderer masks(*text);
  toolkit::RasterRenderer raster(
      {pixels.data(), static_cast<int>(width), static_cast<int>(height),
       static_cast<int>(width) * 4},
      scale, {0, 0, static_cast<int>(width), static_cast<int>(height)},
      [&masks](const toolkit::TextRun& run, float s, toolkit::CoverageMask& mask) {
        return masks.text_mask(run, s, mask);
      });
  raster.clear({0, 0, size.width, size.height}, options.background);
  try {
    draw(raster);
  } catch (const std::exception& e) {
    return fail(std::string("Drawing the image failed: ") + e.what());
  } catch (...) {
    return fail("Drawing the image failed: unknown error");
  }
  if (raster.failed()) return fail("DirectWrite could not give a text's glyphs");
  for (std::size_t i = 0; i < pixels.size(); i += 4)
    unpremultiply(&pixels[i]);
  return put_png(wic, file, width, height, pixels);
}

Result<void> render(const std::filesystem::path& file, toolkit::Size size, float scale,
                    const std::function<void(toolkit::Renderer&)>& draw,
                    const OffscreenOptions& options) {
  if (!(size.width > 0 && size.height > 0) || !(scale > 0)) {
    return fail("Nothing to draw: the image has no size");
  }
  const float fw = std::ceil(size.width * scale), fh = std::ceil(size.height * scale);
  if (fw > kMaxPixels || fh > kMaxPixels) return fail("The image is too large to draw");
  const auto width = static_cast<std::uint32_t>(fw), height = static_cast<std::uint32_t>(fh);

  // The COM pointers leave their Results at once: WRL's ComPtr overloads unary &, which
  // Result's operator-> applies.
  auto made_wic = wic_factory();
  if (!made_wic) return err(made_wic.error());
  const ComPtr<IWICImagingFactory> wic = std::move(*made_wic);
  if (options.on_cpu) return render_on_cpu(*wic.Get(), file, width, height, size, scale, draw, options);
  ComPtr<IWICBitmap> bitmap;
  HRESULT hr = wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                                 bitmap.GetAddressOf());
  if (FAILED(hr)) return fail(hresult_message("Could not make an image to draw on", hr));

  auto made_d2d = create_d2d_factory();
  if (!made_d2d) return err(made_d2d.error());
  const ComPtr<ID2D1Factory> d2d = std::move(*made_d2d);
  const D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_DEFAULT,
      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f * scale,
      96.0f * scale);
  ComPtr<ID2D1RenderTarget> target;
  hr = d2d->CreateWicBitmapRenderTarget(bitmap.Get(), props, target.GetAddressOf());
  if (FAILED(hr)) return fail(hresult_message("Direct2D could not draw on the image", hr));

  std::unique_ptr<DWriteText> own_text;
  auto chosen = text_to_draw_with(options, own_text);
  if (!chosen) return err(chosen.error());
  DWriteText* text = *chosen;
  {
    D2DRenderer renderer(*text);
    if (auto begun = renderer.begin_frame(*target.Get(), options.background); !begun) {
      return begun;
    }
    // The callback is the caller's code; a throw from it ends here as a failure.
    std::string thrown;
    try {
      draw(renderer);
    } catch (const std::exception& e) {
      thrown = e.what();
    } catch (...) {
      thrown = "unknown error";
    }
    auto ended = renderer.end_frame();
    if (!thrown.empty()) return fail("Drawing the image failed: " + thrown);
    if (!ended) return ended;
  }
  target.Reset();

  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  {
    ComPtr<IWICBitmapLock> lock;
    WICRect all{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    UINT stride = 0, bytes = 0;
    BYTE* data = nullptr;
    hr = bitmap->Lock(&all, WICBitmapLockRead, lock.GetAddressOf());
    if (SUCCEEDED(hr)) hr = lock->GetStride(&stride);
    if (SUCCEEDED(hr)) hr = lock->GetDataPointer(&bytes, &data);
    if (SUCCEEDED(hr) && (stride < width * 4 || bytes < stride * (height - 1) + width * 4)) {
      hr = E_UNEXPECTED;
    }
    if (FAILED(hr)) return fail(hresult_message("Could not read the drawn image", hr));
    for (std::uint32_t y = 0; y < height; ++y) {
      const BYTE* row = data + static_cast<std::size_t>(y) * stride;
      std::uint8_t* out = pixels.data() + static_cast<std::size_t>(y) * width * 4;
      std::copy(row, row + width * 4, out);
      for (std::uint32_t x = 0; x < width * 4; x += 4)
        unpremultiply(out + x);
    }
  }

  return put_png(*wic.Get(), file, width, height, pixels);
}

}  // namespace

Result<void> render_to_png(const std::filesystem::path& file, toolkit::Size size, float scale,
                           const std::function<void(toolkit::Renderer&)>& draw,
                           const OffscreenOptions& options) {
  ComScope com;
  return render(file, size, scale, draw, options);
}

Result<void> write_png(const std::filesystem::path& file, const PngImage& image) {
  if (image.width == 0 || image.height == 0 ||
      image.bgra.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return fail("The image's pixels do not match its size");
  }
  ComScope com;
  auto made_wic = wic_factory();
  if (!made_wic) return err(made_wic.error());
  const ComPtr<IWICImagingFactory> wic = std::move(*made_wic);
  std::vector<std::uint8_t> pixels = image.bgra;
  return put_png(*wic.Get(), file, image.width, image.height, pixels);
}

Result<PngImage> read_png(const std::filesystem::path& file) {
  ComScope com;
  auto made_wic = wic_factory();
  if (!made_wic) return err(made_wic.error());
  const ComPtr<IWICImagingFactory> wic = std::move(*made_wic);
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  HRESULT hr = wic->CreateDecoderFromFilename(
      file.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, decoder.GetAddressOf());
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame.GetAddressOf());
  if (SUCCEEDED(hr)) hr = wic->CreateFormatConverter(converter.GetAddressOf());
  if (SUCCEEDED(hr)) {
    hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                               nullptr, 0, WICBitmapPaletteTypeCustom);
  }
  PngImage image;
  if (SUCCEEDED(hr)) hr = converter->GetSize(&image.width, &image.height);
  if (SUCCEEDED(hr)) {
    image.bgra.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    hr = converter->CopyPixels(nullptr, image.width * 4, static_cast<UINT>(image.bgra.size()),
                               image.bgra.data());
  }
  if (FAILED(hr)) {
    return fail(hresult_message("Could not read the PNG image " + to_utf8(file.wstring()), hr));
  }
  return image;
}

}  // namespace quellmark::platform::windows
