#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client::operations_detail {

// How commits of a repository are signed when commit.gpgSign is true, read the way git reads
// it: gpg.format (openpgp, x509 or ssh), the program for that format (gpg.program or
// gpg.openpgp.program, gpg.x509.program, gpg.ssh.program) and the key (user.signingkey; for
// openpgp and x509 the committer's identity when it is not set).
struct CommitSigner {
  enum class Format { OpenPgp, X509, Ssh };
  Format format = Format::OpenPgp;
  std::string program;
  std::string key;  // for ssh: a key file path, or "key::" followed by a public key
  std::string run_in;
};

// The signer commits of `repo` need, or nothing when commit.gpgSign is not true. A setting
// that cannot be followed is refused with a sentence naming it, so that no commit is made
// unsigned when a signed one was asked for.
Result<std::optional<CommitSigner>> commit_signer(git_repository* repo,
                                                  const git_signature* committer);

// The detached signature of `payload` (a commit object's text) as the signing program writes
// it, to be stored in the commit's gpgsig header.
Result<std::string> sign_payload(const CommitSigner& signer, std::string_view payload);

}  // namespace git_client::operations_detail
