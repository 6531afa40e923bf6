/*
 * Builds small scenes of toolkit widgets from a State and turns the messages those widgets send
 * back into changes of that State. Control runs in a loop: view picks a scene by name, a widget's
 * callback wraps its new value in a Message, apply writes it into the State and the next view
 * shows it. Labels come from one bilingual table, so each scene is built the same way in both
 * languages. The ids put around widgets tie the scenes to marked_regions and centre_of, which find
 * the widgets again after layout, so ids and scene names have to change together.
 */
#include "windows/gallery/gallery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "support/toolkit/regions.h"
#include "toolkit/controls.h"
#include "toolkit/display_list.h"
#include "toolkit/icon_set.h"
#include "toolkit/scrollable.h"
#include "toolkit/text_input.h"
#include "toolkit/tooltip.h"
#include "toolkit/user_interface.h"
#include "toolkit/widgets.h"

namespace quellmark::gallery {

using namespace toolkit;

namespace {

// One label in both languages. The pointers refer to string literals, which live as long as the
// program, so nothing here is owned or freed.
struct Words {
  const char* en;
  const char* zh;
};

// The table is built on the first call and then shared, so rebuilding a view does not build it
// again.
const std::map<std::string, Words>& words() {
  static const std::map<std::string, Words> table = {
      {"title", {"Widget gallery", "元件展示"}},
      {"count", {"Count", "計數"}},
      {"disabled", {"Disabled", "已停用"}},
      {"quiet", {"Quiet", "安靜"}},
      {"check", {"Keep awake", "保持喚醒"}},
      {"check_off", {"Unchecked", "未勾選"}},
      {"switch", {"Automation", "自動化"}},
      {"slider", {"Limit", "上限"}},
      {"placeholder", {"Path to a program", "程式路徑"}},
      {"tip",
       {"Helpful details about this setting, wrapped when they run long.",
        "關於此設定的說明，過長時會自動換行。"}},
      {"hover", {"Hover me", "移到這裡"}},
      {"row", {"Process row", "處理程序列"}},
      {"body",
       {"The quick brown fox jumps over the lazy dog. Text wraps at word boundaries "
        "inside its box.",
        "敏捷的棕色狐狸跳過了懶狗。文字會在方框內換行，繁體中文使用中文字型顯示。"}},
      {"small", {"Small caption", "小字說明"}},
      {"chart", {"CPU load", "處理器負載"}},
  };
  return table;
}

// Keys must exist in the table: at() throws std::out_of_range for an unknown one, so a mistyped
// key stops the scene rather than showing an empty label.
std::string say(const State& s, const std::string& key) {
  const Words& w = words().at(key);
  return s.language == Language::Chinese ? w.zh : w.en;
}

// The id goes on a container around the content and not on the widget itself, so a widget can keep
// an id of its own. Each id used here has to appear in marked_regions under the same scene.
Element mark(const std::string& id, Element content) {
  return Container(std::move(content)).id(WidgetId{id});
}

// Widgets that should look inactive are made by leaving out their callback: the second button has
// no on_press, the second checkbox no on_toggle and the last field no on_input.
Element controls(const State& s) {
  Column col;
  col.add(mark("title", Text(say(s, "title")).size(20)));
  col.add(mark(
      "buttons",
      Row(elements(Button(Text(say(s, "count") + " " + std::to_string(s.counter)))
                       .on_press(Message{Count{}}),
                   Button(Text(say(s, "disabled"))),
                   Button(Text(say(s, "quiet"))).style(button_text).on_press(Message{Count{}})))
          .spacing(8)));
  col.add(
      mark("checkboxes", Row(elements(Checkbox(say(s, "check"), s.checked).on_toggle([](bool v) {
                           // The callback only reports the new value. The box shows it once apply
                           // has stored it in the State and the view is built again.
                           return Message{Checked{v}};
                         }),
                                      Checkbox(say(s, "check_off"), false)))
                             .spacing(16)));
  col.add(mark("toggler", Toggler(s.switched, say(s, "switch")).on_toggle([](bool v) {
    return Message{Switched{v}};
  })));
  col.add(
      mark("slider", Row(elements(Text(say(s, "slider")),
                                  Slider(0, 100, s.slider, [](float v) { return Message{Slid{v}}; })
                                      .step(5)
                                      .width(Length::fixed(240))))
                         .spacing(12)
                         .align_items(Alignment::Center)));
  // The field has its own id, "path", inside the container marked "input"; a lookup by either id
  // finds a different element.
  col.add(
      mark("input", TextInput(say(s, "placeholder"), s.input)
                        .id(WidgetId{"path"})
                        .width(Length::fixed(320))
                        .on_input([](std::string v) { return Message{Edited{std::move(v)}}; })));
  col.add(mark("readonly",
               TextInput(say(s, "placeholder"), "C:/Tools/App.exe").width(Length::fixed(320))));
  return std::move(col).spacing(12).padding(Padding::all(16));
}

Element text_scene(const State& s) {
  return Column(elements(mark("heading", Text(say(s, "title")).size(24)),
                         mark("body", Container(Text(say(s, "body"))).width(Length::fixed(300))),
                         mark("small", Text(say(s, "small")).size(11).weight(400)),
                         mark("panel", Container(Text(say(s, "row")))
                                           .padding(Padding::all(10))
                                           .themed([](const Theme& t) {
                                             // The colours are read from the theme passed in
                                             // rather than fixed while the scene is built, so the
                                             // same scene serves light and dark.
                                             return ContainerStyle{
                                                 t.extended.background.weak.color,
                                                 Border{t.extended.background.strong.color, 1,
                                                        Radius::all(6)},
                                                 t.extended.background.weak.text};
                                           }))))
      .spacing(12)
      .padding(Padding::all(16));
}

// Both contents are larger than their boxes, so there is something to scroll. The 30 rows have at
// least 8 px of vertical padding each, 240 px before any text, in a box 180 high; the 12 buttons
// take 12 * 60 + 11 * 6 = 786 px in a box 300 wide.
Element scroll_scene(const State& s) {
  Column rows;
  for (int i = 0; i < 30; ++i) {
    rows.add(Container(Text(say(s, "row") + " " + std::to_string(i + 1)))
                 .padding(Padding::symmetric(4, 8))
                 .width(Length::fill()));
  }
  Row wide;
  for (int i = 0; i < 12; ++i)
    wide.add(
        Button(Text(std::to_string(i + 1))).width(Length::fixed(60)).on_press(Message{Count{}}));
  return Column(elements(mark("list", Scrollable(std::move(rows).width(Length::fill()))
                                          .width(Length::fixed(300))
                                          .height(Length::fixed(180))),
                         mark("wide", Scrollable(std::move(wide).spacing(6))
                                          .direction(ScrollDirection::Horizontal)
                                          .width(Length::fixed(300))
                                          .height(Length::fixed(50)))))
      .spacing(16)
      .padding(Padding::all(16));
}

// The spacer and the padding fix where the button lies, and pointer_of holds a point worked out
// from them. Changing either number here means changing that point too.
Element tooltip_scene(const State& s) {
  return Column(elements(
                    Space(Length::fixed(10), Length::fixed(90)),
                    mark("anchor", Tooltip(Button(Text(say(s, "hover"))).on_press(Message{Count{}}),
                                           Text(say(s, "tip")).weight(400), TooltipPosition::Bottom)
                                       .gap(4))))
      .padding(Padding::all(16));
}

// A small raster made here: a diagonal gradient, premultiplied BGRA.
Image gradient(std::uint32_t size) {
  // Four bytes a pixel, so a size of 48 takes 48 * 48 * 4 = 9216 bytes.
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(size * size * 4);
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      // Rows are stored one after another without gaps: pixel (x, y) starts y * size + x pixels
      // into the buffer.
      std::uint8_t* p = pixels->data() + (y * size + x) * 4;
      // Blue grows to the right and red fades downwards. For size 48, blue runs from 0 to 255 * 47
      // / 48 = 249, and red from 255 in the top row to 255 * 1 / 48 = 5 in the last; neither
      // leaves the range of a byte.
      p[0] = static_cast<std::uint8_t>(255 * x / size);           // blue
      p[1] = static_cast<std::uint8_t>(160);                      // green
      p[2] = static_cast<std::uint8_t>(255 * (size - y) / size);  // red
      // With full alpha, premultiplied and plain colour values are the same, so the channels above
      // need no scaling.
      p[3] = 255;
    }
  }
  return Image{size, size, pixels};
}

Element media_scene(const State& s) {
  Row icons;
  int shown = 0;
  for (const auto& source : icon_set()) {
    // The count is compared before it is raised, so icons 0 to 5 are added and the seventh ends
    // the loop. A shorter set is shown whole.
    if (shown++ == 6) break;
    icons.add(IconView(gallery_icons(), std::string(source.path), 24));
  }
  // The first icon once more, tinted with the theme's primary colour. front() needs the icon set
  // to hold at least one icon.
  icons.add(IconView(gallery_icons(), std::string(icon_set().front().path), 24)
                .themed([](const Theme& t) { return std::optional<Color>(t.palette.primary); }));
  // Made once and kept, so rebuilding the view reuses the same pixels.
  static const Image picture = gradient(48);
  // Copied into the canvas callback by value, because the callback may run after this function has
  // returned and must not refer to its locals.
  std::string chart_label = say(s, "chart");
  return Column(
             elements(
                 mark("icons", std::move(icons).spacing(10)),
                 mark("images", Row(elements(ImageView(picture), ImageView(picture).opacity(0.4f),
                                             ImageView(picture).scale(0.5f)))
                                    .spacing(12)),
                 mark("chart",
                      Canvas([chart_label](Frame& f) {
                        // Asked for at drawing time, so the chart takes the theme that is current
                        // when it is painted.
                        const Theme& t = current_theme();
                        const Size z = f.size();
                        f.fill_rectangle({0, 0, z.width, z.height},
                                         t.extended.background.weak.color);
                        // Three lines at the quarters; at a height of 120 they lie at y 30, 60 and
                        // 90.
                        for (int i = 1; i < 4; ++i) {
                          float y = z.height * static_cast<float>(i) / 4;
                          f.line({0, y}, {z.width, y}, t.extended.background.strong.color, 1);
                        }
                        std::vector<Point> series;
                        // 21 points make 20 segments, 15 px apart at a width of 300. The value
                        // stays between 0.15 and 0.85, so the curve never touches the top or
                        // bottom edge, and 1 - v turns it over because y grows downwards.
                        for (int i = 0; i <= 20; ++i) {
                          float x = z.width * static_cast<float>(i) / 20;
                          float v = 0.5f + 0.35f * std::sin(static_cast<float>(i) * 0.6f);
                          series.push_back({x, z.height * (1 - v)});
                        }
                        f.polyline(series, t.palette.primary, 1.8f);
                        // Bar heights cycle through 10, 20, 30 and 40 percent of the canvas, 12 to
                        // 48 px at a height of 120. The last bar starts at 8 + 28 * 9 = 260 and
                        // ends at 270, inside the width of 300.
                        for (int i = 0; i < 10; ++i) {
                          float h = z.height * 0.1f * static_cast<float>(1 + i % 4);
                          f.fill_rectangle({8 + 28.0f * static_cast<float>(i), z.height - h, 10, h},
                                           with_alpha(t.palette.success, 0.6f));
                        }
                        f.text(chart_label, {6, 4}, t.palette.text, 11);
                      })
                          .width(Length::fixed(300))
                          .height(Length::fixed(120)))))
      .spacing(14)
      .padding(Padding::all(16));
}

}  // namespace

// Each message changes one field of the State, and the returned line is built from the value just
// stored.
std::string apply(State& s, const Message& m) {
  char buf[64];
  if (std::holds_alternative<Count>(m)) {
    ++s.counter;
    return "counter " + std::to_string(s.counter);
  }
  if (const auto* e = std::get_if<Edited>(&m)) {
    s.input = e->value;
    return "input " + s.input;
  }
  if (const auto* c = std::get_if<Checked>(&m)) {
    s.checked = c->value;
    return std::string("checked ") + (s.checked ? "1" : "0");
  }
  if (const auto* t = std::get_if<Switched>(&m)) {
    s.switched = t->value;
    return std::string("switched ") + (s.switched ? "1" : "0");
  }
  // Slid is the alternative left after the tests above. A new kind of message needs its own branch
  // before this line, or std::get throws std::bad_variant_access.
  const auto& v = std::get<Slid>(m);
  s.slider = v.value;
  // %g drops trailing zeros, so 40 is logged as "slider 40" and not "slider 40.000000".
  std::snprintf(buf, sizeof buf, "slider %g", static_cast<double>(s.slider));
  return buf;
}

// The names view accepts. "controls" has no test of its own there: it is what view builds when no
// other name matches.
std::vector<std::string> scene_names() {
  return {"controls", "text", "scroll", "tooltip", "media"};
}

// Lets a caller turn down an unknown name, which view itself would quietly show as the controls
// scene.
bool is_scene(const std::string& name) {
  auto names = scene_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

Size scene_size() { return {480, 400}; }

std::shared_ptr<const Theme> theme_of(const State& s) {
  return s.dark ? Theme::dark() : Theme::light();
}

const char* locale_of(Language language) {
  return language == Language::Chinese ? "zh-tw" : "en-us";
}

// The button's corner is at x 16 and y 16 + 90 = 106, so this point lies 14 px in and 12 px down.
std::optional<Point> pointer_of(const std::string& scene) {
  // Over the tooltip's anchor: 16 px padding and 90 px of space above it.
  if (scene == "tooltip") return Point{30, 118};
  return std::nullopt;
}

// The cache is filled by the lambda on the first call, and later calls return the same object, so
// the reference stays valid while the program runs.
IconCache& gallery_icons() {
  static IconCache cache = [] {
    IconCache c;
    for (const auto& source : icon_set())
      (void)c.add(std::string(source.path), source.svg);
    return c;
  }();
  return cache;
}

Element view(const State& s) {
  if (s.scene == "text") return text_scene(s);
  if (s.scene == "scroll") return scroll_scene(s);
  if (s.scene == "tooltip") return tooltip_scene(s);
  if (s.scene == "media") return media_scene(s);
  return controls(s);
}

// `runs` must not be negative: the cast to size_t would make it huge and reserve would throw. The
// number in each label makes every run a different text.
Element text_runs_view(int runs, Language language) {
  std::vector<Element> labels;
  labels.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    std::string label = (language == Language::Chinese ? "項目 " : "Item ") + std::to_string(i);
    labels.emplace_back(Text(std::move(label)).size(12));
  }
  return Container(WrappingRow(std::move(labels)).spacing(6).line_spacing(2).width(Length::fill()))
      .padding(Padding::all(8));
}

// An unknown name gets the ids of the controls scene, matching the fallback in view.
std::vector<std::string> marked_regions(const std::string& scene) {
  if (scene == "text") return {"heading", "body", "small", "panel"};
  if (scene == "scroll") return {"list", "wide"};
  if (scene == "tooltip") return {"anchor"};
  if (scene == "media") return {"icons", "images", "chart"};
  return {"title", "buttons", "checkboxes", "toggler", "slider", "input", "readonly"};
}

// The view is used up by the call, so a caller who still needs it has to build another. The pass
// starts from an empty tree with no cursor, so nothing is hovered or kept from an earlier frame.
// An id that is not found gives nullopt.
std::optional<toolkit::Point> centre_of(toolkit::Element view, toolkit::Size size,
                                        toolkit::TextMeasurer& text, const std::string& id) {
  toolkit::UserInterface ui(std::move(view), size, toolkit::Tree(), text);
  toolkit::DisplayList drawn(size);
  ui.draw(drawn, toolkit::Cursor::unavailable());
  testing::Regions regions;
  ui.operate(regions);
  const auto found = regions.found.find(id);
  if (found == regions.found.end()) return std::nullopt;
  return found->second.center();
}

}  // namespace quellmark::gallery
