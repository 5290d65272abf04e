/*
 * Builds the rows of the history view. ref_labels_of maps each commit id to the HEAD, branch and
 * tag names that point at it, resolving annotated tags to their commits through an optional cache.
 * commit_info turns one commit into a CommitInfo carrying those labels. load_history_window reads
 * the first HISTORY_WINDOW commits in history_order, skips any that cannot be looked up and cuts
 * parents at the shallow boundary.
 */
#include "repository/history.hpp"

#include <chrono>

#include "common/git_handles.hpp"
#include "common/text.hpp"
#include "repository/history_walk.hpp"
#include "repository/relative_time.hpp"

namespace git_client {
namespace {

int64_t now_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The body is everything after the first line break, passed through trim_unicode and utf8_lossy.
// For "Fix\n\nMore", "\nMore" is passed on; a message with no line break has an empty body.
std::string body_of(const char* message) {
  if (message == nullptr) return {};
  std::string_view text(message);
  auto nl = text.find('\n');
  if (nl == std::string_view::npos) return {};
  return utf8_lossy(trim_unicode(text.substr(nl + 1)));
}

CommitInfo commit_info(const git_commit* commit, const std::string& id, const RefLabelTable& labels,
                       bool shallow_boundary) {
  CommitInfo info;
  info.id = id;
  // Summary and author fields that are not valid UTF-8 are dropped whole, becoming "" or "?",
  // instead of being converted lossily as the body is.
  info.summary = utf8_strict(git_commit_summary(const_cast<git_commit*>(commit))).value_or("");
  info.body = body_of(git_commit_message(commit));
  const git_signature* author = git_commit_author(commit);
  info.author_name = utf8_strict(author ? author->name : nullptr).value_or("?");
  info.author_email = utf8_strict(author ? author->email : nullptr).value_or("");
  info.shallow_boundary = shallow_boundary;
  // A commit at the shallow boundary is shown with no parents, so no edge leads to commits the
  // clone does not hold.
  const unsigned count = shallow_boundary ? 0 : git_commit_parentcount(commit);
  info.parents.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    if (const git_oid* parent = git_commit_parent_id(commit, i)) {
      info.parents.push_back(oid_hex(*parent));
    }
  }
  info.time = git_commit_time(commit);
  // The relative time is fixed against the clock at the moment the commit is read.
  info.relative_time = relative_time(info.time, now_seconds());
  if (auto it = labels.find(id); it != labels.end()) info.refs = it->second;
  return info;
}

// An annotated tag labels the commit it names, as `git log --decorate` shows it. The object's
// header tells a tag from a commit without reading the commit. None when it cannot be told (the
// target itself is shown then, and asked about again next time).
std::optional<git_oid> labelled_commit(git_repository* repo, git_odb* odb, const git_oid& target) {
  size_t size = 0;
  git_object_t type = GIT_OBJECT_INVALID;
  // Only the header is read, so a target that is a commit costs no full object read. A missing odb
  // or unreadable object gives none and clears the library's error.
  if (odb == nullptr || git_odb_read_header(&size, &type, odb, &target) != 0) {
    git_error_clear();
    return std::nullopt;
  }
  if (type != GIT_OBJECT_TAG) return target;
  git_object* raw_tag = nullptr;
  git_object* raw_peeled = nullptr;
  if (git_object_lookup(&raw_tag, repo, &target, GIT_OBJECT_TAG) != 0) {
    git_error_clear();
    return std::nullopt;
  }
  ObjectPtr tag(raw_tag);
  // Peeling follows a chain of tags down to its commit. A tag of a tree or blob fails here and
  // gives none.
  if (git_object_peel(&raw_peeled, tag.get(), GIT_OBJECT_COMMIT) != 0) {
    git_error_clear();
    return std::nullopt;
  }
  ObjectPtr peeled(raw_peeled);
  return *git_object_id(peeled.get());
}

}  // namespace

RefLabelTable ref_labels_of(git_repository* repo, const ReferenceListing& listing,
                            const LabelledCommits* known, LabelledCommits* seen) {
  RefLabelTable table;
  {
    git_reference* raw = nullptr;
    // HEAD resolves through its branch to a commit. An unborn or unreadable HEAD simply gets no
    // label, and its error is cleared.
    if (git_repository_head(&raw, repo) == 0) {
      ReferencePtr head(raw);
      if (const git_oid* target = git_reference_target(head.get())) {
        table[oid_hex(*target)].push_back({"HEAD", RefKind::Head});
      }
    } else {
      git_error_clear();
    }
  }
  OdbPtr odb;  // opened at the first tag target not known
  bool odb_opened = false;
  // Hits from `known` are copied into `seen` along with new resolutions, so `seen` holds only this
  // listing's tags and can serve as the next call's `known`.
  auto labelled_by_tag = [&](const git_oid& target) {
    std::string target_hex = oid_hex(target);
    if (known != nullptr) {
      if (auto it = known->find(target_hex); it != known->end()) {
        if (seen != nullptr) seen->insert(*it);
        return it->second;
      }
    }
    if (!odb_opened) {
      odb_opened = true;
      git_odb* raw_odb = nullptr;
      // If the object database cannot be opened, odb stays null and every unknown tag falls back
      // to its own target.
      if (git_repository_odb(&raw_odb, repo) != 0) git_error_clear();
      odb.reset(raw_odb);
    }
    const std::optional<git_oid> labelled = labelled_commit(repo, odb.get(), target);
    if (!labelled) return target_hex;
    std::string labelled_hex = oid_hex(*labelled);
    if (seen != nullptr) seen->insert_or_assign(std::move(target_hex), labelled_hex);
    return labelled_hex;
  };
  for (const ListedReference& ref : listing.refs) {
    // References with no direct target are skipped.
    if (!ref.target) continue;
    auto name = utf8_strict(ref.shorthand.c_str());
    // A shorthand that is not valid UTF-8, is empty or is exactly "HEAD" is left out; HEAD got its
    // own label above.
    if (!name || name->empty() || *name == "HEAD") continue;
    const std::string_view full = ref.name;
    // The window's own bookkeeping (the undo log's keeper) is no label of the user's history.
    if (full.starts_with("refs/git-client/")) continue;
    // Any namespace other than tags and remotes, such as refs/notes, counts as a local branch.
    RefKind kind = full.starts_with("refs/tags/")      ? RefKind::Tag
                   : full.starts_with("refs/remotes/") ? RefKind::RemoteBranch
                                                       : RefKind::LocalBranch;
    // Only tags are resolved; a branch labels its target as it is.
    std::string labelled =
        kind == RefKind::Tag ? labelled_by_tag(*ref.target) : oid_hex(*ref.target);
    table[std::move(labelled)].push_back({std::move(*name), kind});
  }
  return table;
}

RefLabelTable collect_ref_labels(git_repository* repo) {
  return ref_labels_of(repo, list_references(repo));
}

std::optional<CommitInfo> read_commit_info(git_repository* repo, const git_oid& id,
                                           const RefLabelTable& labels,
                                           const ShallowBoundary* boundary) {
  git_commit* raw_commit = nullptr;
  if (git_commit_lookup(&raw_commit, repo, &id) != 0) return std::nullopt;
  CommitPtr commit(raw_commit);
  const bool cut = boundary != nullptr && boundary->contains(id);
  return commit_info(commit.get(), oid_hex(id), labels, cut);
}

std::vector<CommitInfo> load_history_window(git_repository* repo, const RefLabelTable& labels) {
  std::vector<CommitInfo> commits;
  commits.reserve(HISTORY_WINDOW);
  // The shallow boundary is read once for the whole window.
  const ShallowBoundary boundary = ShallowBoundary::read(repo);
  for (const git_oid& id : history_order(repo, HISTORY_WINDOW)) {
    // Commits that cannot be looked up are left out, so the window may hold fewer than
    // HISTORY_WINDOW rows.
    if (auto info = read_commit_info(repo, id, labels, &boundary)) {
      commits.push_back(std::move(*info));
    }
  }
  return commits;
}

}  // namespace git_client
