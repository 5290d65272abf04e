/*
 * Implements the snapshot and graph subcommands, which share argument parsing and compact JSON
 * output. Both load a snapshot of the repository at PATH. snapshot prints the snapshot, with
 * optional step timings on stderr, while graph asks the loader for a graph layout and prints only
 * that.
 */
#include <nlohmann/json.hpp>

#include <fmt/core.h>

#include <chrono>
#include <cstdio>

#include "cli/commands.hpp"
#include "repository/load_snapshot.hpp"
#include "repository/snapshot_json.hpp"

namespace git_client::cli {
namespace {

struct SnapshotArgs {
  bool timings = false;
  std::string path = ".";
  bool ok = true;
};

// At most one path is allowed, and "-" or an empty argument counts as one. Without allow_timings,
// "--timings" is an unknown option and makes the arguments invalid.
SnapshotArgs parse(const Args& args, bool allow_timings) {
  SnapshotArgs out;
  bool have_path = false;
  for (const auto& a : args) {
    if (allow_timings && a == "--timings") {
      out.timings = true;
    } else if (!have_path && (a.empty() || a[0] != '-' || a == "-")) {
      out.path = a;
      have_path = true;
    } else {
      out.ok = false;
    }
  }
  return out;
}

void print_json(const nlohmann::ordered_json& json) {
  std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

int run_snapshot(const Args& args) {
  SnapshotArgs parsed = parse(args, true);
  if (!parsed.ok) {
    std::fputs("usage: git-client-cli snapshot [--timings] [PATH]\n", stderr);
    return 2;
  }
  SnapshotTimings timings;
  // Timings are collected only when asked for, and no graph layout is requested here.
  auto snapshot = load_snapshot_with(parsed.path, parsed.timings ? &timings : nullptr, nullptr);
  if (!snapshot) {
    fmt::print(stderr, "{}\n", snapshot.error().sentence());
    return 1;
  }
  // What could not be read goes beside the picture, which keeps its members.
  for (const std::string& problem : snapshot->problems) fmt::print(stderr, "{}\n", problem);
  // Each step is printed left-aligned in 18 columns with its time in milliseconds to three places,
  // followed by the total.
  if (parsed.timings) {
    using Milliseconds = std::chrono::duration<double, std::milli>;
    for (const auto& [step, ns] : timings.steps) {
      fmt::print(stderr, "{:<18} {:>10.3f} ms\n", step, Milliseconds(ns).count());
    }
    fmt::print(stderr, "{:<18} {:>10.3f} ms\n", "total", Milliseconds(timings.total).count());
  }
  print_json(to_json(*snapshot));
  return 0;
}

int run_graph(const Args& args) {
  SnapshotArgs parsed = parse(args, false);
  if (!parsed.ok) {
    std::fputs("usage: git-client-cli graph [PATH]\n", stderr);
    return 2;
  }
  GraphLayout layout;
  if (auto loaded = load_snapshot_with(parsed.path, nullptr, &layout); !loaded) {
    fmt::print(stderr, "{}\n", loaded.error().sentence());
    return 1;
  }
  // The loaded snapshot is only checked for failure; the output is the layout the load filled in.
  print_json(to_json(layout));
  return 0;
}

}  // namespace git_client::cli
