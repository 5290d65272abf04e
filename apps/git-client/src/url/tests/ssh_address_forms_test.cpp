// The components an SSH transport reads from ssh:// remote addresses.
#include <gtest/gtest.h>

#include <string>

#include "url/url.hpp"

namespace git_client::url {
namespace {

// Each row gives an ssh-style address and the components expected from parse. An absent port is
// std::nullopt, and has_query and has_fragment tell an empty "?" or "#" from none.
TEST(SshAddressForms, ComponentsStayAsTheTransportNeedsThem) {
  struct Case {
    std::string input;
    std::string scheme, username, password, hostname;
    HostKind host_kind;
    std::optional<std::uint16_t> port;
    std::string path;
    bool has_query, has_fragment;
  };
  // Non-special schemes such as ssh keep the host as written (Opaque, case kept), while ftp is
  // special and gets a Domain host. Bracketed IPv6 is still parsed, lower-cased and compressed, as
  // the "[2001:DB8:0::1]" row shows. A port of 22 stays because ssh has no default port to drop.
  const Case cases[] = {
      {"ssh://git@host:2222/~/repo.git", "ssh", "git", "", "host", HostKind::Opaque, 2222,
       "/~/repo.git", false, false},
      {"ssh://git@host/srv/repo.git", "ssh", "git", "", "host", HostKind::Opaque, std::nullopt,
       "/srv/repo.git", false, false},
      // The user name stays percent-encoded; the transport decodes it.
      {"ssh://us%65r@host/r%20x", "ssh", "us%65r", "", "host", HostKind::Opaque, std::nullopt,
       "/r%20x", false, false},
      {"ssh://host/repo?x", "ssh", "", "", "host", HostKind::Opaque, std::nullopt, "/repo", true,
       false},
      {"ssh://host/repo?", "ssh", "", "", "host", HostKind::Opaque, std::nullopt, "/repo", true,
       false},
      {"ssh://host/repo#", "ssh", "", "", "host", HostKind::Opaque, std::nullopt, "/repo", false,
       true},
      {"ssh://user:pw@host/repo", "ssh", "user", "pw", "host", HostKind::Opaque, std::nullopt,
       "/repo", false, false},
      {"ftp://host/repo", "ftp", "", "", "host", HostKind::Domain, std::nullopt, "/repo", false,
       false},
      // Escapes the transport rejects still parse; judging them is the transport's task.
      {"ssh://host/%ZZ", "ssh", "", "", "host", HostKind::Opaque, std::nullopt, "/%ZZ", false,
       false},
      {"ssh://host/%FF", "ssh", "", "", "host", HostKind::Opaque, std::nullopt, "/%FF", false,
       false},
      {"ssh://git@[2001:db8::1]:2222/repo.git", "ssh", "git", "", "[2001:db8::1]", HostKind::Ipv6,
       2222, "/repo.git", false, false},
      {"ssh://[2001:DB8:0::1]/r", "ssh", "", "", "[2001:db8::1]", HostKind::Ipv6, std::nullopt,
       "/r", false, false},
      {"SSH://host:22/x", "ssh", "", "", "host", HostKind::Opaque, 22, "/x", false, false},
      {"git+ssh://a@h/p", "git+ssh", "a", "", "h", HostKind::Opaque, std::nullopt, "/p", false,
       false},
      {"ssh+git://a@h/~user/p", "ssh+git", "a", "", "h", HostKind::Opaque, std::nullopt, "/~user/p",
       false, false},
      // A second "@" belongs to the user name.
      {"ssh://a@b@host/p", "ssh", "a%40b", "", "host", HostKind::Opaque, std::nullopt, "/p", false,
       false},
      {"ssh://git@host", "ssh", "git", "", "host", HostKind::Opaque, std::nullopt, "", false,
       false},
      {"ssh://host/it's.git", "ssh", "", "", "host", HostKind::Opaque, std::nullopt, "/it's.git",
       false, false},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.input);
    // ASSERT_TRUE ends the test at the first address that fails to parse, so the dereferences
    // below never meet an empty optional.
    ASSERT_TRUE(url) << c.input;
    // Each check carries the input, so a failing row can be told apart from the others.
    EXPECT_EQ(url->scheme(), c.scheme) << c.input;
    EXPECT_EQ(url->username(), c.username) << c.input;
    EXPECT_EQ(url->password(), c.password) << c.input;
    EXPECT_EQ(url->hostname(), c.hostname) << c.input;
    EXPECT_EQ(url->host_kind(), c.host_kind) << c.input;
    // The port is compared as an optional, so a written-out port must come back present, not as a
    // dropped default.
    EXPECT_EQ(url->port(), c.port) << c.input;
    EXPECT_EQ(url->pathname(), c.path) << c.input;
    EXPECT_EQ(url->has_query(), c.has_query) << c.input;
    EXPECT_EQ(url->has_fragment(), c.has_fragment) << c.input;
  }
}

TEST(SshAddressForms, InvalidAddressesFail) {
  // parse must return std::nullopt for each of these; in the first, 99999 is above the 65535 that
  // a std::uint16_t port can hold.
  const char* inputs[] = {
      "ssh://host:99999/repo",  // port out of range
      "ssh://host:2x/repo",     // port not a number
      "ssh://[2001:db8::1/r",   // unclosed bracket
      "ssh://ho st/r",          // space in the host
      "ssh://git@/r",           // credentials without a host
  };
  for (const char* input : inputs) EXPECT_FALSE(parse(input)) << input;
}

}  // namespace
}  // namespace git_client::url
