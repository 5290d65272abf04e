#include "operations/hunk_operations.hpp"

#include <map>
#include <string>
#include <vector>

#include "common/repository_open.hpp"
#include "common/text.hpp"
#include "diff/delta_patch.hpp"
#include "operations/line_patch.hpp"
#include "operations/locked_index.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

namespace {

// Chooses which parts of a one-file diff git_apply may use: the deltas of `path` and, among
// their hunks, only the one at position `wanted`.
struct HunkFilter {
  const std::string* path = nullptr;
  size_t wanted = 0;
  // Hunk counts of the deltas of `path` whose hunks git_apply never offers (whole-file
  // deletions), in diff order, with the position of the next one.
  std::vector<size_t> deletion_hunks;
  size_t next_deletion = 0;
  size_t seen = 0;
  bool found = false;

  void restart() {
    next_deletion = 0;
    seen = 0;
    found = false;
  }

  // Counts `count` hunks that arrive together; true when the wanted one is among them.
  bool offer(size_t count) {
    const bool hit = wanted >= seen && wanted - seen < count;
    seen += count;
    if (hit) found = true;
    return hit;
  }

  static int on_delta(const git_diff_delta* delta, void* payload) noexcept {
    auto* self = static_cast<HunkFilter*>(payload);
    if (*self->path != delta->new_file.path && *self->path != delta->old_file.path) return 1;
    // A binary change has no hunks to choose from; applying it would apply all of it.
    if ((delta->flags & GIT_DIFF_FLAG_BINARY) != 0) return 1;
    // git_apply removes a deleted file without asking about its single hunk, so the deletion
    // stands for that hunk: applied only when it is the one wanted.
    if (delta->status == GIT_DELTA_DELETED) {
      const size_t count = self->next_deletion < self->deletion_hunks.size()
                               ? self->deletion_hunks[self->next_deletion]
                               : 0;
      ++self->next_deletion;
      return self->offer(count) ? 0 : 1;
    }
    return 0;
  }

  static int on_hunk(const git_diff_hunk*, void* payload) noexcept {
    return static_cast<HunkFilter*>(payload)->offer(1) ? 0 : 1;
  }
};

Status collect_deletions(git_repository* repo, git_diff* diff, HunkFilter& filter) {
  for (size_t i = 0; i < git_diff_num_deltas(diff); ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff, i);
    if (delta->status != GIT_DELTA_DELETED || *filter.path != delta->old_file.path) continue;
    DeltaPatch made;
    if (int rc = patch_of_delta(made, repo, diff, i); rc < 0) return fail_git(rc);
    filter.deletion_hunks.push_back(made.patch ? git_patch_num_hunks(made.patch.get()) : 0);
  }
  return {};
}

git_diff_options one_file_diff_options(const std::string& path, char** spec, uint32_t flags) {
  git_diff_options options;
  git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
  spec[0] = const_cast<char*>(path.c_str());
  options.pathspec = {spec, 1};
  options.context_lines = 3;
  // The path is a name, not a pattern: "*.c" must not reach other files.
  options.flags = flags | GIT_DIFF_DISABLE_PATHSPEC_MATCH;
  return options;
}

// git_apply makes each delta's patch itself and would read an empty working-tree file the way
// patch_of_delta avoids: such a diff is applied from its patch text instead. Null when `diff`
// can be applied as it is.
Result<DiffPtr> diff_to_apply(git_repository* repo, git_diff* diff) {
  const size_t count = git_diff_num_deltas(diff);
  bool needed = false;
  for (size_t i = 0; i < count && !needed; ++i) {
    needed = has_empty_file_side(*git_diff_get_delta(diff, i));
  }
  if (!needed) return DiffPtr();
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    DeltaPatch made;
    if (int rc = patch_of_delta(made, repo, diff, i); rc < 0) return fail_git(rc);
    if (!made.patch) continue;
    GitBuf one;
    if (int rc = git_patch_to_buf(one.get(), made.patch.get()); rc < 0) return fail_git(rc);
    text.append(one.get()->ptr, one.get()->size);
  }
  git_diff* raw = nullptr;
  if (int rc = git_diff_from_buffer(&raw, text.data(), text.size()); rc < 0) {
    return fail_git(rc);
  }
  return DiffPtr(raw);
}

// Applies the chosen hunk of `diff` at `location`. A dry run first, so that a hunk that is not
// there, or that does not apply, leaves index and working tree exactly as they were.
Status apply_one_hunk(git_repository* repo, git_diff* diff, const std::string& path, size_t hunk,
                      git_apply_location_t location, const std::string& apply_context) {
  HunkFilter filter;
  filter.path = &path;
  filter.wanted = hunk;
  if (auto ok = collect_deletions(repo, diff, filter); !ok)
    return fail(Error::wrap(apply_context, ok.error()));

  auto own_text = diff_to_apply(repo, diff);
  if (!own_text) return fail(Error::wrap(apply_context, own_text.error()));
  if (*own_text) diff = own_text->get();

  git_apply_options options;
  git_apply_options_init(&options, GIT_APPLY_OPTIONS_VERSION);
  options.delta_cb = &HunkFilter::on_delta;
  options.hunk_cb = &HunkFilter::on_hunk;
  options.payload = &filter;
  options.flags = GIT_APPLY_CHECK;
  if (int rc = git_apply(repo, diff, location, &options); rc < 0) {
    return fail_git(apply_context, rc);
  }
  if (!filter.found) {
    return fail("hunk " + std::to_string(hunk) + " not found for " + path);
  }

  filter.restart();
  options.flags = 0;
  if (int rc = git_apply(repo, diff, location, &options); rc < 0) {
    return fail_git(apply_context, rc);
  }
  return {};
}

Status stage_untracked_whole(git_repository* repo, git_index* index, const std::string& path) {
  if (auto ok = check_no_link_on_the_way(repo, path); !ok) {
    return fail(Error::wrap("git add " + path, ok.error()));
  }
  if (int rc = git_index_add_bypath(index, path.c_str()); rc < 0) {
    return fail_git("git add " + path, rc);
  }
  return {};
}

// HEAD's tree, or nothing when the branch has no commits yet; fails when HEAD cannot be read.
Result<TreePtr> head_tree(git_repository* repo) {
  auto head = read_head_commit(repo);
  if (!head) return fail(head.error());
  if (!*head) return TreePtr();
  git_tree* raw = nullptr;
  if (int rc = git_commit_tree(&raw, head->get()); rc < 0) {
    return fail_told(Error::wrap("HEAD cannot be read", git_error(rc)), HEAD_UNREADABLE_SENTENCE);
  }
  return TreePtr(raw);
}

// The diffs an operation reads: `forward` is the diff as the snapshot shows it, `applied` the
// one git_apply takes (the forward one read in reverse, or the forward one itself).
struct HunkDiffs {
  DiffPtr forward;
  DiffPtr reversed;
  git_diff* applied() const { return reversed ? reversed.get() : forward.get(); }
};

std::string choice_text(const HunkChoice& choice) {
  if (const auto* position = std::get_if<size_t>(&choice)) return std::to_string(*position);
  return std::get<HunkIdentity>(choice).header;
}

// "hunk 2 lines 4-5, hunk @@ -9 +9 @@ lines 12": what the picks name, for a failure's context.
std::string picks_text(const std::vector<LinePick>& picks) {
  std::string text;
  for (const LinePick& pick : picks) {
    if (!text.empty()) text += ", ";
    text += "hunk " + choice_text(pick.hunk) + " lines " + line_ranges_text(pick.lines);
  }
  return text;
}

// The position in the current diff of the hunk `identity` names. When the diff is applied in
// reverse, the reversed read must show the same hunk at that position: a file that changed
// between the two reads is refused rather than guessed at.
Result<size_t> locate_hunk(git_repository* repo, const HunkDiffs& diffs, const std::string& path,
                           const HunkIdentity& identity) {
  const auto wanted = parse_hunk_header_text(identity.header);
  if (!wanted) return fail("'" + utf8_lossy(identity.header) + "' is not a hunk header");
  const std::string shown_path = utf8_lossy(path);
  const std::string changed = shown_path + " changed on disk; its diff was refreshed";
  const auto hunks = patch_hunks_of(repo, diffs.forward.get(), path, false);
  if (!hunks) return fail("cannot read the diff of " + shown_path);
  size_t at = 0;
  while (at < hunks->size() && !hunk_matches((*hunks)[at], *wanted, identity.digest)) ++at;
  if (at == hunks->size()) {
    if (!identity.digest.empty()) return fail(changed);
    return fail(shown_path + " has no hunk " + utf8_lossy(identity.header));
  }
  if (diffs.reversed) {
    const auto mirrored = patch_hunks_of(repo, diffs.reversed.get(), path, true);
    if (!mirrored || mirrored->size() != hunks->size() ||
        (*mirrored)[at].ranges != (*hunks)[at].ranges ||
        (*mirrored)[at].digest != (*hunks)[at].digest) {
      return fail(changed);
    }
  }
  return at;
}

Status apply_choice(git_repository* repo, const HunkDiffs& diffs, const std::string& path,
                    const HunkChoice& choice, git_apply_location_t location,
                    const std::string& apply_context) {
  size_t position = 0;
  if (const auto* index = std::get_if<size_t>(&choice)) {
    position = *index;
  } else {
    auto located = locate_hunk(repo, diffs, path, std::get<HunkIdentity>(choice));
    if (!located) return fail(located.error());
    position = *located;
  }
  return apply_one_hunk(repo, diffs.applied(), path, position, location, apply_context);
}

// The hunk at `position` among the hunks of `path` in `diff` (read forward), line by line.
Result<HunkBody> hunk_body_at(git_repository* repo, git_diff* diff, const std::string& path,
                              size_t position) {
  size_t seen = 0;
  for (size_t i = 0; i < git_diff_num_deltas(diff); ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff, i);
    if (path != delta->new_file.path && path != delta->old_file.path) continue;
    // Its diff has no lines to choose from: all of it is new.
    if (delta->status == GIT_DELTA_UNTRACKED) {
      return fail(utf8_lossy(path) + " is untracked: stage the whole file, then its lines");
    }
    DeltaPatch made;
    if (int rc = patch_of_delta(made, repo, diff, i); rc < 0) return fail_git(rc);
    const PatchPtr& patch = made.patch;
    if (!patch) continue;
    const size_t count = git_patch_num_hunks(patch.get());
    if (position - seen >= count) {
      seen += count;
      continue;
    }
    const size_t h = position - seen;
    const git_diff_hunk* hunk = nullptr;
    size_t lines = 0;
    if (int rc = git_patch_get_hunk(&hunk, &lines, patch.get(), h); rc < 0) return fail_git(rc);
    HunkBody body;
    body.old_start = static_cast<uint32_t>(hunk->old_start);
    body.old_lines = static_cast<uint32_t>(hunk->old_lines);
    body.new_start = static_cast<uint32_t>(hunk->new_start);
    body.new_lines = static_cast<uint32_t>(hunk->new_lines);
    for (size_t l = 0; l < lines; ++l) {
      const git_diff_line* line = nullptr;
      if (int rc = git_patch_get_line_in_hunk(&line, patch.get(), h, l); rc < 0) {
        return fail_git(rc);
      }
      // The remarks that a side has no final newline follow from the content itself.
      if (line->origin != GIT_DIFF_LINE_CONTEXT && line->origin != GIT_DIFF_LINE_ADDITION &&
          line->origin != GIT_DIFF_LINE_DELETION) {
        continue;
      }
      HunkLine entry;
      entry.origin = line->origin;
      entry.content.assign(line->content, line->content_len);
      if (line->old_lineno > 0) entry.old_line = static_cast<uint32_t>(line->old_lineno);
      if (line->new_lineno > 0) entry.new_line = static_cast<uint32_t>(line->new_lineno);
      body.lines.push_back(std::move(entry));
    }
    return body;
  }
  return fail("hunk " + std::to_string(position) + " not found for " + utf8_lossy(path));
}

// Applies at `location` one patch of only the chosen lines of the chosen hunks of the forward
// diff; `reverse` takes them back out of the diff's new side. A dry run first, as for hunks, so
// that the lines of every hunk move or none do.
Status apply_selected_lines(git_repository* repo, const HunkDiffs& diffs, const std::string& path,
                            const std::vector<LinePick>& picks, bool reverse,
                            git_apply_location_t location, const std::string& apply_context) {
  std::map<size_t, ChosenHunkLines> chosen;  // by position, so in file order
  for (const LinePick& pick : picks) {
    size_t position = 0;
    if (const auto* index = std::get_if<size_t>(&pick.hunk)) {
      position = *index;
    } else {
      auto located = locate_hunk(repo, diffs, path, std::get<HunkIdentity>(pick.hunk));
      if (!located) return fail(located.error());
      position = *located;
    }
    if (auto known = chosen.find(position); known != chosen.end()) {
      auto& ranges = known->second.chosen.ranges;
      ranges.insert(ranges.end(), pick.lines.ranges.begin(), pick.lines.ranges.end());
      continue;
    }
    auto body = hunk_body_at(repo, diffs.forward.get(), path, position);
    if (!body) return fail(body.error());
    chosen.emplace(position, ChosenHunkLines{std::move(*body), pick.lines});
  }
  std::vector<ChosenHunkLines> in_order;
  for (auto& [position, hunk] : chosen) in_order.push_back(std::move(hunk));
  auto patch = selected_lines_patch(path, in_order, reverse);
  // Said as it is: the choice of lines, not git, is what cannot be done.
  if (!patch) return fail(patch.error());
  git_diff* raw = nullptr;
  if (int rc = git_diff_from_buffer(&raw, patch->data(), patch->size()); rc < 0) {
    return fail_git(apply_context, rc);
  }
  DiffPtr diff(raw);
  git_apply_options options;
  git_apply_options_init(&options, GIT_APPLY_OPTIONS_VERSION);
  options.flags = GIT_APPLY_CHECK;
  if (int rc = git_apply(repo, diff.get(), location, &options); rc < 0) {
    return fail_git(apply_context, rc);
  }
  options.flags = 0;
  if (int rc = git_apply(repo, diff.get(), location, &options); rc < 0) {
    return fail_git(apply_context, rc);
  }
  return {};
}

// Reads the diffs of `path` between the index and the working tree (`unstaged`) or between HEAD
// and the index, over one loaded index; the reversed read only when `reverse`.
Result<HunkDiffs> read_hunk_diffs(git_repository* repo, const std::string& path, bool unstaged,
                                  bool reverse, bool forward_needed,
                                  const std::string& failure_context) {
  git_index* raw_index = nullptr;
  if (int rc = git_repository_index(&raw_index, repo); rc < 0) {
    return fail_git(failure_context, rc);
  }
  IndexPtr index(raw_index);
  TreePtr tree;
  if (!unstaged) {
    auto head = head_tree(repo);
    if (!head) return fail(head.error());
    tree = std::move(*head);
  }
  const uint32_t untracked =
      unstaged ? GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS : 0;
  auto read = [&](uint32_t flags, DiffPtr& out) -> Status {
    char* spec[1];
    auto options = one_file_diff_options(path, spec, flags);
    git_diff* raw = nullptr;
    const int rc = unstaged ? git_diff_index_to_workdir(&raw, repo, index.get(), &options)
                            : git_diff_tree_to_index(&raw, repo, tree.get(), index.get(), &options);
    if (rc < 0) return fail_git(failure_context, rc);
    out.reset(raw);
    return {};
  };
  HunkDiffs diffs;
  if (forward_needed || !reverse) {
    if (auto ok = read(untracked, diffs.forward); !ok) return fail(ok.error());
  }
  if (reverse) {
    if (auto ok = read(GIT_DIFF_REVERSE, diffs.reversed); !ok) return fail(ok.error());
  }
  return diffs;
}

}  // namespace

Status stage_lines(const std::string& repo_path, const std::string& path,
                   const std::vector<LinePick>& picks, bool unstage) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  const std::string apply_context = std::string("git apply --cached ") +
                                    (unstage ? "--reverse " : "") + picks_text(picks) + " of " +
                                    path;
  if (auto ok = check_tree_path(path); !ok) return fail(Error::wrap(apply_context, ok.error()));
  // Diff, apply and write all happen under index.lock; the apply reads the locked copy.
  auto locked = LockedIndex::acquire(repo->get());
  if (!locked) return fail(Error::wrap(apply_context, locked.error()));
  auto diffs =
      read_hunk_diffs(repo->get(), path, !unstage, false, true,
                      unstage ? "diff HEAD..index for unstage" : "diff index..workdir for stage");
  if (!diffs) return fail(diffs.error());
  if (auto ok = apply_selected_lines(repo->get(), *diffs, path, picks, unstage,
                                     GIT_APPLY_LOCATION_INDEX, apply_context);
      !ok) {
    return ok;
  }
  return locked->write_and_publish();
}

Status discard_lines(const std::string& repo_path, const std::string& path,
                     const std::vector<LinePick>& picks) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  const std::string apply_context = "git discard " + picks_text(picks) + " of " + path;
  if (auto ok = check_tree_path(path); !ok) return fail(Error::wrap(apply_context, ok.error()));
  if (auto ok = refuse_submodule_discard(repo->get(), path); !ok) return ok;
  // git_apply writes through a linked parent folder, to a file outside the working tree.
  if (auto ok = check_writable_tree_path(repo->get(), path, "discard"); !ok) return ok;
  auto diffs =
      read_hunk_diffs(repo->get(), path, true, false, true, "diff index..workdir for discard");
  if (!diffs) return fail(diffs.error());
  return apply_selected_lines(repo->get(), *diffs, path, picks, true, GIT_APPLY_LOCATION_WORKDIR,
                              apply_context);
}

Status stage_hunk(const std::string& repo_path, const std::string& path, const HunkChoice& hunk,
                  bool unstage, const std::optional<LineSelection>& lines) {
  if (lines) return stage_lines(repo_path, path, {{hunk, *lines}}, unstage);
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  const std::string apply_context = std::string("git apply --cached ") +
                                    (unstage ? "--reverse " : "") + "hunk " + choice_text(hunk) +
                                    " of " + path;
  if (auto ok = check_tree_path(path); !ok) return fail(Error::wrap(apply_context, ok.error()));
  // Diff, apply and write all happen under index.lock; the apply reads the locked copy.
  auto locked = LockedIndex::acquire(repo->get());
  if (!locked) return fail(Error::wrap(apply_context, locked.error()));

  if (!unstage && std::holds_alternative<size_t>(hunk)) {
    unsigned int status = 0;
    if (git_status_file(&status, repo->get(), path.c_str()) == 0) {
      if ((status & GIT_STATUS_WT_NEW) != 0 && (status & GIT_STATUS_INDEX_NEW) == 0) {
        if (auto ok = stage_untracked_whole(repo->get(), locked->index(), path); !ok) return ok;
        return locked->write_and_publish();
      }
    } else {
      git_error_clear();
    }
  }

  const bool by_identity = std::holds_alternative<HunkIdentity>(hunk);
  auto diffs =
      read_hunk_diffs(repo->get(), path, !unstage, unstage, by_identity,
                      unstage ? "diff HEAD..index for unstage" : "diff index..workdir for stage");
  if (!diffs) return fail(diffs.error());
  if (auto ok =
          apply_choice(repo->get(), *diffs, path, hunk, GIT_APPLY_LOCATION_INDEX, apply_context);
      !ok) {
    return ok;
  }
  return locked->write_and_publish();
}

Status discard_hunk(const std::string& repo_path, const std::string& path, const HunkChoice& hunk,
                    const std::optional<LineSelection>& lines) {
  if (lines) return discard_lines(repo_path, path, {{hunk, *lines}});
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  const std::string apply_context = "git discard hunk " + choice_text(hunk) + " of " + path;
  if (auto ok = check_tree_path(path); !ok) return fail(Error::wrap(apply_context, ok.error()));
  if (auto ok = refuse_submodule_discard(repo->get(), path); !ok) return ok;
  // git_apply writes through a linked parent folder, to a file outside the working tree.
  if (auto ok = check_writable_tree_path(repo->get(), path, "discard"); !ok) return ok;

  auto diffs =
      read_hunk_diffs(repo->get(), path, true, true, std::holds_alternative<HunkIdentity>(hunk),
                      "diff index..workdir for discard");
  if (!diffs) return fail(diffs.error());
  return apply_choice(repo->get(), *diffs, path, hunk, GIT_APPLY_LOCATION_WORKDIR, apply_context);
}

}  // namespace git_client
