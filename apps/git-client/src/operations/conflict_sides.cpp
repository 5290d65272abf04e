/*
 * Resolves conflicts in the working tree in two ways, leaving the index unchanged.
 * take_conflict_side looks up the path's conflict stages in a freshly read index and checks one
 * side out over the file, or removes the file when that side has no entry. take_conflict_hunk
 * reads the file's text, finds its marker blocks at the configured marker size and splices one
 * block's replacement back in. Both check the path first and return a sentence describing the
 * outcome.
 */
#include "operations/conflict_sides.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/repository_open.hpp"
#include "operations/conflict_markers.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

Result<std::string> take_conflict_side(const std::string& repo_path, const std::string& path,
                                       ConflictSide side) {
  if (auto ok = check_tree_path(path); !ok) return fail(ok.error());
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  git_repository* r = repo->get();
  if (auto ok = check_writable_tree_path(r, path, "take a side of"); !ok) return fail(ok.error());
  git_index* raw_index = nullptr;
  if (int rc = git_repository_index(&raw_index, r); rc < 0) return fail_git("index", rc);
  IndexPtr index(raw_index);
  // A forced read reloads the index from disk, so the conflict stages are current even if the
  // index changed since it was opened.
  if (int rc = git_index_read(index.get(), 1); rc < 0) return fail_git("index", rc);
  const git_index_entry* ancestor = nullptr;
  const git_index_entry* ours = nullptr;
  const git_index_entry* theirs = nullptr;
  // Any failure here, including a path without conflict entries, is reported as "no conflict" and
  // libgit2's error is cleared.
  if (int rc = git_index_conflict_get(&ancestor, &ours, &theirs, index.get(), path.c_str());
      rc < 0) {
    git_error_clear();
    return fail_told(Error("no conflict at " + path), path + " has no conflict");
  }
  const bool take_ours = side == ConflictSide::Ours;
  const git_index_entry* chosen = take_ours ? ours : theirs;
  const std::string side_name = take_ours ? "ours" : "theirs";
  // A null entry means the chosen side deleted the file; a file that is already gone (ENOENT)
  // counts as removed.
  if (chosen == nullptr) {
    const auto file = workdir_file(r, path);
    if (file && ::unlink(file->c_str()) != 0 && errno != ENOENT) {
      return fail("remove " + path + ": " + std::strerror(errno));
    }
    return path + " removed, as " + side_name + " deleted it; mark it resolved to record that";
  }
  git_checkout_options options;
  git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
  // FORCE overwrites the file that holds the markers, DONT_UPDATE_INDEX keeps the conflict stages,
  // DISABLE_PATHSPEC_MATCH makes the path literal, and USE_OURS or USE_THEIRS picks stage 2 or 3.
  options.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_DONT_UPDATE_INDEX |
                              GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH |
                              (take_ours ? GIT_CHECKOUT_USE_OURS : GIT_CHECKOUT_USE_THEIRS);
  char* paths[] = {const_cast<char*>(path.c_str())};
  options.paths = {paths, 1};
  if (int rc = git_checkout_index(r, index.get(), &options); rc < 0) {
    return fail_git("take " + side_name + " for " + path, rc);
  }
  return path + " now holds " + side_name;
}

Result<std::string> take_conflict_hunk(const std::string& repo_path, const std::string& path,
                                       std::size_t block, ConflictTake take,
                                       const std::string& written) {
  if (auto ok = check_tree_path(path); !ok) return fail(ok.error());
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  git_repository* r = repo->get();
  if (auto ok = check_writable_tree_path(r, path, "settle a conflict in"); !ok) {
    return fail(ok.error());
  }
  const auto file = workdir_file(r, path);
  struct stat st {};
  // Only a regular file qualifies: a missing path, a link or anything else is refused as having no
  // conflicts.
  if (!file || ::lstat(file->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return fail_told(Error("no file at " + path), path + " is not a file with conflicts");
  }
  std::string text;
  {
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    // A stream that failed while the whole file was copied into the buffer ends the call before
    // anything is written.
    if (!in) return fail("cannot read " + path);
    text = read.str();
  }
  auto size = conflict_marker_size(r, path);
  if (!size) return fail(size.error());
  const auto blocks = conflict_blocks(text, *size);
  // `block` counts from 0 but the message counts from 1: asking for block 2 of a two-block file
  // reports "has no conflict 3 (it has 2)".
  if (block >= blocks.size()) {
    return fail_told(Error("no conflict " + std::to_string(block) + " in " + path),
                     path + " has no conflict " + std::to_string(block + 1) + " (it has " +
                         std::to_string(blocks.size()) + ")");
  }
  const ConflictBlock& chosen = blocks[block];
  // A side without a final newline (the file's last line) gets one when another side follows.
  const auto line = [](std::string_view side) {
    // Example: ours "a" without a final newline, followed by theirs "b", gives "a\nb" instead of
    // "ab". An empty side stays empty.
    std::string out(side);
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
  };
  std::string replacement;
  const char* what = "";
  switch (take) {
    case ConflictTake::Ours:
      replacement = chosen.ours;
      what = "ours";
      break;
    case ConflictTake::Theirs:
      replacement = chosen.theirs;
      what = "theirs";
      break;
    case ConflictTake::OursThenTheirs:
      replacement = line(chosen.ours) + std::string(chosen.theirs);
      what = "ours, then theirs";
      break;
    case ConflictTake::TheirsThenOurs:
      replacement = line(chosen.theirs) + std::string(chosen.ours);
      what = "theirs, then ours";
      break;
    case ConflictTake::Written:
      // Ends its last line where the file goes on or the sides ended theirs; an empty result
      // removes the block.
      replacement =
          chosen.end < text.size() || chosen.ours.ends_with('\n') || chosen.theirs.ends_with('\n')
              ? line(written)
              : written;
      what = "the result";
      break;
  }
  // chosen.begin and chosen.end are byte offsets into `text`, so everything before and after the
  // block is kept byte for byte.
  const std::string settled = text.substr(0, chosen.begin) + replacement + text.substr(chosen.end);
  // Only the owner's exec bit decides whether the file is rewritten as executable.
  const std::uint32_t mode =
      (st.st_mode & S_IXUSR) ? GIT_FILEMODE_BLOB_EXECUTABLE : GIT_FILEMODE_BLOB;
  if (auto ok = replace_file(*file, settled, mode); !ok) return fail(ok.error());
  // `left` counts the file's other blocks, so "no conflict is left" is added only when the file
  // had just this one.
  const std::size_t left = blocks.size() - 1;
  return std::string(take == ConflictTake::Written ? "Wrote " : "Took ") + what + " for conflict " +
         std::to_string(block + 1) + " of " + std::to_string(blocks.size()) + " in " + path +
         (left == 0 ? "; no conflict is left in it" : "");
}

}  // namespace git_client
