/*
 * Unit tests of the URL parser and of Url's getters, serialisations and setters. They cover a
 * present-but-empty query or fragment, host kinds and their normal forms, hosts and ports that
 * must fail, and default ports. They also cover relative resolution, the encode sets, bytes that
 * are not valid UTF-8, very long input, the credential setters and origins. Most tests go through
 * the parsed helper, which records a failed parse and still returns a Url so later checks run.
 */
#include <gtest/gtest.h>

#include <string>

#include "url/url.hpp"

namespace git_client::url {
namespace {

// A failed parse is recorded as a non-fatal expectation and a default Url is returned, so the
// caller's checks compare against empty fields instead of dereferencing nothing.
Url parsed(std::string_view text, const Url* base = nullptr) {
  auto url = parse(text, base);
  EXPECT_TRUE(url) << text;
  return url ? *url : Url{};
}

TEST(Url, QueryAndFragmentAbsentIsNotEmpty) {
  struct Case {
    std::string input;
    bool has_query, has_fragment;
    std::string search, hash;
  };
  const Case cases[] = {
      {"http://h/p", false, false, "", ""},       {"http://h/p?", true, false, "", ""},
      {"http://h/p#", false, true, "", ""},       {"http://h/p?#", true, true, "", ""},
      {"http://h/p?a#b", true, true, "?a", "#b"}, {"mailto:x?", true, false, "", ""},
      {"ssh://h/p#", false, true, "", ""},
  };
  for (const auto& c : cases) {
    const Url url = parsed(c.input);
    EXPECT_EQ(url.has_query(), c.has_query) << c.input;
    EXPECT_EQ(url.has_fragment(), c.has_fragment) << c.input;
    EXPECT_EQ(url.search(), c.search) << c.input;
    EXPECT_EQ(url.hash(), c.hash) << c.input;
    // href writes "?" and "#" whenever query or fragment is present, even empty, so the input
    // comes back exactly, while search and hash give "" in both cases.
    EXPECT_EQ(url.href(), c.input) << "an empty query or fragment survives serialisation";
  }
  EXPECT_EQ(parsed("http://h/p?q#f").href(true), "http://h/p?q");
}

TEST(Url, HostKinds) {
  struct Case {
    std::string input;
    HostKind kind;
    std::string hostname;
  };
  const Case cases[] = {
      {"http://Example.COM/", HostKind::Domain, "example.com"},
      {"http://0x7f.1/", HostKind::Ipv4, "127.0.0.1"},
      {"http://0177.0.0.01/", HostKind::Ipv4, "127.0.0.1"},
      {"http://4294967295/", HostKind::Ipv4, "255.255.255.255"},
      {"http://10.258/", HostKind::Ipv4, "10.0.1.2"},
      {"http://1.2.3.4./", HostKind::Ipv4, "1.2.3.4"},
      {"http://1.0x/", HostKind::Ipv4, "1.0.0.0"},  // a bare "0x" is the number 0
      {"http://[0:0:0:0:0:0:0:1]/", HostKind::Ipv6, "[::1]"},
      {"http://[2001:DB8:0:0:1:0:0:1]/", HostKind::Ipv6, "[2001:db8::1:0:0:1]"},
      {"http://[::ffff:192.168.0.1]/", HostKind::Ipv6, "[::ffff:c0a8:1]"},
      {"http://[1:0::]/", HostKind::Ipv6, "[1::]"},
      {"ssh://Git.Example/", HostKind::Opaque, "Git.Example"},
      {"ssh://h%C3%A9/", HostKind::Opaque, "h%C3%A9"},
      {"file:///etc/hosts", HostKind::Empty, ""},
      {"file://localhost/etc", HostKind::Empty, ""},
      {"foo:/path", HostKind::None, ""},
      {"foo:///path", HostKind::Empty, ""},
      {"mailto:someone", HostKind::None, ""},
      {"http://fa\xC3\x9F.example/", HostKind::Domain, "xn--fa-hia.example"},
      {"http://\xE2\x98\x83.net/", HostKind::Domain, "xn--n3h.net"},
      {"http://M\xC3\x9CNCHEN.de/", HostKind::Domain, "xn--mnchen-3ya.de"},
  };
  for (const auto& c : cases) {
    const Url url = parsed(c.input);
    EXPECT_EQ(url.host_kind(), c.kind) << c.input;
    EXPECT_EQ(url.hostname(), c.hostname) << c.input;
  }
}

TEST(Url, HostFailures) {
  const char* inputs[] = {
      "http://4294967296/",  // IPv4 beyond 32 bits
      "http://256.0.0.1/",   // a non-last part above 255
      "http://1.2.3.4.5/",   // five parts ending in a number
      "http://09.1/",        // 9 is not an octal digit
      "http://[1::2::3]/",   // two compressions
      "http://[1:2:3:4:5:6:7:8:9]/",
      "http://[::1.2.3]/",     // short IPv4 tail
      "http://[::01.2.3.4]/",  // leading zero in the IPv4 tail
      "http://[1:2:3:4:5:6:7::1.2.3.4]/",
      "http://exa mple/",    // forbidden code point
      "http://ex%25ample/",  // decodes to "%"
      "http://a^b/",
      "ssh://a b/",
      "http://\xEF\xB7\x90zyx.com/",  // U+FDD0 is disallowed by IDNA
      "http://[::1/",
      "http:///",
      "http://user@/",
      "http://h:65536/",
      "http://h:8o/",
  };
  for (const char* input : inputs) {
    EXPECT_FALSE(parse(input)) << input;
  }
}

TEST(Url, PortsAndDefaults) {
  EXPECT_EQ(parsed("https://h:443/").port(), std::nullopt);
  EXPECT_EQ(parsed("https://h:443/").port_or_default(), 443);
  EXPECT_EQ(parsed("https://h:8443/").port(), 8443);
  EXPECT_EQ(parsed("https://h:8443/").host(), "h:8443");
  EXPECT_EQ(parsed("https://h:8443/").origin(), "https://h:8443");
  // A port of 080 equals http's default of 80, so it is dropped.
  EXPECT_EQ(parsed("http://h:080/").port(), std::nullopt);
  EXPECT_EQ(parsed("ssh://h:22/").port(), 22) << "ssh has no default port in the standard";
  EXPECT_EQ(parsed("ssh://h/").port_or_default(), std::nullopt);
  // Leading zeros do not count against the port's range; only the value 8080 matters.
  EXPECT_EQ(parsed("http://h:0000000000000000000000000000000008080/").port(), 8080);
  EXPECT_EQ(parsed("http://h:/").port(), std::nullopt);
}

TEST(Url, PathsAndRelativeResolution) {
  const Url base = parsed("http://example.com/a/b/c?q#f");
  // The base path loses its last segment (/a/b), ".." then removes b, and d is appended: /a/d.
  EXPECT_EQ(parsed("../d", &base).href(), "http://example.com/a/d");
  // Escaped dots count as dots, so /x/./y/../z reduces to /x/z.
  EXPECT_EQ(parsed("/x/./y/%2e%2E/z", &base).href(), "http://example.com/x/z");
  EXPECT_EQ(parsed("?n", &base).href(), "http://example.com/a/b/c?n");
  EXPECT_EQ(parsed("#g", &base).href(), "http://example.com/a/b/c?q#g");
  EXPECT_EQ(parsed("//other/p", &base).href(), "http://other/p");
  // Empty input takes the whole base but drops its fragment.
  EXPECT_EQ(parsed("", &base).href(), "http://example.com/a/b/c?q");
  EXPECT_FALSE(parse("relative/path"));

  const Url segmented = parsed("http://h/a%20b/c");
  EXPECT_FALSE(segmented.has_opaque_path());
  // Segments keep their escapes and carry no leading slash.
  EXPECT_EQ(segmented.path_segments(), (std::vector<std::string>{"a%20b", "c"}));
  const Url opaque = parsed("mailto:a b@c");
  EXPECT_TRUE(opaque.has_opaque_path());
  EXPECT_TRUE(opaque.path_segments().empty());
  EXPECT_EQ(opaque.pathname(), "a b@c");
  // href writes "/." before a path whose first segment is empty when there is no host, so the path
  // is not read back as a host.
  EXPECT_EQ(parsed("web+demo:/.//not-a-host/").href(), "web+demo:/.//not-a-host/");
  // "C|" becomes the drive letter "C:", and the second ".." does not remove a drive letter,
  // leaving /C:/y.
  EXPECT_EQ(parsed("file:///C|/x/../../y").href(), "file:///C:/y");
}

TEST(Url, PercentEncodingFollowsTheEncodeSets) {
  const Url url = parsed("http://us er:p@ss;@h/p a\"th{}?q 'u\"#f `g");
  // The last "@" ends the credentials, so the earlier "@" belongs to the password and is encoded
  // along with ";".
  EXPECT_EQ(url.username(), "us%20er");
  EXPECT_EQ(url.password(), "p%40ss%3B");
  EXPECT_EQ(url.pathname(), "/p%20a%22th%7B%7D");
  EXPECT_EQ(url.query(), "q%20%27u%22");
  EXPECT_EQ(url.fragment(), "f%20%60g");
  EXPECT_EQ(parsed("foo://h/?'").query(), "'") << "only special schemes encode the apostrophe";
  EXPECT_EQ(parsed("http://h/%zz%41").pathname(), "/%zz%41") << "existing escapes stay as written";
}

TEST(Url, AnyBytesAreData) {
  // Invalid UTF-8 reads as U+FFFD, which is encoded where it is kept and fails a domain.
  EXPECT_EQ(parsed("http://h/\xFF?\xC3#\xED\xA0\x80").href(),
            "http://h/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  EXPECT_FALSE(parse("http://\xFF/"));
  EXPECT_EQ(parsed("ssh://\xFF/").hostname(), "%EF%BF%BD");
  // A NUL byte in an opaque path is kept as "%00".
  EXPECT_EQ(parsed(std::string_view("a:\0b", 4)).pathname(), "%00b");
  EXPECT_FALSE(parse(std::string_view("http://a\0b/", 11)));
  EXPECT_FALSE(parse(""));
  EXPECT_FALSE(parse("\xFF"));
  // Leading and trailing spaces and control bytes are stripped, and tabs and line breaks are
  // removed anywhere.
  EXPECT_EQ(parsed(" \t http://h/a\tb\nc\r \x01").href(), "http://h/abc");
}

TEST(Url, VeryLongInputIsHandled) {
  // A path of 1,048,576 characters is removed by the final "..".
  const std::string long_path = "http://h/" + std::string(1 << 20, 'a') + "/..";
  const Url path_url = parsed(long_path);
  EXPECT_EQ(path_url.href(), "http://h/");
  // Of 100000 "@" signs the last separates the host, so the other 99999 end up encoded in the user
  // name.
  EXPECT_EQ(parsed("http://" + std::string(100000, '@') + "h/").username(), [] {
    std::string s;
    for (int i = 0; i < 99999; ++i) s += "%40";
    return s;
  }());
  // Over-long ports and numeric, hex and IPv6 hosts fail instead of being accepted.
  EXPECT_FALSE(parse("http://h:" + std::string(100000, '9') + "/"));
  EXPECT_FALSE(parse("http://" + std::string(100000, '1') + "/"));
  EXPECT_FALSE(parse("http://0x" + std::string(100000, 'f') + "/"));
  EXPECT_FALSE(parse("http://[" + std::string(100000, ':') + "]/"));
  const Url long_host =
      parsed("http://" + std::string(300, 'a') + "." + std::string(70, 'b') + "/");
  // 300 + 1 + 70 = 371 characters are kept.
  EXPECT_EQ(long_host.hostname().size(), 371u) << "no DNS length limit";
  std::string deep = "http://h";
  for (int i = 0; i < 100000; ++i) deep += "/..";
  EXPECT_EQ(parsed(deep).href(), "http://h/");
}

TEST(Url, CredentialSetters) {
  Url url = parsed("https://user:secret@h/repo.git");
  EXPECT_TRUE(url.set_username(""));
  EXPECT_TRUE(url.set_password(""));
  // With both credentials empty, href writes no "@".
  EXPECT_EQ(url.href(), "https://h/repo.git");
  EXPECT_TRUE(url.set_username("a b@c"));
  EXPECT_EQ(url.href(), "https://a%20b%40c@h/repo.git");

  Url file = parsed("file:///x");
  EXPECT_TRUE(file.cannot_have_credentials_or_port());
  // The setter refuses for a file URL and leaves it unchanged.
  EXPECT_FALSE(file.set_username("u"));
  EXPECT_EQ(file.href(), "file:///x");
  EXPECT_TRUE(parsed("foo:bar").cannot_have_credentials_or_port());
  EXPECT_TRUE(parsed("foo:///bar").cannot_have_credentials_or_port());
}

TEST(Url, Origins) {
  // The default port 443 is dropped, so the origin shows no port.
  EXPECT_EQ(parsed("HTTPS://H:443/x").origin(), "https://h");
  EXPECT_EQ(parsed("ftp://h:2121/").origin(), "ftp://h:2121");
  EXPECT_EQ(parsed("http://[::1]:8080/").origin(), "http://[::1]:8080");
  EXPECT_EQ(parsed("ssh://h/").origin(), "null");
  EXPECT_EQ(parsed("file:///x").origin(), "null");
  // A blob URL takes the origin of the http or https URL in its path.
  EXPECT_EQ(parsed("blob:https://h:8443/uuid").origin(), "https://h:8443");
  EXPECT_EQ(parsed("blob:ssh://h/").origin(), "null");
}

}  // namespace
}  // namespace git_client::url
