#pragma once

#include <libssh/libssh.h>

#include <memory>
#include <type_traits>

namespace git_client::ssh {

template <auto FreeFn>
struct LibsshDeleter {
  template <class T>
  void operator()(T* p) const {
    if (p != nullptr) FreeFn(p);
  }
};

// Owners of libssh's handles (each handle type is a pointer to an opaque struct).
using SessionPtr = std::unique_ptr<std::remove_pointer_t<ssh_session>, LibsshDeleter<ssh_free>>;
using ChannelPtr =
    std::unique_ptr<std::remove_pointer_t<ssh_channel>, LibsshDeleter<ssh_channel_free>>;
using KeyPtr = std::unique_ptr<std::remove_pointer_t<ssh_key>, LibsshDeleter<ssh_key_free>>;
using EventPtr = std::unique_ptr<std::remove_pointer_t<ssh_event>, LibsshDeleter<ssh_event_free>>;
using SshStringPtr =
    std::unique_ptr<std::remove_pointer_t<ssh_string>, LibsshDeleter<ssh_string_free>>;

}  // namespace git_client::ssh
