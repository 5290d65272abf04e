#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varo_ui/color.hpp"
#include "varo_ui/geometry.hpp"

namespace varo_ui {

class Scene;

// Weight levels of the UI face: 0 regular, 1 medium, 2 semibold, and the strongest (bold).
inline constexpr int kWeightRegular = 0;
inline constexpr int kWeightMedium = 1;
inline constexpr int kWeightSemibold = 2;
inline constexpr int kWeightStrongest = 3;

enum class TextAlign { Left, Center, Right };

// Shapes, measures and draws text with Pango.
//
// Sizes: the size numbers the views pass (13, 12.5, 11.5 …) are the font's em size in logical
// pixels, the unit every other length of the UI is in. Two faces: the UI face (Inter) and the
// code face (JetBrains Mono, ligatures off), each given as a family list so a missing family
// falls back to a face of the same kind.
//
// Positions are the top-left corner of the text's line box. A maximum width draws the text on
// one line and ends it with "…" when it does not fit.
//
// Shaped layouts are cached across frames (shaping dominates the cost of a frame); entries not
// used during the last two frames are dropped by `begin_frame`.
class TextRenderer {
 public:
  TextRenderer();
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;
  TextRenderer(TextRenderer&&) noexcept;
  TextRenderer& operator=(TextRenderer&&) noexcept;

  // Opens both faces at the sizes and weights a window's header uses and shapes a little text
  // with each: the font configuration, the font files and the shaper load once, here, instead
  // of in the first frame. Any thread may do it before the renderer is handed to the window's.
  void warm_up();

  // Advance widths in logical pixels.
  double measure(std::string_view text, double size);
  double measure_weighted(std::string_view text, double size, int weight);
  double measure_styled(std::string_view text, double size);  // code face

  // Height of one line of text in the UI face or the code face.
  double line_height(double size, int weight = kWeightRegular);
  double line_height_styled(double size);

  void draw_text(Scene& scene, std::string_view text, double size, const Color& color,
                 Point top_left, std::optional<double> max_width = std::nullopt);
  void draw_text_weighted(Scene& scene, std::string_view text, double size, const Color& color,
                          Point top_left, std::optional<double> max_width, int weight);
  void draw_text_styled(Scene& scene, std::string_view text, double size, const Color& color,
                        Point top_left, std::optional<double> max_width = std::nullopt);

  // The longest prefix (whole characters) that fits `width` together with a trailing "…", or the
  // text unchanged when it fits already.
  std::string elide_to_width_weighted(std::string_view text, double size, int weight, double width);

  // Text wrapped at word boundaries to `width`: its height, and drawing it (returns the height).
  double measure_wrapped(std::string_view text, double size, int weight, double width);
  double draw_text_wrapped(Scene& scene, std::string_view text, double size, const Color& color,
                           Point top_left, double width, int weight,
                           TextAlign align = TextAlign::Left);

  // Caret stops of a single line of UI-face text: (byte offset, x) for every character
  // boundary, first (0, 0), last (text.size(), width). Used by text fields for carets and hits.
  std::vector<std::pair<std::size_t, double>> caret_stops(std::string_view text, double size,
                                                          int weight);

  // Starts a frame: layouts unused for two frames are dropped.
  void begin_frame();
  std::size_t cached_layouts() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace varo_ui
