#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/diff_wrap.hpp"
#include "views/shown_text.hpp"

namespace git_client {
namespace {

TEST(WrapBreaks, ColumnsTabStopsAndCharacters) {
  struct Case {
    std::string text;
    std::size_t columns;
    std::vector<std::uint32_t> breaks;
  };
  const Case cases[] = {
      {"", 4, {}},
      {"abcd", 4, {}},
      {"abcde", 4, {4}},
      {"abcdefghij", 4, {4, 8}},
      {"\tab", 8, {1}},                // the tab fills the first row
      {"ab\tcd", 8, {3}},              // ab + tab reach column 8
      {"\u00e9\u00e9\u00e9", 2, {4}},  // two-byte characters count once
      {"x", 1, {}},
      {"xyz", 0, {1, 2}},  // at least one column
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_breaks(c.text, c.columns), c.breaks) << c.text << " at " << c.columns;
  }
  // Only the shown prefix of a very long line is broken.
  const std::string huge(kShownCharacters * 3, 'x');
  EXPECT_EQ(wrap_breaks(huge, 100).size(), kShownCharacters / 100 - 1);
}

DiffModel model_of(std::vector<std::pair<DiffLineKind, std::string>> lines) {
  DiffModel model;
  for (auto& [kind, text] : lines) {
    DiffLine line;
    line.kind = kind;
    line.text = std::move(text);
    model.lines.push_back(std::move(line));
  }
  return model;
}

TEST(DiffWrapLayout, RowsPerLineAndLookupBothWays) {
  const DiffModel model = model_of({{DiffLineKind::HunkHeader, std::string(30, 'h')},
                                    {DiffLineKind::Context, "short"},
                                    {DiffLineKind::Added, std::string(25, 'a')},
                                    {DiffLineKind::Removed, ""},
                                    {DiffLineKind::Meta, std::string(30, 'm')}});
  DiffWrapLayout layout;
  layout.update(model, 10);
  // Headers and notes stay on one row; 25 columns take three rows of 10.
  EXPECT_EQ(layout.row_count(), 7u);
  EXPECT_EQ(layout.rows_of(0), 1u);
  EXPECT_EQ(layout.rows_of(2), 3u);
  EXPECT_EQ(layout.breaks(2), (std::vector<std::uint32_t>{10, 20}));
  EXPECT_TRUE(layout.breaks(1).empty());
  const std::size_t line_of_row[] = {0, 1, 2, 2, 2, 3, 4};
  for (std::size_t row = 0; row < 7; ++row) {
    EXPECT_EQ(layout.line_at_row(row), line_of_row[row]) << row;
    EXPECT_LE(layout.first_row(line_of_row[row]), row);
  }
  EXPECT_EQ(layout.line_at_row(100), 4u);

  // The same diff at the same width is not laid out again; another width is.
  layout.update(model, 10);
  EXPECT_EQ(layout.builds(), 1u);
  layout.update(model, 30);
  EXPECT_EQ(layout.builds(), 2u);
  EXPECT_EQ(layout.row_count(), 5u);
}

}  // namespace
}  // namespace git_client
