/*
 * Reads what one commit changed. Its tree is diffed against its first parent's tree, or against
 * nothing for a root commit, after both trees pass the tree-depth check, and renames are then
 * detected. The patches are parsed by collect_file_models, the same parser the working-tree diffs
 * use. Each delta then becomes a ChangedFile, in diff order, and is matched to its parsed
 * DiffModel, which moves into the result keyed by the file's path.
 */
#include "repository/commit_changes.hpp"

#include "common/git_handles.hpp"
#include "common/repository_open.hpp"
#include "common/text.hpp"
#include "repository/tree_depth.hpp"
#include "repository/working_tree_diffs.hpp"

namespace git_client {
namespace {

// Copies count as additions, so only the new path is shown. Every status not named here, such as
// modified or unmodified, is reported as Modified.
ChangeKind kind_of(git_delta_t status) {
  switch (status) {
    case GIT_DELTA_ADDED:
    case GIT_DELTA_COPIED:
      return ChangeKind::Added;
    case GIT_DELTA_DELETED:
      return ChangeKind::Deleted;
    case GIT_DELTA_RENAMED:
      return ChangeKind::Renamed;
    case GIT_DELTA_TYPECHANGE:
      return ChangeKind::TypeChanged;
    default:
      return ChangeKind::Modified;
  }
}

// The shown path is the new one, falling back to the old one. raw_path keeps the original bytes
// only when utf8_lossy changed them, e.g. a name holding non-UTF-8 bytes.
ChangedFile file_of(const git_diff_delta& delta) {
  ChangedFile file;
  file.area = ChangeArea::Staged;  // a commit's changes are recorded ones
  file.kind = kind_of(delta.status);
  const char* raw_path = delta.new_file.path ? delta.new_file.path : delta.old_file.path;
  file.path = utf8_lossy(raw_path ? raw_path : "");
  if (file.path != raw_path) file.raw_path = raw_path;
  // Only a rename carries an old path; for every other status old_path stays unset.
  if (delta.status == GIT_DELTA_RENAMED && delta.old_file.path != nullptr) {
    file.old_path = utf8_lossy(delta.old_file.path);
    if (*file.old_path != delta.old_file.path) file.raw_old_path = delta.old_file.path;
  }
  return file;
}

Result<TreePtr> tree_of(git_commit* commit) {
  git_tree* raw = nullptr;
  if (int rc = git_commit_tree(&raw, commit); rc != 0) return fail_git("reading its tree", rc);
  return TreePtr(raw);
}

// The first parent's tree, or none for a root commit (diffed against the empty tree).
Result<TreePtr> base_tree_of(git_commit* commit) {
  // A root commit yields an empty TreePtr, which git_diff_tree_to_tree takes as the empty tree, so
  // every file of the commit counts as added.
  if (git_commit_parentcount(commit) == 0) return TreePtr();
  git_commit* raw = nullptr;
  if (int rc = git_commit_parent(&raw, commit, 0); rc != 0) {
    return fail_git("reading its first parent", rc);
  }
  CommitPtr parent(raw);
  return tree_of(parent.get());
}

Result<DiffPtr> tree_diff(git_repository* repo, git_tree* base, git_tree* tree) {
  if (base != nullptr) {
    // Both trees are checked before any diffing. The base is checked first, so its failure is
    // reported as "its parent".
    if (auto ok = check_tree_depth(repo, *git_tree_id(base), "its parent"); !ok) {
      return fail(ok.error());
    }
  }
  if (auto ok = check_tree_depth(repo, *git_tree_id(tree), "this commit"); !ok) {
    return fail(ok.error());
  }
  git_diff_options options;
  git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
  options.context_lines = 3;
  limit_diffed_file_size(options);
  git_diff* raw = nullptr;
  if (int rc = git_diff_tree_to_tree(&raw, repo, base, tree, &options); rc != 0) {
    return fail_git("comparing the trees", rc);
  }
  DiffPtr diff(raw);
  git_diff_find_options find;
  git_diff_find_options_init(&find, GIT_DIFF_FIND_OPTIONS_VERSION);
  // Only renames are searched for, not copies, so a copied file stays an addition.
  find.flags = GIT_DIFF_FIND_RENAMES;
  if (int rc = git_diff_find_similar(diff.get(), &find); rc != 0) {
    return fail_git("finding renames", rc);
  }
  return diff;
}

}  // namespace

const DiffModel* CommitChanges::find_diff(const std::string& path) const {
  auto it = diffs.find(path);
  return it == diffs.end() ? nullptr : &it->second;
}

Result<CommitChanges> read_commit_changes(git_repository* repo, const std::string& commit_id) {
  const std::string context = "Cannot read the changes of commit " + short_id(commit_id);
  git_oid oid;
  // An id that is not valid hexadecimal fails here, wrapped in the same context as every later
  // failure.
  if (int rc = git_oid_fromstr(&oid, commit_id.c_str()); rc != 0) return fail_git(context, rc);
  git_commit* raw = nullptr;
  if (int rc = git_commit_lookup(&raw, repo, &oid); rc != 0) return fail_git(context, rc);
  CommitPtr commit(raw);

  auto tree = tree_of(commit.get());
  if (!tree) return fail(Error::wrap(context, tree.error()));
  auto base = base_tree_of(commit.get());
  if (!base) return fail(Error::wrap(context, base.error()));
  auto diff = tree_diff(repo, base->get(), tree->get());
  if (!diff) return fail(Error::wrap(context, diff.error()));

  CommitChanges changes;
  changes.commit_id = commit_id;
  const unsigned parents = git_commit_parentcount(commit.get());
  // base_id is taken from the parent id alone. A merge is still compared only with its first
  // parent, both here and in the diff.
  if (parents > 0) changes.base_id = oid_hex(*git_commit_parent_id(commit.get(), 0));
  changes.is_merge = parents > 1;

  // The patch texts go through the one parser of the working-tree diffs.
  RepoSnapshot parsed;
  // The true flag matches the DiffKey looked up below, so each delta finds the model parsed for
  // it.
  if (int rc = collect_file_models(repo, diff->get(), true, parsed); rc != 0) {
    return fail_git(context, rc);
  }
  const size_t count = git_diff_num_deltas(diff->get());
  changes.files.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    ChangedFile file = file_of(*git_diff_get_delta(diff->get(), i));
    // A delta whose path came out empty is left out of both files and diffs.
    if (file.path.empty()) continue;
    auto model = parsed.diffs.find(DiffKey{file.path, true});
    // A file with no parsed model is still listed, keeping the line counts ChangedFile starts
    // with. Otherwise the model moves into diffs, and a later delta with the same path replaces
    // it.
    if (model != parsed.diffs.end()) {
      file.additions = model->second.added_count();
      file.deletions = model->second.removed_count();
      model->second.old_path = file.old_path;
      changes.diffs.insert_or_assign(file.path, std::move(model->second));
    }
    changes.files.push_back(std::move(file));
  }
  return changes;
}

// Opens the repository for this call alone. A failure to open is returned as it is, without the
// commit context.
Result<CommitChanges> read_commit_changes(const std::string& path, const std::string& commit_id) {
  auto repo = open_repository(path);
  if (!repo) return fail(repo.error());
  return read_commit_changes(repo->get(), commit_id);
}

}  // namespace git_client
