/*
 * Records each path that a libgit2 checkout reports as a conflict, then turns the list into one
 * sentence. Call watch before the checkout so its notify callback fills paths, and call describe
 * afterwards.
 */
#include "common/checkout_conflicts.hpp"

#include "common/guarded.hpp"

namespace git_client {

void CheckoutConflicts::watch(git_checkout_options& options) {
  options.notify_flags |= GIT_CHECKOUT_NOTIFY_CONFLICT;
  options.notify_payload = this;
  // The lambda captures nothing, so it converts to libgit2's C callback. Returning 0 leaves
  // libgit2's own decision to refuse unchanged.
  options.notify_cb = [](git_checkout_notify_t, const char* path, const git_diff_file*,
                         const git_diff_file*, const git_diff_file*, void* payload) noexcept {
    // Out of memory: the refusal still stands, only without this name.
    return guarded(
        [&] {
          if (path != nullptr) static_cast<CheckoutConflicts*>(payload)->paths.emplace_back(path);
          return 0;
        },
        [](const char*) noexcept { return 0; });
  };
}

std::string CheckoutConflicts::describe() const {
  if (paths.empty()) return {};
  constexpr size_t shown = 3;
  std::string names;
  for (size_t i = 0; i < paths.size() && i < shown; ++i) {
    // Five paths give "a, b, c and 2 more", three give "a, b and c", and two give "a and b".
    if (i > 0) names += (i + 1 == paths.size()) ? " and " : ", ";
    names += paths[i];
  }
  if (paths.size() > shown) names += " and " + std::to_string(paths.size() - shown) + " more";
  return "local changes to " + names + " would be overwritten";
}

}  // namespace git_client
