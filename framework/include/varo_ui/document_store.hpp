#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varo_ui/result.hpp"

// The application's document store: one JSON object that outlives the process.
namespace varo_ui::persist {

// The JSON document and where it lives. Changes are kept in memory and written by `flush`,
// which the event loop calls after every update and every delivered event; a flush writes only
// when the document differs from what was last written.
//
// Writing is atomic: a uniquely named temporary file in the same directory, fsync, rename over
// the store, fsync of the directory. Two processes writing at once therefore never leave a torn
// file; the last rename wins.
class DocumentStore {
 public:
  // A store that is never written (tests, off-screen frames).
  static DocumentStore in_memory();
  // The store kept in `file`. A file that cannot be read or is not a JSON object is renamed to
  // "<name>.corrupt-<timestamp>" beside it and the store starts empty; `notices` says so. So is
  // anything that is not a regular file (opening never blocks), a file larger than 1 MiB and a
  // document nested deeper than 64 levels.
  static DocumentStore open_file(const std::filesystem::path& file);
  // The document in `file`, read as open_file reads it, for a store that is never written: an
  // unusable file reads as empty, stays where it is, and `notices` says why.
  static DocumentStore read_only(const std::filesystem::path& file);

  DocumentStore(DocumentStore&&) noexcept;
  DocumentStore& operator=(DocumentStore&&) noexcept;
  ~DocumentStore();

  const nlohmann::json& document() const;
  // The member `key` of the root object, or null when absent.
  const nlohmann::json* get(std::string_view key) const;
  void set(std::string_view key, nlohmann::json value);
  // The member `key` as an object, replacing whatever else is there by an empty object.
  nlohmann::json& map_mut(std::string_view key);
  // The whole root object for free-form edits.
  nlohmann::json& edit();

  // Writes the document when it changed since the last write. Returns whether it wrote. A
  // document too large to be read back is not written.
  Result<bool> flush();

  const std::optional<std::filesystem::path>& path() const { return path_; }
  // Human-readable remarks about recoveries at open time (for standard error).
  const std::vector<std::string>& notices() const { return notices_; }
  void add_notice(std::string text) { notices_.push_back(std::move(text)); }

 private:
  DocumentStore();
  // The document and what was last written sit behind a pointer, so that this header, which
  // reaches most of the program through the framework's state, needs only json_fwd.hpp.
  struct Documents;
  std::unique_ptr<Documents> documents_;
  std::optional<std::filesystem::path> path_;
  std::vector<std::string> notices_;
};

// "$XDG_CONFIG_HOME/<app_id>/store.json", with "$HOME/.config" when XDG_CONFIG_HOME is unset or
// not absolute. Fails for an identifier that is not a plain file name.
Result<std::filesystem::path> store_path_for(std::string_view app_id);

// Opens the store of an application. Never fails: when no location can be determined or the
// directory cannot be created, the store lives in memory and `notices` explains why.
DocumentStore open(std::string_view app_id);

}  // namespace varo_ui::persist
