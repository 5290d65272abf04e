/*
 * Checks the Theme presets and the Colors helpers against the WCAG contrast ratio, which
 * contrast_ratio computes from two colours. Text and fill colours of the high-contrast theme are
 * paired with the surfaces they are drawn on, and each pair must reach 4.5, the AA level for
 * normal text. The other tests cover the ordering of lift, the six categorical colours, and the
 * preset names and dark flag.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "varo_ui/theme.hpp"

namespace varo_ui {
namespace {

TEST(Theme, ContrastRatioMatchesTheWcagFormula) {
  // White against black gives the largest ratio the formula can produce.
  EXPECT_NEAR(contrast_ratio(Color::white(), Color::black()), 21.0, 1e-9);
  // A mid grey just below 4.5 against white checks the formula's middle range, not only its
  // extremes.
  EXPECT_NEAR(contrast_ratio(Color::hex(0x777777), Color::white()), 4.48, 0.01);
}

TEST(Theme, HighContrastTextMeetsWcagAa) {
  const Theme t = Theme::high_contrast();
  // A lift of 0.72 stands for raised surfaces here, the same amount checked for ordering in
  // LiftRaisesTheSurfaceMonotonically.
  const Color raised = Colors::lift(t, 0.72);
  const std::vector<std::pair<const char*, Color>> surfaces = {
      {"sidebar", t.sidebar_background}, {"panel", t.panel_surface}, {"raised", raised}};
  const std::vector<std::pair<const char*, Color>> plain_text = {{"primary", t.primary_text},
                                                                 {"secondary", t.secondary_text},
                                                                 {"disabled", t.disabled_text},
                                                                 {"body", t.body_text}};
  for (const auto& [sname, surface] : surfaces) {
    for (const auto& [tname, text] : plain_text) {
      // Streaming both names makes a failure report exactly which text and surface pair fell
      // short.
      EXPECT_GE(contrast_ratio(text, surface), 4.5) << tname << " on " << sname;
    }
  }
  // Coloured text sits on the two base surfaces.
  const std::vector<std::pair<const char*, Color>> coloured_text = {
      {"accent", t.accent},         {"keyword", t.keyword},          {"punctuation", t.punctuation},
      {"added", t.status_added},    {"modified", t.status_modified}, {"deleted", t.status_deleted},
      {"renamed", t.status_renamed}};
  // Coloured text is checked only on the sidebar and the panel, not on the raised surface.
  for (const auto& [sname, surface] : std::vector<std::pair<const char*, Color>>{
           {"sidebar", t.sidebar_background}, {"panel", t.panel_surface}}) {
    for (const auto& [tname, text] : coloured_text) {
      EXPECT_GE(contrast_ratio(text, surface), 4.5) << tname << " on " << sname;
    }
  }
  // White labels on the fills that carry them.
  for (const auto& [fname, fill] :
       std::vector<std::pair<const char*, Color>>{{"accent", t.accent},
                                                  {"accent second", t.accent_second},
                                                  {"deleted", t.status_deleted}}) {
    // Labels use on_accent, and that colour must read clearly on each of the three fills.
    EXPECT_GE(contrast_ratio(t.on_accent, fill), 4.5) << "label on " << fname;
  }
  // Tag badges: panel-surface text on the modified colour.
  EXPECT_GE(contrast_ratio(t.panel_surface, composite_over(t.status_modified.with_alpha8(220),
                                                           t.sidebar_background)),
            4.5);
}

TEST(Theme, LiftRaisesTheSurfaceMonotonically) {
  for (const Theme& t : {Theme::light(), Theme::dark(), Theme::high_contrast()}) {
    // A lift of 0 must return the panel surface itself, hence a ratio of exactly 1.
    const double c0 = contrast_ratio(Colors::lift(t, 0), t.panel_surface);
    const double c35 = contrast_ratio(Colors::lift(t, 0.35), t.panel_surface);
    const double c72 = contrast_ratio(Colors::lift(t, 0.72), t.panel_surface);
    const double c100 = contrast_ratio(Colors::lift(t, 1.0), t.panel_surface);
    EXPECT_DOUBLE_EQ(c0, 1.0) << t.name;
    EXPECT_LT(c0, c35) << t.name;
    EXPECT_LT(c35, c72) << t.name;
    EXPECT_LT(c72, c100) << t.name;
  }
}

TEST(Theme, CategoricalColoursAreSixDistinctOnesCycling) {
  for (const Theme& t : {Theme::light(), Theme::dark(), Theme::high_contrast()}) {
    std::set<std::tuple<double, double, double>> seen;
    for (std::size_t i = 0; i < 6; ++i) {
      const Color c = Colors::categorical(t, i);
      // Colours are compared by their channels, so two indices yielding the same colour collapse
      // into one set entry and make the count fall short of 6.
      seen.emplace(c.r, c.g, c.b);
      // White initials stay readable on every avatar colour.
      EXPECT_GE(contrast_ratio(Color::white(), c), 3.0) << t.name << " " << i;
    }
    EXPECT_EQ(seen.size(), 6u) << t.name;
    // Index 7 wraps to index 1, so the palette cycles with a period of 6.
    EXPECT_EQ(Colors::categorical(t, 7), Colors::categorical(t, 1));
  }
}

TEST(Theme, NamesAndModes) {
  EXPECT_EQ(Theme::light().name, "light");
  // Only the light preset's is_dark flag is checked here.
  EXPECT_FALSE(Theme::light().is_dark);
  EXPECT_EQ(Theme::dark().name, "dark");
  EXPECT_EQ(Theme::high_contrast().name, "high-contrast");
}

}  // namespace
}  // namespace varo_ui
