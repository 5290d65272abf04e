/*
 * Runs the dispatch subcommand against an app built on a repository or on the sample. Each
 * OPERATION_JSON argument is wrapped as an encoded action and sent, in order, through the action
 * executor. An action that starts a job is polled through the same local transport until it ends,
 * before the next action is sent. Every action prints one line ("handled", "started" then
 * "completed", or "failed"). After the last one come the app's status, a failed hook's output, its
 * problem and, on request, the snapshot as JSON.
 */
#include <nlohmann/json.hpp>

#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/build_application.hpp"
#include "app/catalogs.hpp"
#include "cli/commands.hpp"
#include "repository/snapshot_json.hpp"
#include "varo_actions/executor.hpp"
#include "vocabulary/operation_vocabulary.hpp"

namespace git_client::cli {
namespace {

constexpr const char* USAGE =
    "usage: git-client-cli dispatch [--sample] [--snapshot] [PATH] OPERATION_JSON...\n"
    "PATH is taken when the first argument does not start with '\"' or '{'; default \".\".\n";

// ok is cleared by an unknown option or when no operation is given.
struct DispatchArgs {
  bool sample = false;
  bool snapshot = false;
  std::string path = ".";
  std::vector<std::string> operations;
  bool ok = true;
};

// Leading blanks are skipped; an empty or all-blank argument does not count as JSON, so it can be
// taken as PATH.
bool looks_like_json(const std::string& text) {
  const auto start = text.find_first_not_of(" \t\r\n");
  return start != std::string::npos && (text[start] == '"' || text[start] == '{');
}

// Options are only recognised before the first positional argument; after it, every argument is an
// operation, even one starting with '-'. The first positional becomes PATH unless --sample was
// given or it looks like JSON, and "--" skips PATH altogether. For example, `/repo "StageAll" -x`
// gives path /repo and the operations "StageAll" and -x.
DispatchArgs parse(const Args& args) {
  DispatchArgs out;
  bool positional = false;
  for (const auto& a : args) {
    if (!positional && a == "--sample") {
      out.sample = true;
    } else if (!positional && a == "--snapshot") {
      out.snapshot = true;
    } else if (!positional && a == "--") {
      positional = true;
    } else if (!positional && a.size() > 1 && a[0] == '-') {
      out.ok = false;
    } else {
      if (!positional && !out.sample && !looks_like_json(a)) {
        out.path = a;
      } else {
        out.operations.push_back(a);
      }
      positional = true;
    }
  }
  if (out.operations.empty()) out.ok = false;
  return out;
}

// The operation type the resource tree declares for an operation: navigation for the variants
// that only move the view, mutation for the rest (also for text that does not decode, which the
// dispatcher then reports).
varo_actions::OperationType declared_type(const std::string& json) {
  auto op = decode_operation(json);
  return op && is_navigation(*op) ? varo_actions::kNavigation : varo_actions::kMutation;
}

void print_failure(const std::optional<varo_actions::ActionError>& error) {
  fmt::print("failed: {}\n", error ? error->message : std::string("unknown error"));
}

// Polls the started job until it reports its end; returns whether it completed.
bool wait_for_job(GitClientApp& app, varo_actions::executor::LocalTransport& transport) {
  // One poll may deliver several updates, and only the first Completed or Failed one counts. If
  // the transport stops being pending without either, the job counts as completed. The 20 ms sleep
  // keeps the loop from spinning.
  while (transport.pending()) {
    for (const auto& update : transport.poll(app)) {
      if (update.kind == varo_actions::JobUpdate::Kind::Completed) {
        fmt::print("completed\n");
        return true;
      }
      if (update.kind == varo_actions::JobUpdate::Kind::Failed) {
        print_failure(update.error);
        return false;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

int run_dispatch(const Args& args) {
  DispatchArgs parsed = parse(args);
  if (!parsed.ok) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  // Message catalogs are installed before the app is built, since its status texts are localized.
  if (auto installed = install_message_catalogs(); !installed) {
    fmt::print(stderr, "Git Client locale initialization failed: {}\n",
               installed.error().display());
    return 1;
  }
  std::unique_ptr<GitClientApp> app =
      parsed.sample ? build_sample_application() : build_application_at(parsed.path);
  // A missing repository is reported with the app's own message when it has one, else with a
  // generic one naming the path.
  if (app->no_repository()) {
    fmt::print(stderr, "{}\n",
               app->status_message().value_or("No git repository at " + parsed.path));
    return 1;
  }

  varo_actions::executor::LocalTransport transport;
  // Only the third member, the app, is set.
  const varo_actions::executor::Target target{nullptr, nullptr, app.get()};
  bool any_failed = false;
  for (const auto& json : parsed.operations) {
    // declared_type decodes the text only to classify it; the executor decodes it again and
    // reports text that does not decode.
    varo_actions::EncodedAction action{std::string(OPERATION_KIND), json, declared_type(json)};
    auto result = varo_actions::executor::dispatch_by_with_context(target, action, {}, transport);
    switch (result.kind) {
      case varo_actions::DispatchResult::Kind::Handled:
        fmt::print("handled\n");
        break;
      case varo_actions::DispatchResult::Kind::Started:
        fmt::print("started\n");
        // Flushed so "started" is visible before the wait, which can be long.
        std::fflush(stdout);
        if (!wait_for_job(*app, transport)) any_failed = true;
        break;
      default:
        print_failure(result.error);
        any_failed = true;
        break;
    }
    std::fflush(stdout);
  }
  // Printed once after all operations, so these describe the state the last one left.
  if (app->status_message()) fmt::print("status: {}\n", *app->status_message());
  // A hook that stopped a commit said why: its whole output follows its verdict.
  if (const auto& hooks = app->hook_output(); hooks && hooks->failed) {
    fmt::print("{}:\n{}\n", hooks->title, hooks->output);
  }
  if (app->problem_message()) fmt::print("problem: {}\n", *app->problem_message());
  if (parsed.snapshot) {
    std::string text =
        to_json(app->snapshot()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    fmt::print("{}\n", text);
  }
  return any_failed ? 1 : 0;
}

}  // namespace git_client::cli
