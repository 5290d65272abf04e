#pragma once

#include <string>
#include <vector>

#include "http_transport/http_client.hpp"
#include "smart_transport/smart_transport.hpp"

namespace git_client::http {

inline constexpr size_t kCaBundleMaxBytes = 4194304;

// Reads the PEM certificates of the file named by http.sslCAInfo: a regular file of at most
// 4 MiB holding at least one certificate. Certificates come back in file order.
TransportResult<std::vector<X509Ptr>> load_ca_bundle(const std::string& path);

// Parses PEM text; blocks other than certificates (keys, for example) are skipped.
TransportResult<std::vector<X509Ptr>> parse_ca_bundle(std::string_view pem);

}  // namespace git_client::http
