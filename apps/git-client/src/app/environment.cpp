/*
 * Reads the application's settings from environment variables. Text values pass through
 * utf8_strict, so a value it rejects counts as unset, while present tests only whether the
 * variable exists. The start path falls back from GIT_CLIENT_REPO to the working directory and
 * then to ".".
 */
#include "app/environment.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/text.hpp"

namespace git_client::environment {
namespace {

// An unset, rejected, empty or "0" value all count as off.
bool set_to_something_but_zero(const char* name) {
  auto value = text(name);
  return value && !value->empty() && *value != "0";
}

}  // namespace

std::optional<std::string> text(const char* name) {
  return utf8_strict(std::getenv(name));
}

bool present(const char* name) {
  return std::getenv(name) != nullptr;
}

bool sample_selected() {
  return set_to_something_but_zero(SAMPLE);
}

Screen start_screen() {
  auto value = text(SCREEN);
  // Comparing the optional with a literal is false when it is empty, so an unset variable yields
  // Changes.
  if (value == "history") return Screen::History;
  if (value == "panels") return Screen::Branches;
  return Screen::Changes;
}

bool flap_forced_open() {
  return set_to_something_but_zero(FLAP_OPEN);
}

bool split_forced() {
  return present(SPLIT);
}

std::optional<std::string> current_directory() {
  // getcwd is retried with a buffer doubled from 4096 bytes for as long as it reports ERANGE. Once
  // the buffer passes 1 MiB the call gives up: sizes 4096, 8192 and so on up to 1048576 are
  // followed by one last try at 2097152, and a failure there gives nullopt.
  std::vector<char> buffer(4096);
  while (true) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    // Any error other than ERANGE gives nullopt straight away.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::string repository_start_path() {
  // A GIT_CLIENT_REPO value that fails the UTF-8 check falls through to the working directory.
  if (auto repo = text(REPO)) return *repo;
  if (auto cwd = current_directory()) return *cwd;
  return ".";
}

}  // namespace git_client::environment
