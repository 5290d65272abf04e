/*
 * Finds the author that a commit concluding a stopped operation should keep, and reads and writes
 * git's author-script format. stopped_operation_author switches on libgit2's repository state. A
 * cherry-pick copies the author of CHERRY_PICK_HEAD, an interactive or merge rebase parses
 * rebase-merge/author-script, and any other state gives a null pointer. parse_author_script and
 * author_script mirror each other: values are single-quoted with '\'' for an inner quote, and
 * dates are "@SECONDS +HHMM".
 */
#include "operations/stopped_operation_author.hpp"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace git_client::operations_detail {
namespace {

// A shell word of single-quoted runs, with '\'' for a quote inside: 'it'\''s' is "it's".
std::optional<std::string> single_quoted(std::string_view word) {
  // For 'it'\''s' the loop appends "it", then a quote for \', then "s". Text outside quotes, or a
  // quote never closed, gives nullopt; an empty word gives an empty string.
  std::string out;
  while (!word.empty()) {
    if (word.starts_with("\\'")) {
      out.push_back('\'');
      word.remove_prefix(2);
      continue;
    }
    if (!word.starts_with('\'')) return std::nullopt;
    const size_t end = word.find('\'', 1);
    if (end == std::string_view::npos) return std::nullopt;
    out.append(word.substr(1, end - 1));
    word.remove_prefix(end + 1);
  }
  return out;
}

// "@SECONDS +HHMM", as git writes the date of the commit being picked.
std::optional<git_time> raw_date(std::string_view date) {
  // For example, "@100 -0230" gives time 100; hhmm 230 becomes 2*60+30 = 150 minutes, so offset is
  // -150 and sign is '-'. The zone must be a sign followed by exactly four characters that parse
  // fully.
  if (!date.starts_with('@')) return std::nullopt;
  date.remove_prefix(1);
  const size_t space = date.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  git_time time{};
  const std::string_view seconds = date.substr(0, space);
  const auto [end, error] =
      std::from_chars(seconds.data(), seconds.data() + seconds.size(), time.time);
  if (error != std::errc() || end != seconds.data() + seconds.size()) return std::nullopt;
  const std::string_view zone = date.substr(space + 1);
  if (zone.size() != 5 || (zone[0] != '+' && zone[0] != '-')) return std::nullopt;
  int hhmm = 0;
  const auto [zone_end, zone_error] = std::from_chars(zone.data() + 1, zone.data() + 5, hhmm);
  if (zone_error != std::errc() || zone_end != zone.data() + 5) return std::nullopt;
  const int minutes = hhmm / 100 * 60 + hhmm % 100;
  time.offset = zone[0] == '-' ? -minutes : minutes;
  time.sign = zone[0];
  return time;
}

Result<SignaturePtr> picked_commit_author(git_repository* repo) {
  git_object* picked = nullptr;
  // A missing CHERRY_PICK_HEAD is not an error: the libgit2 error is cleared and a null signature
  // returned. Any other failure is reported.
  if (int rc = git_revparse_single(&picked, repo, "CHERRY_PICK_HEAD"); rc < 0) {
    if (rc != GIT_ENOTFOUND) return fail_git("read CHERRY_PICK_HEAD", rc);
    git_error_clear();
    return SignaturePtr{};
  }
  ObjectPtr picked_object(picked);
  if (git_object_type(picked) != GIT_OBJECT_COMMIT) return fail("CHERRY_PICK_HEAD is no commit");
  git_signature* copy = nullptr;
  // The cast relies on the type check above. The author is duplicated because picked_object frees
  // the commit on return.
  if (int rc = git_signature_dup(&copy, git_commit_author(reinterpret_cast<git_commit*>(picked)));
      rc < 0) {
    return fail_git("read the author of CHERRY_PICK_HEAD", rc);
  }
  return SignaturePtr(copy);
}

}  // namespace

// Lines without '=' are skipped. Every other value must still parse as single-quoted, even for
// unknown keys. A repeated key keeps its last value, and all three keys must appear.
Result<SignaturePtr> parse_author_script(std::string_view script) {
  std::optional<std::string> name, email;
  std::optional<git_time> date;
  while (!script.empty()) {
    const size_t end = script.find('\n');
    const std::string_view line = script.substr(0, end);
    script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    auto value = single_quoted(line.substr(equals + 1));
    if (!value) return fail("rebase-merge/author-script: cannot read " + std::string(key));
    if (key == "GIT_AUTHOR_NAME") {
      name = std::move(value);
    } else if (key == "GIT_AUTHOR_EMAIL") {
      email = std::move(value);
    } else if (key == "GIT_AUTHOR_DATE") {
      date = raw_date(*value);
      if (!date) return fail("rebase-merge/author-script: cannot read the date " + *value);
    }
  }
  if (!name || !email || !date) {
    return fail("rebase-merge/author-script lacks the author's name, email or date");
  }
  git_signature* made = nullptr;
  if (int rc = git_signature_new(&made, name->c_str(), email->c_str(), date->time, date->offset);
      rc < 0) {
    return fail_git("read the author in rebase-merge/author-script", rc);
  }
  return SignaturePtr(made);
}

// For example, name O'Neil is written as 'O'\''Neil', and offset -150 gives zone "-0230". An
// offset of zero keeps a '-' sign from the signature, so "-0000" survives a round trip through
// raw_date.
std::string author_script(const git_signature* author) {
  const auto quoted = [](std::string_view text) {
    std::string out = "'";
    for (char c : text) {
      if (c == '\'') {
        out += "'\\''";
      } else {
        out.push_back(c);
      }
    }
    return out + "'";
  };
  const int offset = author->when.offset;
  const int minutes = offset < 0 ? -offset : offset;
  const char sign = offset < 0 || (offset == 0 && author->when.sign == '-') ? '-' : '+';
  char zone[8];
  std::snprintf(zone, sizeof zone, "%c%02d%02d", sign, minutes / 60 % 100, minutes % 60);
  return "GIT_AUTHOR_NAME=" + quoted(author->name) + "\nGIT_AUTHOR_EMAIL=" + quoted(author->email) +
         "\nGIT_AUTHOR_DATE=" + quoted("@" + std::to_string(author->when.time) + " " + zone) + "\n";
}

// CHERRY_PICK_SEQUENCE is included so that a range keeps each picked commit's author too.
Result<SignaturePtr> stopped_operation_author(git_repository* repo) {
  switch (git_repository_state(repo)) {
    case GIT_REPOSITORY_STATE_CHERRYPICK:
    case GIT_REPOSITORY_STATE_CHERRYPICK_SEQUENCE:
      return picked_commit_author(repo);
    case GIT_REPOSITORY_STATE_REBASE_MERGE:
    case GIT_REPOSITORY_STATE_REBASE_INTERACTIVE:
      break;
    default:
      return SignaturePtr{};
  }
  const std::string file = std::string(git_repository_path(repo)) + "rebase-merge/author-script";
  std::ifstream in(file, std::ios::binary);
  // Without a script git has no author to keep either: the commit is the user's own.
  if (!in) return SignaturePtr{};
  const std::string script{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // bad() separates a failed read from the normal end of file.
  if (in.bad()) return fail("cannot read " + file);
  return parse_author_script(script);
}

}  // namespace git_client::operations_detail
