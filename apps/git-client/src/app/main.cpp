/*
 * Program entry point: it installs the message catalogs and exits with status 1 after printing the
 * error to stderr if that fails. Otherwise it hands the launch spec and arguments to the varo_ui
 * launcher.
 */
#include <fmt/core.h>

#include <cstdio>

#include "app/catalogs.hpp"
#include "app/launch_configuration.hpp"

int main(int argc, char** argv) {
  if (auto installed = git_client::install_message_catalogs(); !installed) {
    fmt::print(stderr, "Git Client locale initialization failed: {}\n",
               installed.error().display());
    return 1;
  }
  varo_ui::launch::run_or_exit(git_client::make_launch_spec(), argc, argv);
}
