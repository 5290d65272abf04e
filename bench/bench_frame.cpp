// A representative frame of the main window drawn through the scene at 1280 × 800: header,
// tabs, 30 list rows with a lane graph beside them, and 40 highlighted code lines.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <fmt/format.h>

#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "varo_ui/avatar.hpp"
#include "varo_ui/image.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

namespace {

using namespace varo_ui;

using CairoContext = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// Every coordinate in draw_frame is absolute and assumes this size.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

const std::array<const char*, 8> kCodeLines = {
    "    let snapshot = load_snapshot(&repo_path, HISTORY_WINDOW)?;",
    "    if snapshot.staged.is_empty() && !force { return Ok(()); }",
    "    for (index, file) in snapshot.unstaged.iter().enumerate() {",
    "        // stage the file and record its diff key for later",
    "        let key = DiffKey::new(ChangeArea::Unstaged, &file.path);",
    "        diffs.insert(key, parse_unified(&patch_text, 0x1F)?);",
    "    }",
    "    const total = staged + unstaged + untracked; // 3 lists",
};

const std::array<const char*, 6> kKeywords = {"let", "if", "for", "in", "return", "const"};

// The benchmark's own token type, paired with a theme colour so drawing needs no lookup.
struct Token {
  std::string text;
  Color color;
};

// A crude split into words, blanks and punctuation: enough to get the run count of a real
// highlighter (several runs per line, each measured and drawn on its own).
std::vector<Token> tokenize(const std::string& line, const Theme& t) {
  // Words of letters, digits and '_' are coloured as keywords when listed; a leading digit and
  // then a leading capital override that. Runs of spaces keep the primary colour. "//" takes the
  // rest of the line, but only when it starts a token, so in ");//" the slashes join the
  // punctuation run. Other bytes start a punctuation run that stops before '_', which ispunct also
  // accepts.
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    std::size_t j = i + 1;
    Color color = t.primary_text;
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      while (j < line.size() &&
             (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_'))
        ++j;
      const std::string word = line.substr(i, j - i);
      for (const char* k : kKeywords) {
        if (word == k) color = t.keyword;
      }
      if (std::isdigit(static_cast<unsigned char>(c))) color = t.status_modified;
      if (std::isupper(static_cast<unsigned char>(c))) color = t.status_renamed;
    } else if (c == ' ') {
      while (j < line.size() && line[j] == ' ') ++j;
    } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
      j = line.size();
      color = t.secondary_text;
    } else {
      while (j < line.size() && std::ispunct(static_cast<unsigned char>(line[j])) && line[j] != '_')
        ++j;
      color = t.punctuation;
    }
    // j always starts at i + 1, so each token holds at least one byte and the loop ends.
    out.push_back({line.substr(i, j - i), color});
    i = j;
  }
  return out;
}

// Prepared before timing, so a frame measures only drawing and text layout.
struct FrameData {
  std::vector<std::string> names;
  std::vector<std::string> dirs;
  std::vector<std::vector<Token>> code;
};

// 30 file names with directories cycling over 7 folders, and 40 code lines cycling through the 8
// samples, tokenized once.
FrameData make_data(const Theme& theme) {
  FrameData d;
  for (int i = 0; i < 30; ++i) {
    d.names.push_back(fmt::format("module_{}.cpp", i));
    d.dirs.push_back(fmt::format("apps/git-client/src/subsystem_{}/details", i % 7));
  }
  for (int i = 0; i < 40; ++i) d.code.push_back(tokenize(kCodeLines[i % kCodeLines.size()], theme));
  return d;
}

void draw_frame(Scene& s, TextRenderer& text, const Theme& t, const FrameData& d) {
  const Color raised = Colors::lift(t, 0.72);
  const Color rule = Colors::lift(t, 0.35);
  s.fill_rect({0, 0, kWidth, kHeight}, t.panel_surface);

  // Header: title, branch pill, status line, tab strip, layout control, syntax toggle.
  s.fill_rect({0, 0, kWidth, 56}, t.sidebar_background);
  s.hline(0, kWidth, 55, t.separator);
  text.draw_text_weighted(s, "git-client", 15, t.primary_text, {20, 9}, std::nullopt,
                          kWeightStrongest);
  // The branch pill starts just after the title, and it is as wide as "main" plus 16 px of
  // padding.
  const double title_w = text.measure_weighted("git-client", 15, kWeightStrongest);
  s.fill_rounded_rect({28 + title_w, 8, 28 + title_w + text.measure("main", 14) + 16, 28}, 10,
                      raised);
  text.draw_text(s, "main", 14, t.primary_text, {36 + title_w, 9});
  text.draw_text(s, "12 pending changes", 11.5, t.secondary_text, {20, 30}, 300.0);
  // Tabs start at x = 560; each is its text width plus 28, with 6 px gaps. Only "Changes" gets the
  // accent fill and white text, as the selected tab.
  double x = 560;
  s.fill_rounded_rect({x - 6, 12, x + 400, 44}, 9, t.panel_surface);
  for (const char* tab : {"Changes", "History", "Branches & Remotes"}) {
    const double w = text.measure(tab, 13) + 28;
    if (std::string_view(tab) == "Changes") s.fill_rounded_rect({x, 12, x + w, 44}, 7, t.accent);
    text.draw_text(s, tab, 13,
                   std::string_view(tab) == "Changes" ? Color::white() : t.secondary_text,
                   {x + 14, 20});
    x += w + 6;
  }
  s.fill_rounded_rect({1050, 12, 1200, 44}, 9, t.panel_surface);
  s.fill_rounded_rect({1053, 15, 1122, 41}, 7, t.accent);
  text.draw_text(s, "Unified", 12, Color::white(), {1065, 20});
  text.draw_text(s, "Split", 12, t.secondary_text, {1145, 20});
  s.fill_rounded_rect({1210, 12, 1274, 44}, 9, t.accent);
  text.draw_text(s, "Syntax", 12, Color::white(), {1222, 20});

  // Left pane: 30 rows with a lane graph.
  s.fill_rect({0, 56, 320, kHeight}, t.sidebar_background);
  s.vline(319, 56, kHeight, t.separator);
  s.push_clip({0, 56, 320, kHeight});
  for (int i = 0; i < 30; ++i) {
    // Rows are 24 px apart from y = 60, so row 29 ends at 780, inside the pane. Row 3 is drawn as
    // the selection, with an accent bar at its left edge.
    const double y = 60 + 24.0 * i;
    if (i == 3) {
      s.fill_rect({0, y, 320, y + 24}, raised);
      s.fill_rect({0, y, 3, y + 24}, t.accent);
    }
    // Lanes cycle over three columns centred at 25, 43 and 61. A curve joins this row's dot to the
    // next row's, so the last row has none. The colour alternates by row.
    const double lane_x = 16 + 18 * (i % 3) + 9;
    if (i + 1 < 30) {
      const double next_x = 16 + 18 * ((i + 1) % 3) + 9;
      s.stroke_cubic({lane_x, y + 12}, {lane_x, y + 24}, {next_x, y + 24}, {next_x, y + 36}, 2,
                     i % 2 ? t.lane1 : t.status_added);
    }
    s.fill_circle({lane_x, y + 12}, 5, i % 2 ? t.lane1 : t.status_added);
    text.draw_text_styled(s, "M", 12, t.status_modified, {84, y + 4});
    text.draw_text_weighted(s, d.names[i], 12.5, t.primary_text, {100, y + 3}, std::nullopt, 1);
    const double name_w = text.measure_weighted(d.names[i], 12.5, 1);
    // The directory follows the name and may use what is left of 180 px after it.
    text.draw_text(s, d.dirs[i], 11, t.secondary_text, {104 + name_w, y + 4}, 180 - name_w);
    s.fill_rounded_rect({292, y + 2, 312, y + 22}, 4, raised);
    text.draw_text_styled(s, "+", 14, t.status_added, {298, y + 1});
    s.hline(8, 312, y + 23, rule);
  }
  s.pop_clip();

  // Diff: header and 40 highlighted lines.
  s.fill_rect({320, 56, kWidth, 92}, t.panel_surface);
  s.hline(320, kWidth, 91, t.separator);
  text.draw_text(s, "apps/git-client/src/repository/snapshot.cpp", 13, t.primary_text, {336, 65});
  text.draw_text(s, "+12  \u221230", 12, t.secondary_text, {kWidth - 90, 66});
  // The clip keeps code rows below the diff header. 40 rows of 18 px from y = 92 end at 812, so
  // the last row is cut at the window's bottom edge.
  s.push_clip({320, 92, kWidth, kHeight});
  for (int i = 0; i < 40; ++i) {
    const double y = 92 + 18.0 * i;
    // Added and deleted tints can fall on the same row (i = 31 meets both tests) and then overlap.
    if (i % 5 == 1) s.fill_rect({320, y, kWidth, y + 18}, t.status_added.with_alpha8(28));
    if (i % 7 == 3) s.fill_rect({320, y, kWidth, y + 18}, t.status_deleted.with_alpha8(28));
    // The same number is drawn twice, right-aligned at x = 360 and x = 404, as the old and new
    // line-number columns.
    const std::string number = std::to_string(100 + i);
    text.draw_text_styled(s, number, 12.5, t.secondary_text,
                          {360 - text.measure_styled(number, 12.5), y + 2});
    text.draw_text_styled(s, number, 12.5, t.secondary_text,
                          {404 - text.measure_styled(number, 12.5), y + 2});
    s.vline(412, y, y + 18, t.separator);
    text.draw_text_styled(s, i % 5 == 1 ? "+" : " ", 12.5, t.status_added, {416, y + 2});
    // Tokens are laid left to right, each measured and drawn on its own, which is the per-run cost
    // the frame is meant to include.
    double tx = 430;
    for (const Token& tok : d.code[i]) {
      text.draw_text_styled(s, tok.text, 12.5, tok.color, {tx, y + 2});
      tx += text.measure_styled(tok.text, 12.5);
    }
  }
  s.pop_clip();
  Avatar::draw_at(s, text, {12, kHeight - 40}, 22, "AL", Colors::categorical(t, 2));
}

// The text renderer lives across iterations and begin_frame is called each time, so cached layouts
// are reused. The inner block ends the Scene's lifetime before the surface is flushed. The counter
// reports how many layouts were cached once the run ends.
void BM_Frame(benchmark::State& state) {
  const Theme theme = Theme::dark();
  const FrameData data = make_data(theme);
  Image image(kWidth, kHeight);
  TextRenderer text;
  for (auto _ : state) {
    text.begin_frame();
    CairoContext cr{cairo_create(image.surface()), &cairo_destroy};
    {
      Scene scene(cr.get(), 1.0);
      draw_frame(scene, text, theme, data);
    }
    cairo_surface_flush(image.surface());
  }
  state.counters["cached_layouts"] = static_cast<double>(text.cached_layouts());
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The same frame with nothing cached: what every frame would cost without the layout cache.
void BM_FrameCold(benchmark::State& state) {
  const Theme theme = Theme::dark();
  const FrameData data = make_data(theme);
  Image image(kWidth, kHeight);
  TextRenderer warm_fonts;  // keeps fontconfig's own caches warm, like a running program
  warm_fonts.measure("warm", 13);
  for (auto _ : state) {
    TextRenderer text;
    CairoContext cr{cairo_create(image.surface()), &cairo_destroy};
    {
      Scene scene(cr.get(), 1.0);
      draw_frame(scene, text, theme, data);
    }
  }
}
BENCHMARK(BM_FrameCold)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
