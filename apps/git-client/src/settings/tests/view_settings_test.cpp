/*
 * Tests view settings: lenient reading of damaged or mistyped documents, and writing that leaves
 * only the four members. It also tests dispatch of actions through the registry, including a
 * payload that fails to decode.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "settings/view_settings.hpp"
#include "varo_actions/executor.hpp"

namespace git_client {
namespace {

using nlohmann::json;

TEST(ViewSettings, ReadRules) {
  struct Case {
    json document;
    ViewSettings expected;
  };
  const ViewSettings defaults;
  // A wrong type at any level reads as the defaults, and "Split" fails because the match is
  // case-sensitive. Since syntax_highlight defaults to true, turning it off is the only case that
  // yields all four false.
  const std::vector<Case> cases = {
      {json::object(), defaults},
      {json{{"settings", 3}}, defaults},
      {json{{"settings", json::array()}}, defaults},
      {json{{"settings", json::object()}}, defaults},
      {json{{"settings", {{"diff_layout", "split"}}}}, {DiffLayout::Split, false, true, false}},
      {json{{"settings", {{"diff_layout", "Split"}}}}, defaults},
      {json{{"settings", {{"diff_layout", true}}}}, defaults},
      {json{{"settings", {{"show_whitespace", true}, {"wrap_lines", true}}}},
       {DiffLayout::Unified, true, true, true}},
      {json{{"settings", {{"syntax_highlight", false}}}},
       {DiffLayout::Unified, false, false, false}},
      {json{{"settings",
             {{"show_whitespace", "true"}, {"syntax_highlight", 0}, {"wrap_lines", nullptr}}}},
       defaults},
      {json::array(), defaults},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_view_settings(c.document), c.expected) << c.document.dump();
  }
}

// What the store held besides the settings, however large, is not written back.
TEST(ViewSettings, WriteKeepsOnlyTheSettings) {
  json nested = json::array();
  // Sixty levels of nested arrays, which the write must simply discard.
  for (int i = 0; i < 60; ++i) nested = json::array({nested});
  json document{{"settings", {{"diff_layout", "garbage"}, {"padding", std::string(100000, 'x')}}},
                {"other", nested}};
  // The invalid layout, the padding and "other" all disappear; only the four members are left.
  write_view_settings(document, {DiffLayout::Split, true, false, true});
  EXPECT_EQ(document, (json{{"settings",
                             {{"diff_layout", "split"},
                              {"show_whitespace", true},
                              {"syntax_highlight", false},
                              {"wrap_lines", true}}}}));
  write_view_settings(document, ViewSettings{});
  EXPECT_EQ(document["settings"]["diff_layout"], "unified");
  EXPECT_EQ(read_view_settings(document), ViewSettings{});
}

TEST(ViewSettings, ActionsArriveThroughTheRegistry) {
  varo_actions::ActionRegistry registry;
  register_view_action_handler(registry);
  json document = json::object();
  varo_actions::executor::Target target{&registry, &document, nullptr};

  auto send = [&](const GitClientAction& action) {
    return varo_actions::executor::dispatch_by(target, *encode_action(action));
  };
  EXPECT_EQ(send(view_action::SetDiffLayout{"split"}).kind,
            varo_actions::DispatchResult::Kind::Handled);
  // apply_view_action does not reset the document, so the first action leaves only diff_layout in
  // the new settings map.
  EXPECT_EQ(document["settings"], (json{{"diff_layout", "split"}}));
  send(view_action::SetDiffLayout{"unified"});
  send(view_action::SetDiffLayout{"split"});
  send(view_action::SetShowWhitespace{true});
  send(view_action::SetSyntaxHighlight{false});
  send(view_action::SetWrapLines{true});
  EXPECT_EQ(read_view_settings(document), (ViewSettings{DiffLayout::Split, true, false, true}));

  // An unknown layout is stored as given and only reads back as Unified.
  send(view_action::SetDiffLayout{"sideways"});
  EXPECT_EQ(read_view_settings(document).diff_layout, DiffLayout::Unified);

  // A payload whose field has the wrong type fails in decoding, before the handler runs, so
  // wrap_lines keeps its earlier true.
  auto bad = varo_actions::executor::dispatch_by(
      target, {"git_client.action", R"({"SetWrapLines":{"on":"yes"}})", 0});
  ASSERT_EQ(bad.kind, varo_actions::DispatchResult::Kind::Failed);
  EXPECT_EQ(bad.error->kind, "varo.invalid_arguments");
  EXPECT_EQ(bad.error->message, "invalid type for field `on`: string, expected a boolean");
  EXPECT_TRUE(read_view_settings(document).wrap_lines);
}

}  // namespace
}  // namespace git_client
