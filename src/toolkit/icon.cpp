/*
 * Reads a small subset of SVG into flattened outlines and turns them into tinted square bitmaps.
 * Tags are taken one at a time, a stack of paints carries inherited style and transforms, and
 * shape elements feed a path builder that stores transformed points in view box units. Rasterizing
 * scales those points to the pixel grid and gives one coverage byte per pixel, which tinting
 * combines with a colour. The cache holds parsed drawings by name and finished images by name,
 * size and colour, so an icon has to be added before it can be fetched. An unknown shape element,
 * path command or transform fails the parse instead of being skipped.
 */
#include "toolkit/icon.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>

namespace quellmark::toolkit {

namespace {

// Curves become line segments while parsing, before the pixel size is known, so these counts set
// the smoothness for every size. kCircleSegments is for a full turn, and an arc gets its share of
// it.
constexpr int kCurveSegments = 16;
constexpr int kCircleSegments = 64;
// Gives 4 x 4 = 16 samples, so the coverage of a filled pixel moves in steps of 1/16.
constexpr int kFillSamples = 4;  // per pixel and axis

struct Affine {
  // x' = a x + c y + e, y' = b x + d y + f
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Point apply(double x, double y) const {
    return {static_cast<float>(a * x + c * y + e), static_cast<float>(b * x + d * y + f)};
  }
  // Order matters: rotate(90).then(translate(10, 0)) takes (1, 0) to (0, 1) and then to (10, 1),
  // while the reverse order ends at (0, 11).
  Affine then(const Affine& o) const {  // o applied after this
    return {o.a * a + o.c * b, o.b * a + o.d * b,       o.a * c + o.c * d,
            o.b * c + o.d * d, o.a * e + o.c * f + o.e, o.b * e + o.d * f + o.f};
  }
};

Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
Affine rotate(double degrees) {
  double r = degrees * std::numbers::pi / 180;
  return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
}

// --- numbers in attribute values and path data

class Scanner {
 public:
  // Only a view is held, so the text must outlive the scanner.
  explicit Scanner(std::string_view s) : s_(s) {}
  void skip_separators() {
    while (i_ < s_.size() && (std::isspace(static_cast<unsigned char>(s_[i_])) || s_[i_] == ','))
      ++i_;
  }
  bool done() {
    skip_separators();
    return i_ >= s_.size();
  }
  // The '\0' at the end of input is neither a letter nor a digit, so callers can classify the
  // result without a separate end check.
  char peek() {
    skip_separators();
    return i_ < s_.size() ? s_[i_] : '\0';
  }
  // Neither skips separators nor checks for the end, so call it only after peek() or done() has
  // shown that a character is there.
  char take() { return s_[i_++]; }
  bool at_number() {
    char c = peek();
    return c == '-' || c == '+' || c == '.' || std::isdigit(static_cast<unsigned char>(c));
  }
  // A number in the compact form too: "1.5.5" is 1.5 then .5, "3-2" is 3 then -2.
  std::optional<double> number() {
    skip_separators();
    std::size_t start = i_;
    if (i_ < s_.size() && (s_[i_] == '-' || s_[i_] == '+')) ++i_;
    bool digits = false, dot = false;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (std::isdigit(static_cast<unsigned char>(c))) {
        digits = true;
      } else if (c == '.' && !dot) {
        dot = true;
      } else {
        break;
      }
      ++i_;
    }
    // A lone sign or point is not a number; the position goes back so that the caller still sees
    // those characters.
    if (!digits) {
      i_ = start;
      return std::nullopt;
    }
    // An 'e' counts as an exponent only when digits follow. In "2em" the position returns to the
    // 'e' and the result is 2.
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      std::size_t mark = i_++;
      if (i_ < s_.size() && (s_[i_] == '-' || s_[i_] == '+')) ++i_;
      if (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])))
          ++i_;
      } else {
        i_ = mark;
      }
    }
    // strtod needs a terminated string, which a view does not promise, hence the copy.
    return std::strtod(std::string(s_.substr(start, i_ - start)).c_str(), nullptr);
  }
  // Arc flags are one character each and may touch what follows ("011 1").
  std::optional<bool> flag() {
    // number() would read "011" as a single value and swallow both flags.
    skip_separators();
    if (i_ < s_.size() && (s_[i_] == '0' || s_[i_] == '1')) return s_[i_++] == '1';
    return std::nullopt;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// --- path data

struct PathBuilder {
  // Stored points are transformed, but the current point and control points stay in the path's own
  // units, because relative commands and curve formulas work there. outlines and closed grow
  // together, one entry for each move().
  explicit PathBuilder(const Affine& t) : transform(t) {}
  // A reference, so the transform must live as long as the builder.
  const Affine& transform;
  std::vector<std::vector<Point>> outlines;
  std::vector<bool> closed;
  double x = 0, y = 0;  // current point, untransformed
  double start_x = 0, start_y = 0;
  double last_c2x = 0, last_c2y = 0;  // second control point of the previous cubic
  // Set by parse_path after each command rather than by cubic(), so a command of another kind in
  // between clears it.
  bool last_was_cubic = false;

  void move(double nx, double ny) {
    outlines.emplace_back();
    closed.push_back(false);
    x = start_x = nx;
    y = start_y = ny;
    outlines.back().push_back(transform.apply(x, y));
  }
  // Drawing before any move starts an outline at the current point, which is (0, 0) at first.
  void ensure_open() {
    if (outlines.empty()) move(x, y);
  }
  void line(double nx, double ny) {
    ensure_open();
    x = nx;
    y = ny;
    outlines.back().push_back(transform.apply(x, y));
  }
  void cubic(double x1, double y1, double x2, double y2, double nx, double ny) {
    ensure_open();
    double x0 = x, y0 = y;
    // Starts at 1 because the outline already holds the start point. At the last step t is exactly
    // 1 and u is 0, so the curve ends on its given end point.
    for (int i = 1; i <= kCurveSegments; ++i) {
      double t = static_cast<double>(i) / kCurveSegments, u = 1 - t;
      double px = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * nx;
      double py = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * ny;
      outlines.back().push_back(transform.apply(px, py));
    }
    x = nx;
    y = ny;
    last_c2x = x2;
    last_c2y = y2;
  }
  // Endpoint to centre form, as the SVG rules give it.
  void arc(double rx, double ry, double angle, bool large, bool sweep, double nx, double ny) {
    ensure_open();
    double x0 = x, y0 = y;
    // With equal end points the centre is undetermined, so nothing is drawn. A full circle
    // therefore has to be built from two arcs.
    if ((x0 == nx && y0 == ny)) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    // A zero radius means a straight line, and leaving here also keeps the divisions below away
    // from zero.
    if (rx == 0 || ry == 0) {
      line(nx, ny);
      return;
    }
    double phi = angle * std::numbers::pi / 180, cp = std::cos(phi), sp = std::sin(phi);
    // Half the chord, turned into the ellipse's own axes, so the rest can be solved for an
    // unrotated ellipse centred near the origin.
    double dx = (x0 - nx) / 2, dy = (y0 - ny) / 2;
    double x1p = cp * dx + sp * dy, y1p = -sp * dx + cp * dy;
    double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // The radii are too short to span the end points, so both grow by the same factor until they
    // just reach. For radius 1 from (0, 0) to (4, 0), lambda is 4 and the radius becomes 2, with
    // the centre at (2, 0).
    if (lambda > 1) {
      rx *= std::sqrt(lambda);
      ry *= std::sqrt(lambda);
    }
    double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // Two ellipses of this size pass through both end points, and the two flags together choose
    // one by the sign. After the radii have grown, rounding can leave num slightly below zero, and
    // max keeps the root real.
    double co = std::sqrt(std::max(num / den, 0.0)) * (large == sweep ? -1 : 1);
    double cxp = co * rx * y1p / ry, cyp = -co * ry * x1p / rx;
    double cx = cp * cxp - sp * cyp + (x0 + nx) / 2, cy = sp * cxp + cp * cyp + (y0 + ny) / 2;
    auto angle_of = [](double ux, double uy, double vx, double vy) {
      return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    // theta is the angle of the start point on the ellipse and delta the signed turn from there to
    // the end point.
    double theta = angle_of(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
    double delta =
        angle_of((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
    // atan2 gives the shorter turn, whichever way it runs. The sweep flag fixes the direction, so
    // a delta of -90 degrees with sweep set becomes 270.
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;
    int steps = std::max(
        4, static_cast<int>(std::ceil(std::abs(delta) / (2 * std::numbers::pi) * kCircleSegments)));
    for (int i = 1; i <= steps; ++i) {
      double t = theta + delta * i / steps;
      double ex = rx * std::cos(t), ey = ry * std::sin(t);
      // The last point is the given end point, not the computed one, so rounding leaves no gap
      // before the next segment.
      double px = i == steps ? nx : cp * ex - sp * ey + cx;
      double py = i == steps ? ny : sp * ex + cp * ey + cy;
      outlines.back().push_back(transform.apply(px, py));
    }
    x = nx;
    y = ny;
  }
  // Only marks the outline and adds no point; the rasterizer draws the closing segment. The
  // current point returns to the start, from where later relative commands are measured.
  void close() {
    if (outlines.empty()) return;
    closed.back() = true;
    x = start_x;
    y = start_y;
  }
};

// Each pass handles one command letter or one more set of numbers for the previous letter, so "L1
// 1 2 2" draws two lines. On failure p keeps what was built so far, and the caller must discard
// it.
Result<bool> parse_path(std::string_view d, PathBuilder& p) {
  Scanner s(d);
  char command = 0;
  auto need = [&s](double& out) {
    auto v = s.number();
    if (!v) return false;
    out = *v;
    return true;
  };
  while (!s.done()) {
    if (std::isalpha(static_cast<unsigned char>(s.peek()))) {
      command = s.take();
    } else if (command == 0) {
      return fail("path data does not start with a command");
    }
    const bool rel = std::islower(static_cast<unsigned char>(command));
    // The offset is zero for absolute commands, so both forms share the code below. It is taken
    // once per pass, so all points of a relative cubic are measured from where that cubic starts.
    const double ox = rel ? p.x : 0, oy = rel ? p.y : 0;
    bool cubic = false;
    switch (std::toupper(static_cast<unsigned char>(command))) {
      case 'M': {
        double x, y;
        if (!need(x) || !need(y)) return fail("bad moveto");
        p.move(ox + x, oy + y);
        command = rel ? 'l' : 'L';  // further pairs are lines
        break;
      }
      case 'L': {
        double x, y;
        if (!need(x) || !need(y)) return fail("bad lineto");
        p.line(ox + x, oy + y);
        break;
      }
      case 'H': {
        double x;
        if (!need(x)) return fail("bad horizontal lineto");
        // p.y is already absolute and must not get oy added; the vertical case does the same with
        // p.x.
        p.line(ox + x, p.y);
        break;
      }
      case 'V': {
        double y;
        if (!need(y)) return fail("bad vertical lineto");
        p.line(p.x, oy + y);
        break;
      }
      case 'C': {
        double v[6];
        for (double& n : v) {
          if (!need(n)) return fail("bad curveto");
        }
        p.cubic(ox + v[0], oy + v[1], ox + v[2], oy + v[3], ox + v[4], oy + v[5]);
        cubic = true;
        break;
      }
      case 'S': {
        double v[4];
        for (double& n : v) {
          if (!need(n)) return fail("bad smooth curveto");
        }
        // The first control point mirrors the previous curve's second one.
        double x1 = p.last_was_cubic ? 2 * p.x - p.last_c2x : p.x;
        // With the current point at (10, 10) and that control point at (8, 6), the mirrored one is
        // (12, 14). After anything but a cubic the current point itself is used.
        double y1 = p.last_was_cubic ? 2 * p.y - p.last_c2y : p.y;
        p.cubic(x1, y1, ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
        cubic = true;
        break;
      }
      case 'A': {
        double rx, ry, angle, x, y;
        if (!need(rx) || !need(ry) || !need(angle)) return fail("bad arc");
        // Separate statements keep the flags in reading order, before x and y are read.
        auto large = s.flag();
        auto sweep = s.flag();
        if (!large || !sweep || !need(x) || !need(y)) return fail("bad arc");
        p.arc(rx, ry, angle, *large, *sweep, ox + x, oy + y);
        break;
      }
      case 'Z':
        p.close();
        // Closepath consumes no numbers, so if it stayed the current command, a number after it
        // would keep this loop running forever.
        command = 0;
        break;
      default:
        // Quadratic curves, Q and T, end up here as well.
        return fail(std::string("unsupported path command ") + command);
    }
    p.last_was_cubic = cubic;
    // Checked here because the test at the top of the loop would blame the start of the path data
    // instead.
    if (command == 0 && !s.done() && !std::isalpha(static_cast<unsigned char>(s.peek()))) {
      return fail("numbers after closepath");
    }
  }
  return true;
}

// --- the document

struct Tag {
  std::string name;
  std::map<std::string, std::string> attributes;
  bool closing = false;
  bool self_closing = false;
};

// Returns nothing both at the end of the input and on a malformed tag; only error tells them
// apart, so callers check it once their loop ends. pos has already moved past the tag when it is
// examined.
std::optional<Tag> next_tag(std::string_view svg, std::size_t& pos, std::string& error) {
  for (;;) {
    std::size_t open = svg.find('<', pos);
    if (open == std::string_view::npos) return std::nullopt;
    std::size_t close = svg.find('>', open);
    if (close == std::string_view::npos) {
      error = "unterminated tag";
      return std::nullopt;
    }
    pos = close + 1;
    std::string_view body = svg.substr(open + 1, close - open - 1);
    if (body.empty() || body[0] == '?' || body[0] == '!') continue;  // declarations, comments
    Tag tag;
    if (body[0] == '/') {
      tag.closing = true;
      body.remove_prefix(1);
    }
    // The slash is removed before the attributes are read, or it would be taken for the start of
    // another attribute.
    if (!body.empty() && body.back() == '/') {
      tag.self_closing = true;
      body.remove_suffix(1);
    }
    std::size_t i = 0;
    while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i])))
      ++i;
    tag.name = std::string(body.substr(0, i));
    while (i < body.size()) {
      while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i])))
        ++i;
      if (i >= body.size()) break;
      std::size_t eq = body.find('=', i);
      if (eq == std::string_view::npos ||
          body.substr(i, eq - i).find('<') != std::string_view::npos) {
        error = "malformed tag " + tag.name;
        return std::nullopt;
      }
      std::string name(body.substr(i, eq - i));
      while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
        name.pop_back();
      std::size_t q = eq + 1;
      while (q < body.size() && std::isspace(static_cast<unsigned char>(body[q])))
        ++q;
      if (q >= body.size() || (body[q] != '"' && body[q] != '\'')) {
        error = "attribute without quotes";
        return std::nullopt;
      }
      // Looks for the same quote character that opened the value, so the other kind may appear
      // inside it.
      std::size_t end = body.find(body[q], q + 1);
      if (end == std::string_view::npos) {
        error = "unterminated attribute";
        return std::nullopt;
      }
      // The value is kept as written, without decoding entities, and a repeated attribute
      // overwrites the earlier one.
      tag.attributes[name] = std::string(body.substr(q + 1, end - q - 1));
      i = end + 1;
    }
    return tag;
  }
}

struct Paint {
  // The defaults describe an outline icon: no fill, a stroke of width 2 and no transform.
  Affine transform;
  bool filled = false;
  float stroke_width = 2;
  // The stroke attribute in force, when one was given: a filled shape is stroked too only when
  // a stroke was asked for (dots drawn with fill="currentColor" under a stroked root).
  std::optional<bool> stroked;
};

// A missing attribute and one without a leading number both give nothing. Text after the number is
// ignored, so "2px" reads as 2.
std::optional<double> attr_number(const Tag& t, const char* name) {
  auto it = t.attributes.find(name);
  if (it == t.attributes.end()) return std::nullopt;
  Scanner s(it->second);
  return s.number();
}

Result<Affine> parse_transform(const std::string& text) {
  Affine result;
  std::string_view rest = text;
  while (true) {
    std::size_t open = rest.find('(');
    if (open == std::string_view::npos) break;
    std::size_t close = rest.find(')', open);
    if (close == std::string_view::npos) return fail("bad transform");
    std::string_view name = rest.substr(0, open);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front())))
      name.remove_prefix(1);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
      name.remove_suffix(1);
    Scanner s(rest.substr(open + 1, close - open - 1));
    std::vector<double> args;
    while (auto v = s.number())
      args.push_back(*v);
    if (name == "rotate" && (args.size() == 1 || args.size() == 3)) {
      Affine r = rotate(args[0]);
      // With a centre given, the centre is moved to the origin, turned and moved back, so
      // rotate(90 12 12) leaves (12, 12) in place.
      if (args.size() == 3)
        r = translate(-args[1], -args[2]).then(r).then(translate(args[1], args[2]));
      result = r.then(result);  // inner transforms apply first
    } else {
      return fail("unsupported transform " + std::string(name));
    }
    rest = rest.substr(close + 1);
  }
  return result;
}

void add_rounded_rect(PathBuilder& p, double x, double y, double w, double h, double rx,
                      double ry) {
  // A radius stops at half the side, so the straight edges never run backwards: a width of 10 with
  // rx = 8 uses 5.
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  if (rx <= 0 || ry <= 0) {
    p.move(x, y);
    p.line(x + w, y);
    p.line(x + w, y + h);
    p.line(x, y + h);
    p.close();
    return;
  }
  p.move(x + rx, y);
  p.line(x + w - rx, y);
  p.arc(rx, ry, 0, false, true, x + w, y + ry);
  p.line(x + w, y + h - ry);
  p.arc(rx, ry, 0, false, true, x + w - rx, y + h);
  p.line(x + rx, y + h);
  p.arc(rx, ry, 0, false, true, x, y + h - ry);
  p.line(x, y + ry);
  p.arc(rx, ry, 0, false, true, x + rx, y);
  p.close();
}

}  // namespace

Result<IconDrawing> parse_icon(std::string_view svg) {
  IconDrawing drawing;
  // The bottom entry is never popped, so back() is valid throughout.
  std::vector<Paint> stack{Paint{}};
  std::size_t pos = 0;
  std::string error;
  bool seen_root = false;
  while (auto tag = next_tag(svg, pos, error)) {
    if (tag->closing) {
      // Only groups push a paint, so only their closing tags pop one. The size check keeps a stray
      // closing tag from removing the bottom entry.
      if (tag->name == "g" && stack.size() > 1) stack.pop_back();
      continue;
    }
    // Works on a copy, so what one element sets does not reach its siblings.
    Paint paint = stack.back();
    if (auto it = tag->attributes.find("fill"); it != tag->attributes.end()) {
      paint.filled = it->second == "currentColor";
    }
    if (auto it = tag->attributes.find("stroke"); it != tag->attributes.end()) {
      paint.stroked = it->second != "none";
    }
    if (auto w = attr_number(*tag, "stroke-width")) paint.stroke_width = static_cast<float>(*w);
    if (auto it = tag->attributes.find("transform"); it != tag->attributes.end()) {
      auto t = parse_transform(it->second);
      if (!t) return fail(t.error().message);
      // The element's own transform acts on its points first, then the inherited one.
      paint.transform = t->then(paint.transform);
    }

    if (tag->name == "svg") {
      seen_root = true;
      if (auto it = tag->attributes.find("viewBox"); it != tag->attributes.end()) {
        Scanner s(it->second);
        // Declarators in one declaration are initialized from left to right, so the four reads
        // follow the order in the text. Sizes of zero or less are refused because the rasterizer
        // divides by them.
        auto x = s.number(), y = s.number(), w = s.number(), h = s.number();
        if (!x || !y || !w || !h || *w <= 0 || *h <= 0) return fail("bad viewBox");
        drawing.view_box = {static_cast<float>(*x), static_cast<float>(*y), static_cast<float>(*w),
                            static_cast<float>(*h)};
      }
      // The root's paint replaces the bottom entry instead of being pushed, which fits a closing
      // svg tag that pops nothing.
      stack.back() = paint;
      continue;
    }
    if (tag->name == "g") {
      // A self-closing group has no closing tag to pop its paint, which would otherwise stay in
      // force for the elements after it.
      if (!tag->self_closing) stack.push_back(paint);
      continue;
    }

    PathBuilder p(paint.transform);
    auto num = [&](const char* name) { return attr_number(*tag, name).value_or(0); };
    if (tag->name == "path") {
      auto it = tag->attributes.find("d");
      if (it == tag->attributes.end()) return fail("path without d");
      auto ok = parse_path(it->second, p);
      if (!ok) return fail(ok.error().message);
    } else if (tag->name == "circle") {
      double cx = num("cx"), cy = num("cy"), r = num("r");
      // Two half turns, since one arc back to its own start would draw nothing. With r = 0 both
      // arcs vanish and a single point remains.
      p.move(cx + r, cy);
      p.arc(r, r, 0, false, true, cx - r, cy);
      p.arc(r, r, 0, false, true, cx + r, cy);
      p.close();
    } else if (tag->name == "rect") {
      auto rx = attr_number(*tag, "rx"), ry = attr_number(*tag, "ry");
      // A radius given for one axis serves both, so rx="2" alone rounds by 2 in each direction.
      double rxv = rx.value_or(ry.value_or(0)), ryv = ry.value_or(rx.value_or(0));
      add_rounded_rect(p, num("x"), num("y"), num("width"), num("height"), rxv, ryv);
    } else if (tag->name == "line") {
      p.move(num("x1"), num("y1"));
      p.line(num("x2"), num("y2"));
    } else {
      return fail("unsupported element " + tag->name);
    }
    if (paint.filled && paint.stroked.value_or(false)) {
      // Fill and stroke become two shapes with the same outlines. This one copies them because the
      // next moves them away.
      drawing.shapes.push_back(IconShape{p.outlines, p.closed, true, paint.stroke_width});
      drawing.shapes.push_back(
          IconShape{std::move(p.outlines), std::move(p.closed), false, paint.stroke_width});
    } else if (paint.filled || paint.stroked.value_or(true)) {
      // An unfilled shape is stroked unless a stroke of "none" is in force, in which case it adds
      // no shape at all.
      drawing.shapes.push_back(
          IconShape{std::move(p.outlines), std::move(p.closed), paint.filled, paint.stroke_width});
    }
  }
  if (!error.empty()) return fail(error);
  if (!seen_root) return fail("not an svg document");
  return drawing;
}

namespace {

float segment_distance(Point p, Point a, Point b) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float len2 = dx * dx + dy * dy;
  // Clamping the projection to the segment's ends is what makes the caps round. A segment of zero
  // length uses t = 0 and measures the distance to its single point.
  float t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0f, 1.0f) : 0;
  float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

// Non-zero winding of the outlines (each implicitly closed) around a point.
int winding(const std::vector<std::vector<Point>>& outlines, Point p) {
  int w = 0;
  for (const auto& o : outlines) {
    for (std::size_t i = 0; i < o.size(); ++i) {
      Point a = o[i], b = o[(i + 1) % o.size()];
      // An edge counts only if it starts at or above the point's height and ends below it, or the
      // reverse. A vertex level with the point is thus not counted twice and horizontal edges are
      // ignored. The cross product keeps crossings on one side of the point, and an inner outline
      // running the opposite way cancels to zero and leaves a hole.
      if (a.y <= p.y) {
        if (b.y > p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0) ++w;
      } else if (b.y <= p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) < 0) {
        --w;
      }
    }
  }
  return w;
}

}  // namespace

// The result has size * size bytes, row by row from the top. Overlaps keep the highest coverage
// instead of a sum, so shapes drawn over each other do not get denser.
std::vector<std::uint8_t> rasterize_coverage(const IconDrawing& drawing, std::uint32_t size) {
  std::vector<float> cover(static_cast<std::size_t>(size) * size, 0.0f);
  // Each axis has its own scale, so a view box that is not square is stretched to fill the square:
  // 24 x 12 at size 48 scales by 2 and 4.
  const float sx = static_cast<float>(size) / drawing.view_box.width;
  const float sy = static_cast<float>(size) / drawing.view_box.height;
  for (const IconShape& shape : drawing.shapes) {
    std::vector<std::vector<Point>> outlines;
    for (const auto& o : shape.outlines) {
      std::vector<Point> scaled;
      scaled.reserve(o.size());
      for (Point p : o) {
        scaled.push_back({(p.x - drawing.view_box.x) * sx, (p.y - drawing.view_box.y) * sy});
      }
      outlines.push_back(std::move(scaled));
    }
    if (shape.filled) {
      const float step = 1.0f / kFillSamples;
      for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
          int inside = 0;
          for (int j = 0; j < kFillSamples; ++j) {
            for (int i = 0; i < kFillSamples; ++i) {
              // Samples sit at the centres of the sub-cells, at 0.125, 0.375, 0.625 and 0.875 of
              // the pixel.
              Point p{x + (i + 0.5f) * step, y + (j + 0.5f) * step};
              if (winding(outlines, p) != 0) ++inside;
            }
          }
          float& c = cover[y * size + x];
          c = std::max(c, static_cast<float>(inside) / (kFillSamples * kFillSamples));
        }
      }
      continue;
    }
    // Round caps and joins make a stroke the union of discs swept along its segments, so the
    // coverage of a pixel follows from its distance to the nearest segment.
    const float half = shape.stroke_width * (sx + sy) / 4;
    // half is half the stroke width in pixels, using the mean of both scales: width 2 in a 24 x 24
    // view box at size 48 gives 2 * (2 + 2) / 4 = 2.
    for (std::size_t k = 0; k < outlines.size(); ++k) {
      const auto& o = outlines[k];
      if (o.empty()) continue;
      std::vector<std::pair<Point, Point>> segments;
      for (std::size_t i = 0; i + 1 < o.size(); ++i)
        segments.emplace_back(o[i], o[i + 1]);
      if (shape.closed[k] && o.size() > 1) segments.emplace_back(o.back(), o.front());
      if (segments.empty()) segments.emplace_back(o[0], o[0]);  // a lone point is a dot
      for (const auto& [a, b] : segments) {
        // Coverage reaches zero at half + 0.5 from the segment, so a margin of half + 1 misses no
        // pixel. For a segment outside the grid the bounds cross and the loops do not run.
        int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - half - 1)));
        int x1 = std::min(static_cast<int>(size) - 1,
                          static_cast<int>(std::ceil(std::max(a.x, b.x) + half + 1)));
        int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - half - 1)));
        int y1 = std::min(static_cast<int>(size) - 1,
                          static_cast<int>(std::ceil(std::max(a.y, b.y) + half + 1)));
        for (int y = y0; y <= y1; ++y) {
          for (int x = x0; x <= x1; ++x) {
            float d = segment_distance({x + 0.5f, y + 0.5f}, a, b);
            // The edge fades over one pixel: with half = 2, a distance of 1.5 gives 1, 2 gives 0.5
            // and 2.5 gives 0.
            float c = std::clamp(half + 0.5f - d, 0.0f, 1.0f);
            float& cell = cover[static_cast<std::size_t>(y) * size + x];
            cell = std::max(cell, c);
          }
        }
      }
    }
  }
  std::vector<std::uint8_t> out(cover.size());
  for (std::size_t i = 0; i < cover.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(std::lround(cover[i] * 255));
  }
  return out;
}

// Writes four bytes per pixel in the order blue, green, red, alpha, with the colour premultiplied.
// Opaque red at coverage 128 becomes 0, 0, 128, 128.
Image tint(const std::vector<std::uint8_t>& coverage, std::uint32_t size, Color color) {
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(coverage.size() * 4);
  auto channel = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    float a = coverage[i] / 255.0f * channel(color.a);
    (*pixels)[i * 4 + 0] = static_cast<std::uint8_t>(std::lround(channel(color.b) * a * 255));
    (*pixels)[i * 4 + 1] = static_cast<std::uint8_t>(std::lround(channel(color.g) * a * 255));
    (*pixels)[i * 4 + 2] = static_cast<std::uint8_t>(std::lround(channel(color.r) * a * 255));
    (*pixels)[i * 4 + 3] = static_cast<std::uint8_t>(std::lround(a * 255));
  }
  return Image{size, size, std::move(pixels)};
}

// The drawing is stored only after it parses, so a failure leaves an earlier icon of the same name
// in place.
Result<bool> IconCache::add(std::string name, std::string_view svg) {
  auto drawing = parse_icon(svg);
  if (!drawing) return fail("icon " + name + ": " + drawing.error().message);
  drawings_[std::move(name)] = std::move(*drawing);
  return true;
}

// An unknown name gives an empty image, which is not cached. Otherwise the first request for a
// name, size and colour rasterizes and later ones return the stored image.
Image IconCache::get(const std::string& name, std::uint32_t size, Color color) {
  auto drawing = drawings_.find(name);
  if (drawing == drawings_.end()) return Image{};
  auto byte = [](float v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  };
  // The colour is keyed at eight bits per channel, so colours that round to the same bytes share
  // one image.
  std::uint32_t rgba =
      byte(color.r) << 24 | byte(color.g) << 16 | byte(color.b) << 8 | byte(color.a);
  auto key = std::make_tuple(name, size, rgba);
  if (auto it = images_.find(key); it != images_.end()) return it->second;
  Image image = tint(rasterize_coverage(drawing->second, size), size, color);
  images_.emplace(std::move(key), image);
  return image;
}

}  // namespace quellmark::toolkit
