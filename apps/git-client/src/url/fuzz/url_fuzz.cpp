// libFuzzer target: the parser on arbitrary bytes. Besides crashes and sanitizer reports it stops
// on a serialisation that does not read back as the same URL.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace {

using git_client::url::Url;

void require(bool condition, const char* what, std::string_view text) {
  if (condition) return;
  std::fprintf(stderr, "%s: %.*s\n", what, int(text.size()), text.data());
  std::abort();
}

void exercise(const Url& url) {
  const std::string href = url.href();
  // The getters must all work; their lengths keep the calls from being optimised away.
  std::size_t total = url.origin().size() + url.protocol().size() + url.host().size() +
                      url.port_text().size() + url.pathname().size() + url.search().size() +
                      url.hash().size() + url.href(true).size();
  require(total > 0, "empty serialisation", href);
  for (const char ch : href) require(static_cast<unsigned char>(ch) < 0x80, "non-ASCII href", href);

  const auto again = git_client::url::parse(href);
  require(again.has_value(), "href does not parse", href);
  require(again->href() == href, "href changes when parsed again", href);

  Url copy = url;
  if (copy.set_username("u:@") && copy.set_password("p/")) {
    const auto with_credentials = git_client::url::parse(copy.href());
    require(with_credentials && with_credentials->username() == copy.username() &&
                with_credentials->password() == copy.password(),
            "credentials do not read back", copy.href());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto url = git_client::url::parse(bytes)) exercise(*url);

  // With a newline the text before it also serves as the base of the text after it.
  const std::size_t newline = bytes.find('\n');
  if (newline != std::string_view::npos) {
    if (const auto base = git_client::url::parse(bytes.substr(0, newline))) {
      if (const auto url = git_client::url::parse(bytes.substr(newline + 1), &*base)) exercise(*url);
    }
  }
  return 0;
}
