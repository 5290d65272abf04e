#pragma once

#include <string>
#include <vector>

namespace git_client::cli {

// Each subcommand receives the arguments after its own name and returns the exit status.
using Args = std::vector<std::string>;

int run_snapshot(const Args& args);
int run_graph(const Args& args);
int run_version(const Args& args);
int run_url(const Args& args);
int run_hunk(const Args& args);
int run_resources(const Args& args);
int run_dispatch(const Args& args);

}  // namespace git_client::cli
