// git-client-cli: the scriptable face of the program's model and operations.
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/commands.hpp"

namespace {

// One subcommand: its name on the command line, its entry point, and the usage line shown in the
// command list.
struct Command {
  std::string_view name;
  int (*run)(const git_client::cli::Args&);
  std::string_view usage;
};

// Searched in order by exact name, so the first entry with a matching name is the one that runs.
constexpr Command commands[] = {
    {"snapshot", git_client::cli::run_snapshot, "snapshot [--timings] [PATH]"},
    {"graph", git_client::cli::run_graph, "graph [PATH]"},
    {"version", git_client::cli::run_version, "version"},
    {"url", git_client::cli::run_url, "url INPUT [BASE]"},
    {"hunk", git_client::cli::run_hunk, "hunk stage|unstage|discard [--repo PATH] FILE HUNK"},
    {"resources", git_client::cli::run_resources, "resources [PATH]"},
    {"dispatch", git_client::cli::run_dispatch,
     "dispatch [--sample] [--snapshot] [PATH] OPERATION_JSON..."},
};

int usage() {
  std::fputs("usage: git-client-cli COMMAND [ARGS]\ncommands:\n", stderr);
  for (const auto& c : commands)
    std::fprintf(stderr, "  %.*s\n", int(c.usage.size()), c.usage.data());
  return 2;
}

}  // namespace

// argv[1] picks the subcommand, which receives the arguments after its name; its return value
// becomes the exit status. A missing or unknown subcommand prints the command list and exits 2.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view name = argv[1];
  for (const auto& c : commands) {
    if (c.name == name) return c.run(git_client::cli::Args(argv + 2, argv + argc));
  }
  return usage();
}
