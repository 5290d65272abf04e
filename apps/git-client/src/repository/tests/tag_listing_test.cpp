/*
 * Tests that load_snapshot lists tags in git's version:refname order and that version_less
 * compares names by their number runs. It also tests that tag_message_text strips a trailing PGP
 * or SSH signature block, both on plain strings and on signed tag objects written by hand.
 * lines_of splits git's output into lines and tag_names reads the snapshot's order, so the two can
 * be compared directly.
 */
#include "repository/tag_listing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "repository/load_snapshot.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempRepo;

// std::getline drops each newline and yields no empty entry after the final one, matching a plain
// list of names.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> tag_names(const RepoSnapshot& s) {
  std::vector<std::string> names;
  for (const TagInfo& tag : s.tags) names.push_back(tag.name);
  return names;
}

TEST(TagListing, TagsInTheOrderOfGitsVersionSort) {
  TempRepo repo;
  repo.commit_file("f", "1\n", "one");
  // Mixes number runs of different lengths, prefixes, a pre-release suffix and a leading zero, so
  // byte order and version order disagree.
  for (const char* name : {"v1.10", "v1.2", "v1.9", "v1.2.1", "v10.0", "v2.0", "v1.0-rc1", "v1.0",
                           "release-20", "release-3", "beta", "alpha", "1.5", "v1.02"}) {
    repo.git({"tag", name});
  }
  auto s = load_snapshot(repo.str());
  ASSERT_TRUE(s);
  // git's own sort is the oracle for the full order.
  EXPECT_EQ(tag_names(*s), lines_of(repo.git({"tag", "--sort=version:refname"})));
  // Returns the index of name, or the list size if it is missing, so a missing tag compares as
  // last.
  auto at = [&](const std::string& name) {
    const auto names = tag_names(*s);
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  EXPECT_LT(at("v1.2"), at("v1.10"));
  EXPECT_LT(at("v1.9"), at("v1.10"));
  EXPECT_LT(at("v2.0"), at("v10.0"));
  EXPECT_LT(at("release-3"), at("release-20"));
}

TEST(TagListing, VersionCompare) {
  struct Case {
    const char* before;
    const char* after;
  };
  // Each pair must compare less one way and not the other; e.g. v1.2 before v1.10 because the runs
  // 2 and 10 compare as numbers, and v1 before v1a because a name that is a prefix comes first.
  const Case cases[] = {{"v1.2", "v1.10"}, {"v1.9", "v1.10"},  {"v1.2", "v1.2.1"},
                        {"a", "b"},        {"v9", "v10"},      {"1.5", "v1.0"},
                        {"v1", "v1a"},     {"rc2-x", "rc10-x"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(version_less(c.before, c.after)) << c.before << " < " << c.after;
    EXPECT_FALSE(version_less(c.after, c.before)) << c.after << " > " << c.before;
  }
  // Equal names are not less than each other, so the comparison is strict.
  EXPECT_FALSE(version_less("v1.2", "v1.2"));
}

// Fixed armored blocks shaped like those git appends to a signed tag message.
constexpr const char* PGP_BLOCK =
    "-----BEGIN PGP SIGNATURE-----\n"
    "\n"
    "iQEzBAABCAAdFiEEabcdefabcdefabcdefabcdefabcdefabcdeFAmV0AAAACgkQ\n"
    "=AbCd\n"
    "-----END PGP SIGNATURE-----\n";
constexpr const char* SSH_BLOCK =
    "-----BEGIN SSH SIGNATURE-----\n"
    "U1NIU0lHAAAAAQAAADMAAAALc3NoLWVkMjU1MTkAAAAgabcdefabcdefabcdefabcdef\n"
    "-----END SSH SIGNATURE-----\n";

TEST(TagListing, MessageWithoutItsSignature) {
  struct Case {
    std::string message;
    std::string text;
  };
  const Case cases[] = {
      {std::string("Release 1.2\n\nNotes.\n") + PGP_BLOCK, "Release 1.2\n\nNotes."},
      {std::string("Release 1.3\n") + SSH_BLOCK, "Release 1.3"},
      {std::string(PGP_BLOCK), ""},
      {"Plain message\n", "Plain message"},
      // Only a line that opens a block starts the signature.
      {"Quoting -----BEGIN PGP SIGNATURE----- inline\n",
       "Quoting -----BEGIN PGP SIGNATURE----- inline"},
      // As in git, the last block is the signature.
      {std::string("Intro\n") + PGP_BLOCK + "Middle\n" + SSH_BLOCK,
       std::string("Intro\n") + PGP_BLOCK + "Middle"},
  };
  // The expected text also loses the newline before the block, e.g. "Plain message\n" gives "Plain
  // message".
  for (const Case& c : cases) EXPECT_EQ(tag_message_text(c.message), c.text) << c.message;
}

// Signed tags made by hand, as git writes them: the signature follows the message.
TEST(TagListing, SignedTagsShowTheirMessageOnly) {
  TempRepo repo;
  const std::string commit = repo.commit_file("f", "1\n", "one");
  const struct {
    const char* name;
    const char* block;
  } signed_tags[] = {{"v1.0", PGP_BLOCK}, {"v2.0", SSH_BLOCK}};
  for (const auto& tag : signed_tags) {
    // A raw tag object: object, type, tag and tagger headers, a blank line, then the message with
    // the signature block last.
    repo.write("tag-object", "object " + commit + "\ntype commit\ntag " + tag.name +
                                 "\ntagger Test User <test@example.com> 1700000000 +0000\n\n" +
                                 "Release " + tag.name + "\n\nWhat changed.\n" + tag.block);
    // hash-object -w stores the object and prints its id with a trailing newline, trimmed below.
    std::string id = repo.git({"hash-object", "-t", "tag", "-w", "tag-object"});
    while (!id.empty() && id.back() == '\n') id.pop_back();
    // Points the tag ref straight at the stored object, since git tag did not make it.
    repo.git({"update-ref", std::string("refs/tags/") + tag.name, id});
    repo.remove("tag-object");
  }
  // git itself reads the same block as the signature.
  EXPECT_EQ(repo.git({"tag", "-l", "--format=%(contents:body)", "v1.0"}), "What changed.\n\n");
  auto s = load_snapshot(repo.str());
  ASSERT_TRUE(s);
  ASSERT_EQ(s->tags.size(), 2u);
  for (const TagInfo& tag : s->tags) {
    // Subject and body both survive; only the block and the trailing newline are gone.
    EXPECT_EQ(tag.message, "Release " + tag.name + "\n\nWhat changed.") << tag.name;
  }
}

}  // namespace
}  // namespace git_client
