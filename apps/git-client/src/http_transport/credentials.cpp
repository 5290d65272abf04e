#include "http_transport/credentials.hpp"

#include <openssl/crypto.h>

namespace git_client::http {

void wipe_secret(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

}  // namespace git_client::http
