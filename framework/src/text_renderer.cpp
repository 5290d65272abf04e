/*
 * Shapes, caches, draws and measures single-line, ellipsized and wrapped text through Pango and
 * cairo. Each request is normalised into a LayoutKey, and entry() either reuses the matching
 * cached PangoLayout or builds one. Before a layout is built, invalid bytes and directional
 * controls in the text are replaced. Drawing takes each layout's glyph runs out once and shows
 * them with cairo. Measuring, elision and caret positions read extents from the same cached
 * layouts. Entries carry the frame they were last used in, so begin_frame drops those untouched
 * for two frames, and a lookup miss at the soft limit drops everything unused in the current
 * frame.
 */
#include "varo_ui/text_renderer.hpp"

#include <pango/pangocairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <unordered_map>

#include "gobject_handles.hpp"
#include "utf8.hpp"
#include "varo_ui/scene.hpp"

namespace varo_ui {

namespace {

using detail::AttrListPtr;
using detail::FontDescriptionPtr;
using detail::GObjectPtr;

// These comma-separated family lists go to pango_font_description_from_string, and Pango falls
// back along them for characters the first family lacks.
constexpr const char* kUiFamilies = "Inter, DejaVu Sans, Symbola, sans-serif";
constexpr const char* kCodeFamilies = "JetBrains Mono, DejaVu Sans Mono, Symbola, monospace";
constexpr const char* kEllipsis = "\u2026";
// Past this many entries a frame's unused layouts go at once, also between frames.
constexpr std::size_t kCacheSoftLimit = 16384;

// Ui layouts use kUiFamilies and honour the weight. Code layouts use kCodeFamilies with
// code_attributes, and their weight is set to 0 in the key.
enum class Face : std::uint8_t { Ui, Code };
// SingleLine has no width. Ellipsize is one paragraph cut at the width with an ellipsis at the
// end. Wrap breaks at words, or between characters when a word alone is too long, and is the only
// mode that uses alignment.
enum class Mode : std::uint8_t { SingleLine, Ellipsize, Wrap };

// The three named levels map directly. Any other level above kWeightSemibold becomes bold, and any
// other level below it becomes normal.
PangoWeight pango_weight_for(int level) {
  switch (level) {
    case kWeightRegular:
      return PANGO_WEIGHT_NORMAL;
    case kWeightMedium:
      return PANGO_WEIGHT_MEDIUM;
    case kWeightSemibold:
      return PANGO_WEIGHT_SEMIBOLD;
    default:
      return level > kWeightSemibold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL;
  }
}

int to_pango(double v) {
  return static_cast<int>(std::lround(v * PANGO_SCALE));
}

// Directional embeddings, overrides and isolates are invisible and reorder what follows them,
// so a name could pose as another ("bidi\u202Etxt.exe" drawn as "bidiexe.txt"). Each is drawn
// as a visible marker instead; invalid bytes are drawn as U+FFFD.
bool is_directional_control(char32_t c) {
  // U+202A to U+202E are the embeddings, their pop and the overrides; U+2066 to U+2069 are the
  // isolates and their pop.
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Whether the text can go to Pango as it is: valid UTF-8 with no directional control, all of
// which start with the byte E2.
bool drawable_as_is(std::string_view text) {
  if (!utf8::valid(text)) return false;
  // In valid UTF-8, E2 is never a continuation byte, so every hit here starts a character that can
  // be decoded.
  for (std::size_t at = text.find('\xE2'); at != std::string_view::npos;
       at = text.find('\xE2', at + 1)) {
    if (is_directional_control(utf8::decode(text, at))) return false;
  }
  return true;
}

// Appends what is drawn for the character at `pos`, which ends at `next`.
void append_drawn(std::string& out, std::string_view text, std::size_t pos, std::size_t next) {
  const char32_t c = utf8::decode(text, pos);
  if (is_directional_control(c)) {
    char marker[16];
    // The largest control, U+2069, gives "<U+2069>": 8 characters plus the terminator, well inside
    // the 16-byte buffer.
    std::snprintf(marker, sizeof marker, "<U+%04X>", static_cast<unsigned>(c));
    out += marker;
  } else if (next == pos + 1 && static_cast<unsigned char>(text[pos]) >= 0x80) {
    utf8::append(out, c);  // an invalid byte, decoded as U+FFFD
  } else {
    out.append(text.substr(pos, next - pos));
  }
}

// How many bytes the character at `pos` takes in the text Pango holds.
std::size_t drawn_length(std::string_view text, std::size_t pos, std::size_t next) {
  // A directional control takes 3 bytes in the input but 8 once drawn; a bad byte takes 1 byte but
  // 3 as U+FFFD. caret_stops uses this length to move between the two offset spaces.
  std::string drawn;
  append_drawn(drawn, text, pos, next);
  return drawn.size();
}

// Holds every setting that changes the shaped layout. entry() zeroes or fixes the fields a mode
// ignores, so equal-looking requests share one entry.
struct LayoutKey {
  std::string text;
  Face face;
  int weight;
  int size;   // Pango units
  int width;  // Pango units, -1 for none
  Mode mode;
  TextAlign align;

  bool operator==(const LayoutKey&) const = default;
};

struct LayoutKeyHash {
  std::size_t operator()(const LayoutKey& k) const {
    std::size_t h = std::hash<std::string>{}(k.text);
    // Folds each field into the text hash with a golden-ratio mix, so keys that differ only in
    // size or mode do not collide on the text alone.
    auto mixin = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mixin(static_cast<std::size_t>(k.face));
    mixin(static_cast<std::size_t>(k.weight));
    mixin(static_cast<std::size_t>(k.size));
    mixin(static_cast<std::size_t>(k.width));
    mixin(static_cast<std::size_t>(k.mode));
    mixin(static_cast<std::size_t>(k.align));
    return h;
  }
};

// A deleter, so each run owns the font reference taken in extract_runs and releases it with the
// run.
struct ScaledFontDestroy {
  void operator()(cairo_scaled_font_t* f) const { cairo_scaled_font_destroy(f); }
};
using ScaledFontPtr = std::unique_ptr<cairo_scaled_font_t, ScaledFontDestroy>;

struct LayoutIterFree {
  void operator()(PangoLayoutIter* i) const { pango_layout_iter_free(i); }
};

// One run of positioned glyphs in one font, relative to the layout's top-left corner.
struct GlyphRun {
  ScaledFontPtr font;
  std::vector<cairo_glyph_t> glyphs;
};

struct CachedLayout {
  GObjectPtr<PangoLayout> layout;
  // The frame number stamped on each hit or creation; evict() compares it to decide what to drop.
  std::uint64_t last_used = 0;
  // The layout's glyphs, taken out once so that drawing is one cairo_show_glyphs per run
  // instead of a walk through Pango's renderer. Valid while the layout's serial is unchanged.
  std::vector<GlyphRun> runs;
  // 0 until the first show(), which compares it with the layout's serial and takes the runs out on
  // mismatch.
  unsigned runs_serial = 0;
};

// Positions every glyph of the layout as Pango's renderer would.
std::vector<GlyphRun> extract_runs(PangoLayout* layout) {
  std::vector<GlyphRun> runs;
  // Runs are visited line by line. A null run marks the end of a line and is skipped; the do-while
  // still advances the iterator.
  std::unique_ptr<PangoLayoutIter, LayoutIterFree> iter{pango_layout_get_iter(layout)};
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter.get());
    if (run == nullptr) continue;  // end of a line
    cairo_scaled_font_t* font = pango_cairo_font_get_scaled_font(
        reinterpret_cast<PangoCairoFont*>(run->item->analysis.font));
    if (font == nullptr) continue;
    PangoRectangle logical;
    pango_layout_iter_get_run_extents(iter.get(), nullptr, &logical);
    const int baseline = pango_layout_iter_get_baseline(iter.get());
    GlyphRun out;
    out.font.reset(cairo_scaled_font_reference(font));
    // Glyph x starts at the run's logical left and grows by each glyph's advance. Widths of 7168
    // and 6144 units place the two glyphs at 0 and 7.0 px, and each glyph's own offset is added on
    // top.
    int x = logical.x;
    for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
      const PangoGlyphInfo& g = run->glyphs->glyphs[i];
      // Empty glyphs and glyphs flagged unknown are not emitted, but their advance is still added,
      // so later glyphs keep their places.
      if (g.glyph != PANGO_GLYPH_EMPTY && (g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) == 0) {
        out.glyphs.push_back({g.glyph, static_cast<double>(x + g.geometry.x_offset) / PANGO_SCALE,
                              static_cast<double>(baseline + g.geometry.y_offset) / PANGO_SCALE});
      }
      x += g.geometry.width;
    }
    if (!out.glyphs.empty()) runs.push_back(std::move(out));
  } while (pango_layout_iter_next_run(iter.get()));
  return runs;
}

// Has no face, because elide_to_width_weighted always measures with the Ui face. Size and width
// are in Pango units, and the weight is kept as passed.
struct ElideKey {
  std::string text;
  int size;
  int weight;
  int width;
  bool operator==(const ElideKey&) const = default;
};

struct ElideKeyHash {
  std::size_t operator()(const ElideKey& k) const {
    return std::hash<std::string>{}(k.text) ^
           (static_cast<std::size_t>(k.size) * 31 + static_cast<std::size_t>(k.weight) * 131 +
            static_cast<std::size_t>(k.width) * 1031);
  }
};

struct CachedElide {
  std::string text;
  std::uint64_t last_used = 0;
};

}  // namespace

// The font map, context and code attribute list live as long as the renderer, and every layout is
// created on this context. Entries returned by entry() stay at their address across inserts,
// because unordered_map nodes do not move; only evict() frees them.
struct TextRenderer::Impl {
  GObjectPtr<PangoFontMap> font_map{pango_cairo_font_map_new()};
  GObjectPtr<PangoContext> context{pango_font_map_create_context(font_map.get())};
  AttrListPtr code_attributes{pango_attr_list_new()};
  double context_scale = 1.0;
  std::uint64_t frame = 1;
  std::unordered_map<LayoutKey, CachedLayout, LayoutKeyHash> layouts;
  std::unordered_map<ElideKey, CachedElide, ElideKeyHash> elided;
  LayoutKey probe;  // reused for lookups so a cache hit allocates nothing new
  // A reused buffer for one run's glyphs shifted to the drawing position, so the cached runs stay
  // relative to the layout.
  std::vector<cairo_glyph_t> scratch;

  Impl() {
    std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)> options{
        cairo_font_options_create(), &cairo_font_options_destroy};
    // Metrics unhinted and glyph positions unrounded: widths stay the same at every scale.
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context.get(), options.get());
    pango_cairo_context_set_resolution(context.get(), 96.0);
    pango_context_set_round_glyph_positions(context.get(), FALSE);
    // JetBrains Mono would otherwise join ==, != and -> into ligatures, hiding the characters.
    pango_attr_list_insert(code_attributes.get(), pango_attr_font_features_new("calt 0, liga 0"));
  }

  PangoLayout* layout(std::string_view text, Face face, int weight, double size, double width,
                      Mode mode, TextAlign align) {
    return entry(text, face, weight, size, width, mode, align)->layout.get();
  }

  // The key is normalised before lookup. An Ellipsize width of 120.4 px becomes 123290 units, a
  // negative width becomes 0, a SingleLine width is always -1 and non-Wrap alignment is always
  // Left. A hit only restamps the frame.
  CachedLayout* entry(std::string_view text, Face face, int weight, double size, double width,
                      Mode mode, TextAlign align) {
    probe.text.assign(text);
    probe.face = face;
    probe.weight = face == Face::Code ? 0 : weight;
    probe.size = to_pango(size);
    probe.width = mode == Mode::SingleLine ? -1 : std::max(0, to_pango(width));
    probe.mode = mode;
    probe.align = mode == Mode::Wrap ? align : TextAlign::Left;
    if (auto it = layouts.find(probe); it != layouts.end()) {
      it->second.last_used = frame;
      return &it->second;
    }
    // The limit is soft: evict(frame) keeps everything used in this frame, so if all entries were
    // used the map grows past it.
    if (layouts.size() >= kCacheSoftLimit) evict(frame);
    GObjectPtr<PangoLayout> made{pango_layout_new(context.get())};
    FontDescriptionPtr desc{
        pango_font_description_from_string(face == Face::Code ? kCodeFamilies : kUiFamilies)};
    pango_font_description_set_weight(desc.get(), pango_weight_for(probe.weight));
    pango_font_description_set_absolute_size(desc.get(), probe.size);
    pango_layout_set_font_description(made.get(), desc.get());
    if (face == Face::Code) pango_layout_set_attributes(made.get(), code_attributes.get());
    // The key keeps the original text, while Pango gets the repaired copy. Offsets inside the
    // layout are therefore those of the repaired text.
    if (drawable_as_is(text)) {
      pango_layout_set_text(made.get(), text.data(), static_cast<int>(text.size()));
    } else {
      std::string drawn;
      for (std::size_t pos = 0, next = 0; pos < text.size(); pos = next) {
        next = utf8::next(text, pos);
        append_drawn(drawn, text, pos, next);
      }
      pango_layout_set_text(made.get(), drawn.data(), static_cast<int>(drawn.size()));
    }
    switch (mode) {
      case Mode::SingleLine:
        // In single-paragraph mode, newline characters do not start new lines.
        pango_layout_set_single_paragraph_mode(made.get(), TRUE);
        break;
      case Mode::Ellipsize:
        pango_layout_set_single_paragraph_mode(made.get(), TRUE);
        pango_layout_set_width(made.get(), probe.width);
        pango_layout_set_ellipsize(made.get(), PANGO_ELLIPSIZE_END);
        break;
      case Mode::Wrap:
        pango_layout_set_width(made.get(), probe.width);
        pango_layout_set_wrap(made.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(made.get(), align == TextAlign::Center  ? PANGO_ALIGN_CENTER
                                               : align == TextAlign::Right ? PANGO_ALIGN_RIGHT
                                                                           : PANGO_ALIGN_LEFT);
        break;
    }
    // The key is copied from probe, so probe keeps its string buffer for the next lookup.
    auto [it, inserted] = layouts.emplace(probe, CachedLayout{std::move(made), frame, {}, 0});
    return &it->second;
  }

  // Drops every layout last used before `oldest_kept`.
  void evict(std::uint64_t oldest_kept) {
    std::erase_if(layouts, [&](const auto& e) { return e.second.last_used < oldest_kept; });
    // Elision results share the frame stamps and are aged out together with the layouts.
    std::erase_if(elided, [&](const auto& e) { return e.second.last_used < oldest_kept; });
  }

  // Returns the logical rectangle in pixels. Its height covers every line, which gives the wrapped
  // height.
  static Size extent(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return {static_cast<double>(logical.width) / PANGO_SCALE,
            static_cast<double>(logical.height) / PANGO_SCALE};
  }

  // The context follows the scene's scale; updating it reshapes every layout, so only on change.
  void prepare(Scene& scene) {
    if (scene.scale() != context_scale) {
      pango_cairo_update_context(scene.cairo(), context.get());
      context_scale = scene.scale();
    }
  }

  void show(Scene& scene, CachedLayout& cached, const Color& color, Point at) {
    prepare(scene);
    // The serial also changes when the context changes, so a scale change in prepare() makes the
    // runs be taken out again here.
    const unsigned serial = pango_layout_get_serial(cached.layout.get());
    if (cached.runs_serial != serial) {
      cached.runs = extract_runs(cached.layout.get());
      cached.runs_serial = serial;
    }
    cairo_t* cr = scene.cairo();
    // One colour is set for all runs. Each run then switches the scaled font and shows its glyphs
    // in a single call.
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    for (const GlyphRun& run : cached.runs) {
      scratch.assign(run.glyphs.begin(), run.glyphs.end());
      for (cairo_glyph_t& g : scratch) {
        g.x += at.x;
        g.y += at.y;
      }
      cairo_set_scaled_font(cr, run.font.get());
      cairo_show_glyphs(cr, scratch.data(), static_cast<int>(scratch.size()));
    }
  }

  void draw(Scene& scene, std::string_view text, Face face, int weight, double size,
            const Color& color, Point at, std::optional<double> max_width) {
    // Blank runs (the gaps between highlighted tokens) put no ink on the page.
    if (text.find_first_not_of(" \t") == std::string_view::npos) return;
    CachedLayout* l =
        max_width ? entry(text, face, weight, size, *max_width, Mode::Ellipsize, TextAlign::Left)
                  : entry(text, face, weight, size, 0, Mode::SingleLine, TextAlign::Left);
    show(scene, *l, color, at);
  }

  double width_of(std::string_view text, Face face, int weight, double size) {
    // Empty text returns 0 without creating a layout.
    if (text.empty()) return 0;
    return extent(layout(text, face, weight, size, 0, Mode::SingleLine, TextAlign::Left)).width;
  }
};

TextRenderer::TextRenderer() : impl_(std::make_unique<Impl>()) {}
TextRenderer::~TextRenderer() = default;
TextRenderer::TextRenderer(TextRenderer&&) noexcept = default;
TextRenderer& TextRenderer::operator=(TextRenderer&&) noexcept = default;

void TextRenderer::warm_up() {
  // Shapes a short sample, including the ellipsis, at these sizes and weights, so their layouts
  // and fonts exist before the first frame asks for them.
  constexpr std::string_view sample = "Ag\u2026";
  for (int weight : {kWeightRegular, kWeightSemibold, kWeightStrongest}) {
    measure_weighted(sample, 13, weight);
  }
  measure_weighted(sample, 15, kWeightStrongest);
  measure(sample, 14);
  measure_styled(sample, 13);
}

double TextRenderer::measure(std::string_view text, double size) {
  return impl_->width_of(text, Face::Ui, kWeightRegular, size);
}

double TextRenderer::measure_weighted(std::string_view text, double size, int weight) {
  return impl_->width_of(text, Face::Ui, weight, size);
}

double TextRenderer::measure_styled(std::string_view text, double size) {
  return impl_->width_of(text, Face::Code, kWeightRegular, size);
}

double TextRenderer::line_height(double size, int weight) {
  // The logical height of "Ag" gives the font's line height for that size and weight.
  return Impl::extent(
             impl_->layout("Ag", Face::Ui, weight, size, 0, Mode::SingleLine, TextAlign::Left))
      .height;
}

double TextRenderer::line_height_styled(double size) {
  return Impl::extent(impl_->layout("Ag", Face::Code, kWeightRegular, size, 0, Mode::SingleLine,
                                    TextAlign::Left))
      .height;
}

void TextRenderer::draw_text(Scene& scene, std::string_view text, double size, const Color& color,
                             Point top_left, std::optional<double> max_width) {
  impl_->draw(scene, text, Face::Ui, kWeightRegular, size, color, top_left, max_width);
}

void TextRenderer::draw_text_weighted(Scene& scene, std::string_view text, double size,
                                      const Color& color, Point top_left,
                                      std::optional<double> max_width, int weight) {
  impl_->draw(scene, text, Face::Ui, weight, size, color, top_left, max_width);
}

void TextRenderer::draw_text_styled(Scene& scene, std::string_view text, double size,
                                    const Color& color, Point top_left,
                                    std::optional<double> max_width) {
  impl_->draw(scene, text, Face::Code, kWeightRegular, size, color, top_left, max_width);
}

std::string TextRenderer::elide_to_width_weighted(std::string_view text, double size, int weight,
                                                  double width) {
  // Lookups are by full text and unrounded weight. A hit restamps the frame and returns a copy of
  // the stored string.
  ElideKey key{std::string(text), to_pango(size), weight, to_pango(width)};
  if (auto it = impl_->elided.find(key); it != impl_->elided.end()) {
    it->second.last_used = impl_->frame;
    return it->second.text;
  }
  std::string result;
  if (measure_weighted(text, size, weight) <= width) {
    result.assign(text);
  } else {
    // Character boundaries, then a binary search for the longest prefix that fits with "…".
    std::vector<std::size_t> stops;
    // Each entry is the start of a character; "abcdef" gives 0 to 5. The search starts with lo=0
    // and hi=6, and first tries "abc…".
    for (std::size_t pos = 0; pos < text.size(); pos = utf8::next(text, pos)) stops.push_back(pos);
    // hi always names a prefix that does not fit, or the whole text, which already failed above.
    // The loop ends when lo and hi are adjacent. Each probe also leaves a layout entry for its
    // candidate.
    std::size_t lo = 0;  // stops[lo] always fits (the empty prefix fits by definition)
    std::size_t hi = stops.size();
    std::string candidate;
    while (hi - lo > 1) {
      const std::size_t mid = (lo + hi) / 2;
      candidate.assign(text.substr(0, stops[mid]));
      candidate += kEllipsis;
      if (measure_weighted(candidate, size, weight) <= width)
        lo = mid;
      else
        hi = mid;
    }
    // If even "…" alone is too wide, lo stays 0 and the result is just the ellipsis.
    std::string_view prefix = text.substr(0, stops[lo]);
    // Trailing spaces and tabs are dropped, so the ellipsis follows the last visible character.
    while (!prefix.empty() && (prefix.back() == ' ' || prefix.back() == '\t')) {
      prefix.remove_suffix(1);
    }
    result.assign(prefix);
    result += kEllipsis;
  }
  impl_->elided.emplace(std::move(key), CachedElide{result, impl_->frame});
  return result;
}

double TextRenderer::measure_wrapped(std::string_view text, double size, int weight, double width) {
  if (text.empty()) return 0;
  // Only Left alignment is measured here, so draw_text_wrapped with another alignment creates its
  // own entry even though the height is the same.
  return Impl::extent(
             impl_->layout(text, Face::Ui, weight, size, width, Mode::Wrap, TextAlign::Left))
      .height;
}

double TextRenderer::draw_text_wrapped(Scene& scene, std::string_view text, double size,
                                       const Color& color, Point top_left, double width, int weight,
                                       TextAlign align) {
  if (text.empty()) return 0;
  CachedLayout* l = impl_->entry(text, Face::Ui, weight, size, width, Mode::Wrap, align);
  impl_->show(scene, *l, color, top_left);
  // Returns the drawn height, so callers can place what follows below it.
  return Impl::extent(l->layout.get()).height;
}

std::vector<std::pair<std::size_t, double>> TextRenderer::caret_stops(std::string_view text,
                                                                      double size, int weight) {
  // Each pair is a byte offset in the caller's text and the x of the caret there. The list starts
  // at (0, 0) and ends at (text.size(), full width).
  std::vector<std::pair<std::size_t, double>> stops;
  stops.emplace_back(0, 0.0);
  if (text.empty()) return stops;
  PangoLayout* l =
      impl_->layout(text, Face::Ui, weight, size, 0, Mode::SingleLine, TextAlign::Left);
  const double total = Impl::extent(l).width;
  // The x of every character start, in one pass over the layout. Offsets there are those of
  // the text Pango holds: a bad byte became U+FFFD there, a directional control its marker.
  std::unordered_map<int, double> x_at;
  std::unique_ptr<PangoLayoutIter, LayoutIterFree> iter{pango_layout_get_iter(l)};
  do {
    PangoRectangle r;
    pango_layout_iter_get_char_extents(iter.get(), &r);
    // emplace keeps the first x seen for an index.
    x_at.emplace(pango_layout_iter_get_index(iter.get()), static_cast<double>(r.x) / PANGO_SCALE);
  } while (pango_layout_iter_next_char(iter.get()));
  std::size_t repaired = 0;
  // Translates each character boundary into the repaired text. For "a", U+202E, "b", input offsets
  // 1 and 4 become drawn offsets 1 and 9, past the 8-byte marker, and those are looked up.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t next = utf8::next(text, pos);
    repaired += drawn_length(text, pos, next);
    pos = next;
    if (pos >= text.size()) break;
    const auto found = x_at.find(static_cast<int>(repaired));
    // If a drawn offset has no recorded x, the previous stop's x is reused, so stops never lack a
    // position.
    stops.emplace_back(pos, found != x_at.end() ? found->second : stops.back().second);
  }
  stops.emplace_back(text.size(), total);
  return stops;
}

void TextRenderer::begin_frame() {
  ++impl_->frame;
  // Frames 2 and 3 drop nothing. Frame 4 drops entries last used in frame 1, such as unused
  // warm-up layouts, so an entry survives two frames without use.
  if (impl_->frame > 2) impl_->evict(impl_->frame - 2);
}

std::size_t TextRenderer::cached_layouts() const {
  // Counts layouts only, not elision results.
  return impl_->layouts.size();
}

}  // namespace varo_ui
