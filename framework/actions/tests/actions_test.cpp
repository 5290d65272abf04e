/*
 * Google Test cases for the action framework, built around a small counter registry and a handler
 * with one background job. counter_registry stores a non-negative integer under "count" in a JSON
 * document. JobHandler handles demo.op synchronously and starts demo.job in the background.
 * CapturedLog swaps the diagnostic sink for the life of a test so that ActionHost failures can be
 * checked.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "varo_actions/context.hpp"
#include "varo_actions/encoded_action.hpp"
#include "varo_actions/executor.hpp"
#include "varo_actions/log.hpp"
#include "varo_actions/params.hpp"
#include "varo_actions/registry.hpp"
#include "varo_actions/resource.hpp"
#include "varo_ui/action_host.hpp"

namespace {

using namespace varo_actions;

std::expected<int, std::string> decode_int(std::string_view text) {
  // Parsing without exceptions yields a discarded value on malformed text, which then fails the
  // integer check like any other non-integer.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_number_integer()) return std::unexpected(std::string("expected an integer"));
  return json.get<int>();
}

ActionRegistry counter_registry() {
  ActionRegistry registry;
  registry.register_typed<int>(
      "demo.set", decode_int, [](const int& value, nlohmann::json& document) -> ActionResult<void> {
        // A negative value is refused before the document is written, so a failed apply leaves
        // "count" unchanged.
        if (value < 0) {
          return std::unexpected(ActionError{"demo.negative", "negative"});
        }
        document["count"] = value;
        return {};
      });
  return registry;
}

// Collects the diagnostic events while alive.
struct CapturedLog {
  std::vector<std::pair<std::string, std::string>> events;
  log::Sink previous;
  CapturedLog() {
    // The lambda captures this, so the object must outlive the sink, and the destructor restores
    // the previous sink.
    previous = log::set_sink([this](std::string_view name, std::string_view detail) {
      events.emplace_back(std::string(name), std::string(detail));
    });
  }
  ~CapturedLog() { log::set_sink(previous); }
};

// A handler with one background job that finishes after two polls.
class JobHandler : public executor::OperationHandler {
 public:
  DispatchResult dispatch_operation(OperationType type, std::string_view kind,
                                    std::string_view) override {
    if (kind != "demo.op") return DispatchResult::not_mine();
    // Any type other than kMutation is refused by demo.op, so a navigation dispatch fails here
    // instead of falling through to the registry.
    if (type != kMutation) return DispatchResult::failed("demo", "wrong type");
    return DispatchResult::handled();
  }
  DispatchResult dispatch_lifecycle(OperationType type, std::string_view kind,
                                    std::string_view arguments, const OperationId& id) override {
    // Only demo.job starts in the background, and the handler remembers the id the executor drew.
    if (kind == "demo.job") {
      job = id;
      return DispatchResult::started();
    }
    return dispatch_operation(type, kind, arguments);
  }
  JobUpdate poll_job(const OperationId& id) override {
    if (!job || *job != id) return JobUpdate::no_news();
    ++polls;
    // Fields follow JobUpdate's order: kind, id, operation kind, progress text, error.
    if (polls == 1) return {JobUpdate::Kind::Running, id, "demo.job", "running", std::nullopt};
    // The second poll reports nothing, so the transport keeps tracking the job.
    if (polls == 2) return JobUpdate::no_news();
    // The job is forgotten before the failure is reported, so any later poll for it answers
    // NoNews.
    job.reset();
    return {JobUpdate::Kind::Failed, id, "demo.job", "", ActionError{"demo.failed", "it broke"}};
  }
  std::optional<OperationId> job;
  int polls = 0;
};

TEST(EncodedAction, SerializesAndReportsWriterFailures) {
  auto ok = EncodedAction::encode("demo.set", nlohmann::ordered_json{{"b", 1}, {"a", "x"}});
  ASSERT_TRUE(ok);
  // ordered_json keeps insertion order, so "b" is written before "a".
  EXPECT_EQ(ok->arguments, R"({"b":1,"a":"x"})");
  EXPECT_EQ(ok->operation_type, kUnspecifiedOperation);

  // The test expects the writer's "invalid UTF-8" message as the error text.
  auto bad = EncodedAction::encode("demo.set", nlohmann::ordered_json(std::string("\xff\xfe")));
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("invalid UTF-8"), std::string::npos) << bad.error();
}

TEST(Registry, DecodesAppliesAndReportsFailures) {
  auto registry = counter_registry();
  nlohmann::json document = nlohmann::json::object();
  EXPECT_TRUE(registry.handles("demo.set"));

  EXPECT_EQ(registry.dispatch({"demo.set", "7", kMutation}, document), DispatchResult::handled());
  EXPECT_EQ(document["count"], 7);

  // The text is a JSON string rather than an integer, so decoding fails and the decoder's text is
  // wrapped in the invalid-arguments kind.
  EXPECT_EQ(registry.dispatch({"demo.set", "\"7\"", kMutation}, document),
            DispatchResult::failed("varo.invalid_arguments", "expected an integer"));
  EXPECT_EQ(registry.dispatch({"demo.set", "-1", kMutation}, document),
            DispatchResult::failed("demo.negative", "negative"));
  EXPECT_EQ(registry.dispatch({"other", "1", kMutation}, document).kind,
            DispatchResult::Kind::NotMine);
  // Both failed dispatches and the unknown kind left the earlier 7 in place.
  EXPECT_EQ(document["count"], 7);
}

TEST(Resource, BuildsStampsAndRefusesUndeclaredTypes) {
  // A plain string literal becomes a JSON string, so the fixed action's arguments are "\"Go\"".
  auto fixed = EncodedAction::encode("demo.op", "Go").value();
  resource::ActionSpec show("demo.show", "Show", fixed, kNavigation);
  resource::ActionSpec wipe("demo.wipe", "Wipe", fixed, kMutation);
  // wipe is marked before being copied into the child resource, so the copy found later is
  // destructive.
  wipe.destructive();
  resource::ActionSpec named(
      "demo.named", "Named",
      [](const params::ActionArgs& args) -> ActionResult<EncodedAction> {
        // A missing parameter falls back to empty text, which is encoded as "\"\"".
        auto encoded = EncodedAction::encode("demo.op", args.text("value").value_or(""));
        if (!encoded) return std::unexpected(ActionError::invalid_arguments(encoded.error()));
        return *encoded;
      },
      kMutation);
  resource::ActionSpec undeclared("demo.none", "None", fixed, kUnspecifiedOperation);

  resource::Resource root("demo", "Demo");
  root.with_action(show).with_child(
      resource::Resource("demo.child", "Child").with_action(wipe).with_action(named));

  EXPECT_FALSE(show.is_destructive());
  ASSERT_NE(root.find_action("demo.wipe"), nullptr);
  EXPECT_TRUE(root.find_action("demo.wipe")->is_destructive());
  EXPECT_EQ(root.find_action("missing"), nullptr);

  // Building stamps the declared kNavigation over the 0 that encode set.
  EXPECT_EQ(show.build()->operation_type, kNavigation);
  auto built = root.find_action("demo.named")->build(params::ActionArgs().with_text("value", "hi"));
  ASSERT_TRUE(built);
  EXPECT_EQ(built->arguments, "\"hi\"");
  EXPECT_EQ(built->operation_type, kMutation);
  EXPECT_EQ(root.find_action("demo.named")->build()->arguments, "\"\"");

  // A spec declaring type 0 builds nothing; it fails with the invalid-operation-type kind.
  auto refused = undeclared.build();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, kInvalidOperationType);

  ActionResult<EncodedAction> failed = std::unexpected(ActionError::invalid_arguments("no"));
  // The builder's error survives enforcement unchanged even though a valid type is declared.
  EXPECT_EQ(resource::enforce_operation_type(failed, kMutation).error().message, "no");
}

TEST(Params, TextIsAbsentUnlessGiven) {
  params::ActionArgs args;
  EXPECT_FALSE(args.text("value"));
  // Giving a parameter as empty text still counts as given.
  args.with_text("value", "");
  EXPECT_EQ(args.text("value"), "");
}

TEST(Context, HumanizesAndEnriches) {
  auto named = context::humanize_identifier("org.varo.gitclient", "Git");
  EXPECT_EQ(named.source_id, "org.varo.gitclient");
  EXPECT_EQ(named.source_label, "Git");
  EXPECT_EQ(context::humanize_identifier("org.varo.gitclient", "").source_label, "gitclient");
  // Empty source members in the argument keep "Git", and only origin is filled.
  auto enriched = named.enriched_by({"", "", "git.stage-all"});
  EXPECT_EQ(enriched.source_label, "Git");
  EXPECT_EQ(enriched.origin, "git.stage-all");
}

// Checks the dispatch order: the operation handler first, then the registry, then the
// unhandled-kind failure.
TEST(Executor, OperationsFirstThenRegistryThenUnhandled) {
  auto registry = counter_registry();
  nlohmann::json document = nlohmann::json::object();
  JobHandler handler;
  executor::Target target{&registry, &document, &handler};

  EXPECT_EQ(executor::dispatch_by(target, {"demo.op", "null", kMutation}),
            DispatchResult::handled());
  // The operation handler's failure stops dispatch, so the registry is never tried for demo.op.
  EXPECT_EQ(executor::dispatch_by(target, {"demo.op", "null", kNavigation}).error->message,
            "wrong type");
  // JobHandler answers NotMine for demo.set, so the registry handles it. The registry does not
  // read the operation type, so type 0 is accepted here.
  EXPECT_EQ(executor::dispatch_by(target, {"demo.set", "3", 0}), DispatchResult::handled());
  auto unhandled = executor::dispatch_by(target, {"nobody", "null", kMutation});
  EXPECT_EQ(unhandled,
            DispatchResult::failed("varo.unhandled_kind", "no handler for action kind nobody"));
}

TEST(Executor, LifecycleDispatchTracksTheJobUntilItEnds) {
  JobHandler handler;
  executor::Target target{nullptr, nullptr, &handler};
  executor::LocalTransport transport;
  OperationId id{};
  // demo.job answers Started, so the transport tracks the id and writes it to id.
  auto result = executor::dispatch_by_with_context(target, {"demo.job", "null", kMutation}, {},
                                                   transport, &id);
  EXPECT_EQ(result, DispatchResult::started());
  // The id written out is the same one the handler received.
  EXPECT_EQ(id, *handler.job);
  EXPECT_TRUE(transport.pending());

  auto first = transport.poll(handler);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].kind, JobUpdate::Kind::Running);
  // The second poll yields no update, but the job stays pending.
  EXPECT_TRUE(transport.poll(handler).empty());
  // The third poll reports Failed, which ends tracking.
  auto last = transport.poll(handler);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].kind, JobUpdate::Kind::Failed);
  EXPECT_EQ(last[0].error->message, "it broke");
  EXPECT_FALSE(transport.pending());
}

TEST(Executor, OperationIdsDiffer) {
  // Two draws of 16 random bytes are expected to differ.
  EXPECT_NE(executor::LocalTransport::new_operation_id(),
            executor::LocalTransport::new_operation_id());
}

// Four failures should be logged: a negative value, a failed build, a kind mismatch, and a failed
// background job.
TEST(ActionHost, FailuresAreLoggedAndIgnored) {
  CapturedLog log;
  auto registry = counter_registry();
  nlohmann::json document = nlohmann::json::object();
  JobHandler handler;
  varo_ui::action_host::ActionHostState state;
  state.registry = &registry;
  state.document = &document;
  state.operations = &handler;

  using varo_ui::action_host::ActionHost;
  // Type 0 still reaches the registry through the operation handler's NotMine, and a handled
  // result logs nothing.
  EXPECT_EQ(
      ActionHost::dispatch_with_context("demo.set", EncodedAction{"demo.set", "5", 0}, state, {}),
      DispatchResult::handled());
  EXPECT_EQ(document["count"], 5);
  EXPECT_TRUE(log.events.empty());

  // The registry's negative-value failure is logged as "demo.set: demo.negative: negative".
  ActionHost::dispatch_with_context("demo.set", EncodedAction{"demo.set", "-2", 0}, state, {});
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].first, "action dispatch failed");
  EXPECT_EQ(log.events[0].second, "demo.set: demo.negative: negative");

  ActionHost::dispatch_with_context(
      "demo.set", std::unexpected(ActionError::invalid_arguments("bad text")), state, {});
  // The control is bound to demo.set but the action is demo.op, so it is refused before dispatch
  // and logged as the third event.
  ActionHost::dispatch_with_context("demo.set", EncodedAction{"demo.op", "1", kMutation}, state,
                                    {});
  ASSERT_EQ(log.events.size(), 3u);
  EXPECT_EQ(log.events[1].second, "demo.set: varo.invalid_arguments: bad text");
  // None of the three failures changed the document.
  EXPECT_EQ(document["count"], 5);

  // Started is not a failure, so it adds no event; the job is now tracked in state.transport.
  EXPECT_EQ(ActionHost::dispatch_with_context("demo.job", EncodedAction{"demo.job", "1", kMutation},
                                              state, {}),
            DispatchResult::started());
  // The three polls see Running, then no news, then Failed. Only the Failed update is logged,
  // under the job's operation kind.
  ActionHost::poll_jobs(state);
  ActionHost::poll_jobs(state);
  ActionHost::poll_jobs(state);
  ASSERT_EQ(log.events.size(), 4u);
  EXPECT_EQ(log.events[3].second, "demo.job: demo.failed: it broke");
}

}  // namespace

// Checks that resource kinds, action descriptions and parameter specs are kept as given, and that
// parameterized builds still work.
TEST(Resources, KindDescriptionAndParametersAreKept) {
  resource::ActionSpec ask(
      "demo.ask", "Ask",
      [](const params::ActionArgs& args) -> ActionResult<EncodedAction> {
        auto encoded = EncodedAction::encode("demo.kind", args.text("value").value_or(""));
        if (!encoded) return std::unexpected(ActionError::invalid_arguments(encoded.error()));
        return *encoded;
      },
      kMutation);
  ask.with_description("Asks for a word").with_parameter({"value", "Word", "e.g. hello"});
  resource::Resource root("demo", "demo.root", "Demo");
  root.with_action(ask);
  EXPECT_EQ(root.kind(), "demo.root");
  // The two-argument constructor leaves the kind empty.
  EXPECT_EQ(resource::Resource("x", "X").kind(), "");
  const auto* found = root.find_action("demo.ask");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->description(), "Asks for a word");
  ASSERT_EQ(found->parameters().size(), 1u);
  // Parameter specs compare member by member: name, label and placeholder.
  EXPECT_EQ(found->parameters()[0], (resource::ParameterSpec{"value", "Word", "e.g. hello"}));
  EXPECT_EQ(found->build(params::ActionArgs().with_text("value", "hi"))->arguments, "\"hi\"");
}
