#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/process.hpp"

namespace git_client::testing {

// A fresh folder removed with everything in it when the owner goes away.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Points HOME and XDG_CONFIG_HOME at a private folder for the rest of the process and hides the
// system git configuration, so that the user's own settings never reach a test. Idempotent;
// returns the folder. Every TempRepo calls it.
const std::filesystem::path& isolated_home();

// Runs git with `args` in `dir`; aborts the test (throws) when git fails.
std::string git(const std::filesystem::path& dir, const std::vector<std::string>& args);
// Runs git and returns the whole result, whatever the exit status.
ProcessResult git_result(const std::filesystem::path& dir, const std::vector<std::string>& args);

// `count` numbered lines ("line 1" and on), the `changed` ones marked " changed": a file whose
// changes, placed far enough apart, make separate hunks.
std::string numbered_lines(int count, std::initializer_list<int> changed);

// A non-bare repository in a temporary folder, on branch "main", with an identity configured.
class TempRepo {
 public:
  TempRepo();
  explicit TempRepo(const std::filesystem::path& existing_dir);
  const std::filesystem::path& path() const { return dir_; }
  std::string str() const { return dir_.string(); }

  void write(const std::string& rel, const std::string& content) const;
  std::string read(const std::string& rel) const;
  void remove(const std::string& rel) const;
  std::string git(const std::vector<std::string>& args) const;
  // Writes, stages and commits one file; returns the new commit id.
  std::string commit_file(const std::string& rel, const std::string& content,
                          const std::string& message) const;
  std::string head_id() const;

 private:
  std::unique_ptr<TempDir> owned_;
  std::filesystem::path dir_;
};

}  // namespace git_client::testing
