#pragma once

#include <git2.h>

#include <fstream>
#include <string>

#include "common/git_handles.hpp"
#include "testing/temp_repo.hpp"

namespace git_client::http::test {

// A configuration made of a global and a repository file with the given texts, as a snapshot
// (which is what the transport factory receives).
class ConfigFiles {
 public:
  ConfigFiles(const std::string& global_text, const std::string& local_text = "") {
    ensure_libgit2();
    write("global", global_text);
    write("local", local_text);
    git_config* raw = nullptr;
    git_config_new(&raw);
    live_.reset(raw);
    git_config_add_file_ondisk(raw, (dir_.path() / "global").c_str(), GIT_CONFIG_LEVEL_GLOBAL,
                               nullptr, 0);
    git_config_add_file_ondisk(raw, (dir_.path() / "local").c_str(), GIT_CONFIG_LEVEL_LOCAL,
                               nullptr, 0);
    git_config* snap = nullptr;
    git_config_snapshot(&snap, raw);
    snapshot_.reset(snap);
  }
  git_config* get() const { return snapshot_.get(); }
  const testing::TempDir& dir() const { return dir_; }

 private:
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_.path() / name, std::ios::binary) << text;
  }
  testing::TempDir dir_;
  ConfigPtr live_;
  ConfigPtr snapshot_;
};

}  // namespace git_client::http::test
