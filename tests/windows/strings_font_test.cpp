// The Traditional Chinese table under DirectWrite: the resolver puts the Taiwan families before
// the Latin ones, and every character of every zh-TW text is drawn with a real glyph by the face
// a zh-TW layout picks for it (never by a face without it, never as the missing-glyph box).

#include <windows.h>

#include <dwrite.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/windows/dwrite_text.h"
#include "platform/windows/glyph_run_sink.h"
#include "platform/windows/wide.h"
#include "toolkit/controls.h"
#include "ui/strings/table_text.h"

namespace quellmark {
namespace {

namespace pw = platform::windows;
using Microsoft::WRL::ComPtr;

std::size_t position(std::span<const char* const> families, std::string_view family) {
  for (std::size_t i = 0; i < families.size(); ++i)
    if (families[i] == family) return i;
  return families.size();
}

TEST(ChineseFonts, TaiwanFamiliesComeBeforeTheLatinFallbacks) {
  const auto zh = pw::fallback_families("zh-TW");
  const std::size_t jhenghei = position(zh, "Microsoft JhengHei UI");
  const std::size_t noto = position(zh, "Noto Sans CJK TC");
  ASSERT_LT(jhenghei, zh.size());
  EXPECT_LT(jhenghei, noto);
  for (const char* latin : {"Segoe UI", "DejaVu Sans", "Liberation Sans", "Arial", "Tahoma"}) {
    SCOPED_TRACE(latin);
    EXPECT_LT(noto, position(zh, latin));
  }
  // Other locales keep the interface font first.
  EXPECT_EQ(std::string(pw::fallback_families("en-us")[0]), "Segoe UI");

  auto made = pw::DWriteText::create("zh-tw");
  ASSERT_TRUE(made) << failure_text(made);
  pw::DWriteText& text = **made;
  std::string first_installed;
  for (const char* family : zh) {
    if (text.has_family(family)) {
      first_installed = family;
      break;
    }
  }
  EXPECT_TRUE(first_installed == "Microsoft JhengHei UI" || first_installed == "Noto Sans CJK TC")
      << first_installed;
  EXPECT_EQ(text.resolve_family(""), first_installed);
  if (!text.has_family("Segoe UI")) {
    EXPECT_EQ(text.resolve_family("Segoe UI"), first_installed);
  }
  // The resolution follows the locale, in both directions.
  text.set_locale("en-us");
  EXPECT_NE(text.resolve_family(""), first_installed);
  text.set_locale("zh-tw");
  EXPECT_EQ(text.resolve_family(""), first_installed);
}

// Keeps the glyph runs a layout draws: the face, the glyphs and the text each stands for.
class GlyphRuns final : public platform::windows::GlyphRunSink {
 public:
  struct Run {
    ComPtr<IDWriteFontFace> face;
    std::vector<UINT16> glyphs;
    std::wstring text;
    std::vector<UINT16> cluster_map;  // text unit -> first glyph of its cluster
  };
  std::vector<Run> runs;

  HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT, FLOAT, DWRITE_MEASURING_MODE,
                                         const DWRITE_GLYPH_RUN* run,
                                         const DWRITE_GLYPH_RUN_DESCRIPTION* description,
                                         IUnknown*) override {
    Run r;
    r.face = run->fontFace;
    r.glyphs.assign(run->glyphIndices, run->glyphIndices + run->glyphCount);
    if (description != nullptr && description->string != nullptr) {
      r.text.assign(description->string, description->stringLength);
      if (description->clusterMap != nullptr)
        r.cluster_map.assign(description->clusterMap,
                             description->clusterMap + description->stringLength);
    }
    runs.push_back(std::move(r));
    return S_OK;
  }
};

std::string family_of(IDWriteFontCollection* fonts, IDWriteFontFace* face,
                      ComPtr<IDWriteFont>* font_out) {
  ComPtr<IDWriteFont> font;
  ComPtr<IDWriteFontFamily> family;
  ComPtr<IDWriteLocalizedStrings> names;
  if (FAILED(fonts->GetFontFromFontFace(face, font.GetAddressOf())) ||
      FAILED(font->GetFontFamily(family.GetAddressOf())) ||
      FAILED(family->GetFamilyNames(names.GetAddressOf()))) {
    return "(a face outside the system fonts)";
  }
  UINT32 index = 0;
  BOOL exists = FALSE;
  if (FAILED(names->FindLocaleName(L"en-us", &index, &exists)) || !exists) index = 0;
  UINT32 length = 0;
  names->GetStringLength(index, &length);
  std::wstring name(length + 1, L'\0');
  names->GetString(index, name.data(), length + 1);
  name.resize(length);
  *font_out = font;
  return pw::to_utf8(name);
}

char32_t code_point_at(const std::wstring& text, std::size_t& unit) {
  const wchar_t high = text[unit];
  if (high >= 0xD800 && high <= 0xDBFF && unit + 1 < text.size()) {
    const wchar_t low = text[++unit];
    return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (low - 0xDC00);
  }
  return high;
}

TEST(ChineseFonts, EveryCharacterOfTheTableHasAGlyphInTheFaceThatDrawsIt) {
  auto made = pw::DWriteText::create("zh-tw");
  ASSERT_TRUE(made) << failure_text(made);
  pw::DWriteText& text = **made;
  ComPtr<IDWriteFontCollection> fonts;
  ASSERT_TRUE(SUCCEEDED(text.factory()->GetSystemFontCollection(fonts.GetAddressOf(), FALSE)));
  const std::string interface_family = text.resolve_family("");

  // The interface's own text style, and the exit prompt's title.
  toolkit::TextStyle body = toolkit::default_text_style();
  toolkit::TextStyle title{"Segoe UI", 600, 24, 1.3f * 24};
  std::map<std::string, std::map<char32_t, int>> drawn_by;  // face -> code point -> uses
  std::string missing;
  std::size_t runs = 0;
  for (const LocaleEntry& entry : testing::entries_of("zh-TW")) {
    for (const toolkit::TextStyle& style : {body, title}) {
      auto layout = text.layout(entry.text, style, {380, 10000}, toolkit::TextWrap::Word,
                                toolkit::TextAlign::Start, toolkit::TextAlign::Start);
      ASSERT_TRUE(layout) << entry.key;
      GlyphRuns recorder;
      ASSERT_TRUE(SUCCEEDED(layout->Draw(nullptr, &recorder, 0, 0))) << entry.key;
      runs += recorder.runs.size();
      for (const GlyphRuns::Run& run : recorder.runs) {
        ComPtr<IDWriteFont> font;
        const std::string face = family_of(fonts.Get(), run.face.Get(), &font);
        for (std::size_t unit = 0; unit < run.text.size(); ++unit) {
          const std::size_t first_unit = unit;
          const char32_t cp = code_point_at(run.text, unit);
          ++drawn_by[face][cp];
          BOOL has = FALSE;
          UINT16 glyph = 0;
          const UINT32 code = cp;
          run.face->GetGlyphIndices(&code, 1, &glyph);
          if (font) font->HasCharacter(code, &has);
          const bool drawn_glyph_missing = first_unit < run.cluster_map.size() &&
                                           run.cluster_map[first_unit] < run.glyphs.size() &&
                                           run.glyphs[run.cluster_map[first_unit]] == 0;
          if (!has || glyph == 0 || drawn_glyph_missing) {
            std::string one;
            append_utf8(one, cp);
            missing += std::string(entry.key) + " " + one + " in " + face + "\n";
          }
        }
      }
    }
  }
  EXPECT_GT(runs, 2000u);
  EXPECT_EQ(missing, "");
  // The ideographs come from the Taiwan family the resolver named, never from another CJK face.
  std::printf("zh-TW layouts resolve to %s\n", interface_family.c_str());
  for (const auto& [face, points] : drawn_by) {
    int ideographs = 0, total = 0;
    for (const auto& [cp, uses] : points) {
      total += 1;
      if (testing::is_cjk_ideograph(cp)) ++ideographs;
    }
    std::printf("  %s draws %d distinct characters, %d of them ideographs\n", face.c_str(), total,
                ideographs);
    if (face != interface_family) {
      EXPECT_EQ(ideographs, 0) << face;
    }
  }
  EXPECT_TRUE(drawn_by.contains(interface_family));
}

}  // namespace
}  // namespace quellmark
