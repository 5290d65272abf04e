/*
 * Keeps one InteractiveCredentials pointer per thread. A Scope installs its pointer and restores
 * the previous one when it ends, so scopes nest. The needed address sits behind the mutex because
 * the window reads it from another thread.
 */
#include "http_transport/interactive_credentials.hpp"

namespace git_client::http {
namespace {

InteractiveCredentials*& thread_slot() {
  thread_local InteractiveCredentials* slot = nullptr;
  return slot;
}

}  // namespace

void InteractiveCredentials::record_needed(CredentialsNeeded needed) {
  std::lock_guard lock(mutex_);
  needed_ = std::move(needed);
}

std::optional<CredentialsNeeded> InteractiveCredentials::needed() const {
  std::lock_guard lock(mutex_);
  return needed_;
}

InteractiveCredentials::Scope::Scope(InteractiveCredentials* credentials)
    : previous_(thread_slot()) {
  thread_slot() = credentials;
}

InteractiveCredentials::Scope::~Scope() {
  thread_slot() = previous_;
}

InteractiveCredentials* InteractiveCredentials::current() {
  return thread_slot();
}

}  // namespace git_client::http
