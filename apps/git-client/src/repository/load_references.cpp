#include "repository/load_references.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "common/config_entries.hpp"
#include "common/git_handles.hpp"
#include "common/guarded.hpp"
#include "common/text.hpp"
#include "common/url_password.hpp"
#include "repository/load_problem.hpp"
#include "repository/shallow_boundary.hpp"
#include "repository/tag_listing.hpp"
#include "url/url.hpp"

namespace git_client {
namespace {

// A remote's address as it may be shown: the password the URL parser finds (the same reading
// the transports give the address, quotes, spaces and angle brackets included) is masked; an
// address that is no URL (scp-like "host:path") is masked by the text rule.
std::string shown_remote_url(const std::string& address) {
  auto parsed = url::parse(address);
  if (!parsed || parsed->password().empty()) return mask_url_passwords(address);
  if (!parsed->set_password("***")) return mask_url_passwords(address);
  return parsed->href();
}

// The commits `from` reaches in a shallow clone, stopping where the clone's history ends; none
// when a commit on the way cannot be read.
std::optional<std::unordered_set<std::string>> reachable_in_shallow(git_repository* repo,
                                                                    const ShallowBoundary& ends,
                                                                    const git_oid& from) {
  std::unordered_set<std::string> seen;
  std::vector<git_oid> waiting{from};
  while (!waiting.empty()) {
    const git_oid id = waiting.back();
    waiting.pop_back();
    if (!seen.insert(oid_hex(id)).second) continue;
    if (ends.contains(id)) continue;
    git_commit* raw = nullptr;
    if (git_commit_lookup(&raw, repo, &id) != 0) return std::nullopt;
    CommitPtr commit(raw);
    for (unsigned i = 0; i < git_commit_parentcount(commit.get()); ++i) {
      waiting.push_back(*git_commit_parent_id(commit.get(), i));
    }
  }
  return seen;
}

// Ahead/behind counted within a shallow clone's history, as git counts it there: libgit2 looks
// for the parents of the clone's last commits, which were never fetched.
std::optional<std::pair<size_t, size_t>> shallow_ahead_behind(git_repository* repo,
                                                              const git_oid& target,
                                                              const git_oid& upstream) {
  const ShallowBoundary ends = ShallowBoundary::read(repo);
  if (ends.empty()) return std::nullopt;
  auto ours = reachable_in_shallow(repo, ends, target);
  auto theirs = reachable_in_shallow(repo, ends, upstream);
  if (!ours || !theirs) return std::nullopt;
  const auto only = [](const auto& a, const auto& b) {
    return static_cast<size_t>(
        std::count_if(a.begin(), a.end(), [&](const std::string& id) { return !b.contains(id); }));
  };
  return std::pair{only(*ours, *theirs), only(*theirs, *ours)};
}

// Ahead/behind of `target` against `upstream`, from `known` when counted before; what was
// used is kept in `used`.
bool count_ahead_behind(git_repository* repo, const git_oid& target, const git_oid& upstream,
                        const AheadBehindCounts* known, AheadBehindCounts& used, BranchInfo& branch,
                        std::vector<std::string>& problems) {
  std::pair<std::string, std::string> key{oid_hex(target), oid_hex(upstream)};
  if (known != nullptr) {
    if (auto it = known->find(key); it != known->end()) {
      std::tie(branch.ahead, branch.behind) = it->second;
      used.insert(*it);
      return true;
    }
  }
  size_t ahead = 0, behind = 0;
  if (int rc = git_graph_ahead_behind(&ahead, &behind, repo, &target, &upstream); rc != 0) {
    auto counted = shallow_ahead_behind(repo, target, upstream);
    if (!counted) {
      note_problem(problems,
                   "the distance of " + branch.name + " from its upstream cannot be counted", rc);
      return false;
    }
    git_error_clear();
    std::tie(ahead, behind) = *counted;
  }
  branch.ahead = static_cast<uint32_t>(ahead);
  branch.behind = static_cast<uint32_t>(behind);
  used.emplace(std::move(key), std::pair{branch.ahead, branch.behind});
  return true;
}

// A branch's name without "refs/heads/" or "refs/remotes/", as git_branch_name gives it; none
// for a reference that is no branch.
std::optional<std::string_view> branch_name_of(std::string_view full) {
  for (std::string_view prefix : {"refs/heads/", "refs/remotes/"}) {
    if (full.starts_with(prefix)) return full.substr(prefix.size());
  }
  return std::nullopt;
}

// Whether a local branch can have an upstream at all: both its "remote" and "merge" settings
// are present and not empty. An unreadable setting answers yes, so the library says what is
// wrong with it.
bool may_have_upstream(git_config* snapshot, std::string_view short_name) {
  for (const char* setting : {".remote", ".merge"}) {
    const std::string key = "branch." + std::string(short_name) + setting;
    GitBuf value;
    const int rc = git_config_get_string_buf(value.get(), snapshot, key.c_str());
    if (rc == GIT_ENOTFOUND) {
      git_error_clear();
      return false;
    }
    if (rc != 0) {
      git_error_clear();
      return true;
    }
    if (value.str().empty()) return false;
  }
  return true;
}

// The upstream reference of local branch `full_name` as git_branch_upstream finds it, from the
// listing when it is listed: its name and direct target. GIT_ENOTFOUND when there is none.
// Read from the settings: libgit2's own lookup loses memory on every load.
int find_upstream(git_repository* repo, const ReferenceListing& refs, const std::string& full_name,
                  std::string& upstream_name, std::optional<git_oid>& upstream_target) {
  auto configured = configured_upstream(repo, full_name);
  if (!configured) return configured.error().git_code() != 0 ? configured.error().git_code() : -1;
  if (!*configured) return GIT_ENOTFOUND;
  upstream_name = **configured;
  if (const ListedReference* listed = refs.find(upstream_name)) {
    upstream_target = listed->target;
    return 0;
  }
  git_reference* raw = nullptr;
  if (int rc = git_reference_lookup(&raw, repo, upstream_name.c_str()); rc != 0) return rc;
  ReferencePtr upstream(raw);
  upstream_name = git_reference_name(upstream.get());
  if (const git_oid* target = git_reference_target(upstream.get())) upstream_target = *target;
  return 0;
}

int append_stash(size_t index, const char* message, const git_oid*, void* payload) noexcept {
  return guarded_git(GIT_ERROR_NONE, "the stash list cannot be read", [&] {
    auto& stashes = *static_cast<std::vector<StashInfo>*>(payload);
    std::string text = message ? utf8_lossy(message) : std::string();
    std::string branch = stash_branch_from_message(text);
    stashes.push_back(StashInfo{std::move(text), std::move(branch), index});
    return 0;
  });
}

}  // namespace

// The configuration is read once for all branches.
void read_branches(git_repository* repo, const ReferenceListing& refs, RepoSnapshot& s,
                   const AheadBehindCounts* known, AheadBehindCounts& used) {
  if (refs.open_error) {
    s.problems.push_back(Error::wrap("the branch list cannot be read", *refs.open_error).full());
    return;
  }
  for (const Error& failure : refs.failures)
    s.problems.push_back(Error::wrap("a branch cannot be read", failure).full());
  ConfigPtr config;
  {
    git_config* raw = nullptr;
    if (git_repository_config_snapshot(&raw, repo) == 0) {
      config.reset(raw);
    } else {
      git_error_clear();  // each branch asks the library below, which reports it
    }
  }
  for (const ListedReference& ref : refs.refs) {
    const auto raw_name = branch_name_of(ref.name);
    if (!raw_name) continue;
    auto name = utf8_strict(std::string(*raw_name).c_str());
    if (!name) continue;
    BranchInfo branch;
    branch.name = std::move(*name);
    branch.is_remote = ref.name.starts_with("refs/remotes/");
    if (ref.target) branch.target = short_id(*ref.target);
    if (!branch.is_remote && (!config || may_have_upstream(config.get(), *raw_name))) {
      std::string upstream_name;
      std::optional<git_oid> upstream_target;
      if (int rc = find_upstream(repo, refs, ref.name, upstream_name, upstream_target); rc == 0) {
        if (auto upstream_short = branch_name_of(upstream_name)) {
          branch.upstream = utf8_strict(std::string(*upstream_short).c_str());
        }
        if (ref.target && upstream_target) {
          count_ahead_behind(repo, *ref.target, *upstream_target, known, used, branch, s.problems);
        }
      } else if (rc != GIT_ENOTFOUND) {
        note_problem(s.problems, "the upstream of " + branch.name + " cannot be read", rc);
      } else {
        git_error_clear();
      }
    }
    branch.is_head = !branch.is_remote && branch.name == s.head;
    s.branches.push_back(std::move(branch));
  }
}

void read_tags(git_repository* repo, const ReferenceListing& listing, RepoSnapshot& s,
               const TagsRead* known, TagsRead& seen) {
  std::vector<std::pair<std::string, git_oid>> refs;
  const Error* list_failure = listing.open_error         ? &*listing.open_error
                              : listing.failures.empty() ? nullptr
                                                         : &listing.failures.front();
  if (list_failure != nullptr) {
    s.problems.push_back(Error::wrap("the tag list cannot be read", *list_failure).full());
    return;
  }
  constexpr std::string_view prefix = "refs/tags/";
  for (const ListedReference& ref : listing.refs) {
    if (!ref.name.starts_with(prefix)) continue;
    git_oid id{};
    if (ref.target) {
      id = *ref.target;
    } else if (int rc = git_reference_name_to_id(&id, repo, ref.name.c_str()); rc != 0) {
      note_problem(s.problems, "the tag list cannot be read", rc);
      return;
    }
    refs.emplace_back(ref.name.substr(prefix.size()), id);
  }
  for (const auto& [raw_name, id] : refs) {
    auto name = utf8_strict(raw_name.c_str());
    if (!name) continue;
    TagInfo tag;
    tag.name = *name;
    if (known != nullptr) {
      if (auto it = known->find(*name);
          it != known->end() && git_oid_equal(&it->second.first, &id)) {
        s.tags.push_back(it->second.second);
        seen.insert(*it);
        continue;
      }
    }
    git_object* raw = nullptr;
    if (int rc = git_object_lookup(&raw, repo, &id, GIT_OBJECT_ANY); rc != 0) {
      note_problem(s.problems, "tag " + *name + " cannot be read", rc);
    } else {
      ObjectPtr object(raw);
      tag.target = short_id(*git_object_id(object.get()));
      if (git_object_type(object.get()) == GIT_OBJECT_TAG) {
        auto* annotated = reinterpret_cast<const git_tag*>(object.get());
        if (auto message = utf8_strict(git_tag_message(annotated))) {
          tag.message = tag_message_text(*message);
        }
      }
      seen.insert_or_assign(*name, std::pair{id, tag});
    }
    s.tags.push_back(std::move(tag));
  }
  sort_tags_by_version(s.tags);
}

void read_stashes(git_repository* repo, RepoSnapshot& s) {
  git_repository* raw = nullptr;
  int rc = git_repository_open(&raw, git_repository_path(repo));
  RepositoryPtr second(raw);
  if (rc == 0) rc = git_stash_foreach(second.get(), append_stash, &s.stashes);
  if (rc != 0 && rc != GIT_ENOTFOUND) note_problem(s.problems, "the stash list cannot be read", rc);
}

void read_remotes(git_repository* repo, RepoSnapshot& s) {
  auto remotes = configured_remotes(repo);
  if (!remotes) {
    note_problem(s.problems, "the remote list cannot be read", remotes.error().git_code());
    return;
  }
  for (const ConfiguredRemote& remote : *remotes) {
    auto name = utf8_strict(remote.name.c_str());
    if (!name) continue;
    const std::string url = utf8_strict(remote.url.c_str()).value_or("");
    s.remotes.push_back(RemoteInfo{*name, shown_remote_url(url)});
  }
}

}  // namespace git_client
