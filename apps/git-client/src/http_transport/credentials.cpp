#include "http_transport/credentials.hpp"

#include <openssl/crypto.h>

namespace git_client::http {

void wipe_secret(std::string& secret) {
  // The whole buffer: a moved-from or shortened string keeps old characters past its end.
  secret.resize(secret.capacity());
  OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

}  // namespace git_client::http
