#include "repository/reference_listing.hpp"

#include "common/git_handles.hpp"

namespace git_client {

const ListedReference* ReferenceListing::find(const std::string& name) const {
  auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : &refs[it->second];
}

ReferenceListing list_references(git_repository* repo) {
  ReferenceListing listing;
  git_reference_iterator* raw_iter = nullptr;
  int rc = git_reference_iterator_new(&raw_iter, repo);
  if (rc != 0) {
    // A damaged packed-references file fails only the first listing of a handle: the library
    // then lists the loose references alone (the stash list, read with its own handle, reports
    // the damage).
    git_error_clear();
    rc = git_reference_iterator_new(&raw_iter, repo);
  }
  if (rc != 0) {
    listing.open_error = git_error(rc);
    return listing;
  }
  ReferenceIteratorPtr iter(raw_iter);
  for (;;) {
    git_reference* raw = nullptr;
    rc = git_reference_next(&raw, iter.get());
    if (rc == GIT_ITEROVER) break;
    if (rc != 0) {
      listing.failures.push_back(git_error(rc));
      // The same failure again and again would never end the list.
      if (listing.failures.size() > 64) break;
      continue;
    }
    ReferencePtr ref(raw);
    ListedReference listed;
    listed.name = git_reference_name(ref.get());
    listed.shorthand = git_reference_shorthand(ref.get());
    if (const git_oid* target = git_reference_target(ref.get())) listed.target = *target;
    listing.refs.push_back(std::move(listed));
  }
  listing.by_name.reserve(listing.refs.size());
  for (size_t i = 0; i < listing.refs.size(); ++i) listing.by_name.emplace(listing.refs[i].name, i);
  return listing;
}

}  // namespace git_client
