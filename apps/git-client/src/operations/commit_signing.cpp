/*
 * Reads the commit-signing settings into a CommitSigner and runs the configured signing program
 * over a commit's text to get a detached signature. commit_signer picks format, program and key
 * from the configuration. sign_payload builds the arguments for that format and hands the payload
 * to run_signer, which runs the program through bounded_command with a deadline and an output cap.
 * A setting or run that cannot be followed ends in refuse, so the caller gets a sentence instead
 * of a signature. For an ssh key written inline, LiteralKeyFile keeps the key in a temporary file
 * only while the signing program runs.
 */
#include "operations/commit_signing.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "bounded_command/bounded_command.hpp"
#include "common/owned_fd.hpp"
#include "operations/config_values.hpp"

namespace git_client::operations_detail {
namespace {

using namespace std::chrono_literals;

// A signing program may wait for a passphrase typed into its own prompt.
constexpr auto SIGNING_DEADLINE = 2min;
// Output cap passed to bounded_command::run for the signature: 1024 * 1024 is 1,048,576 bytes.
constexpr size_t SIGNATURE_LIMIT = 1024 * 1024;
// Marks user.signingkey as holding a public key's text rather than a key file path; it is stripped
// before the key is written to a file.
constexpr std::string_view LITERAL_KEY_PREFIX = "key::";

// The Error carries only the sentence; the told text wraps it as "Cannot commit: <sentence>;
// nothing was changed".
std::unexpected<Error> refuse(const std::string& sentence) {
  return fail_told(Error(sentence), "Cannot commit: " + sentence + "; nothing was changed");
}

// The last non-empty line of a program's error output: what it says went wrong.
std::string last_line(std::string_view text) {
  // Trailing newlines, carriage returns and spaces go first, so a final "\n" does not leave an
  // empty last line: "gpg: x\nerror: no key\n\n" gives "error: no key". Text without a newline
  // comes back whole; empty text gives "".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  const auto start = text.find_last_of('\n');
  return std::string(start == std::string_view::npos ? text : text.substr(start + 1));
}

// A key that is set but empty counts as unset and yields `otherwise`; only a failed read is an
// error.
Result<std::string> configured(git_repository* repo, const char* key, std::string otherwise) {
  auto value = config_text(repo, key);
  if (!value) return fail(value.error());
  return *value && !(*value)->empty() ? **value : otherwise;
}

// A public key written into user.signingkey goes to a private file for the signing program;
// the file is removed again when this goes out of scope.
class LiteralKeyFile {
 public:
  // The file goes under $TMPDIR, or /tmp when it is unset or empty, and mkstemp replaces the six
  // X's to create a new file with a unique name.
  static Result<LiteralKeyFile> write(std::string_view key) {
    const char* tmp = ::getenv("TMPDIR");
    std::string name =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/.git_signing_key_tmpXXXXXX";
    OwnedFd fd(::mkstemp(name.data()));
    if (!fd.valid()) return fail("cannot create a file for the signing key");
    // The object exists before any byte is written, so a failed write below still unlinks the file
    // through the destructor.
    LiteralKeyFile file(name);
    std::string text(key);
    text += '\n';
    // write may take fewer bytes than asked, so the loop resumes at `done`; a return of 0 or less
    // ends it as a failure.
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
      if (n <= 0) return fail("cannot write the signing key to a file");
      done += static_cast<size_t>(n);
    }
    return file;
  }
  // Clearing the source's path leaves exactly one object that unlinks the file; move assignment is
  // deleted so no path is overwritten.
  LiteralKeyFile(LiteralKeyFile&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  LiteralKeyFile(const LiteralKeyFile&) = delete;
  LiteralKeyFile& operator=(const LiteralKeyFile&) = delete;
  LiteralKeyFile& operator=(LiteralKeyFile&&) = delete;
  ~LiteralKeyFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  explicit LiteralKeyFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Only a leading "~/" is expanded, and only when HOME is set: "~/.ssh/id" with HOME "/home/u"
// becomes "/home/u/.ssh/id", because substr(1) keeps the slash.
std::string expand_home(const std::string& path) {
  if (!path.starts_with("~/")) return path;
  const char* home = ::getenv("HOME");
  return home != nullptr ? std::string(home) + path.substr(1) : path;
}

// Error output is captured apart from the signature, so sign_payload can read gpg's status lines
// from it.
Result<bounded_command::Finished> run_signer(const CommitSigner& signer,
                                             const std::vector<std::string>& args,
                                             std::string_view payload) {
  bounded_command::Options options;
  options.working_directory = signer.run_in;
  options.error_output = bounded_command::ErrorOutput::Separate;
  auto finished = bounded_command::run(signer.program, args, payload, SIGNATURE_LIMIT,
                                       SIGNING_DEADLINE, options);
  if (!finished) {
    return refuse("commit.gpgSign is set, but " + signer.program +
                  " could not sign: " + finished.error().message);
  }
  // An empty signature counts as failure even with exit status 0; the program's own last error
  // line is added when it printed one.
  if (finished->exit_status != 0 || finished->output.empty()) {
    const std::string said = last_line(finished->error_output);
    return refuse("commit.gpgSign is set, but " + signer.program + " could not sign" +
                  (said.empty() ? std::string() : ": " + said));
  }
  return std::move(*finished);
}

}  // namespace

// Returns an empty optional when commit.gpgSign is false or unset, without reading any other
// setting; it runs in the working tree, or the repository folder when bare.
Result<std::optional<CommitSigner>> commit_signer(git_repository* repo,
                                                  const git_signature* committer) {
  auto sign = config_flag(repo, "commit.gpgSign", false);
  if (!sign) return fail(sign.error());
  if (!*sign) return std::optional<CommitSigner>();

  CommitSigner signer;
  const char* workdir = git_repository_workdir(repo);
  signer.run_in = workdir != nullptr ? workdir : git_repository_path(repo);
  auto format = configured(repo, "gpg.format", "openpgp");
  if (!format) return fail(format.error());
  auto key = config_text(repo, "user.signingKey");
  if (!key) return fail(key.error());
  // An unset user.signingKey and an empty one both become "", which each format below treats as
  // "no key given".
  const std::string signing_key = *key ? **key : std::string();

  if (*format == "openpgp" || *format == "x509") {
    const bool pgp = *format == "openpgp";
    signer.format = pgp ? CommitSigner::Format::OpenPgp : CommitSigner::Format::X509;
    // openpgp defaults to "" so that, when gpg.openpgp.program is unset or empty, gpg.program
    // (default "gpg") is read next; x509 defaults straight to gpgsm.
    auto program = pgp ? configured(repo, "gpg.openpgp.program", "")
                       : configured(repo, "gpg.x509.program", "gpgsm");
    if (!program) return fail(program.error());
    // This reassigns `program`, so its result has to be checked again on the next line.
    if (pgp && program->empty()) program = configured(repo, "gpg.program", "gpg");
    if (!program) return fail(program.error());
    signer.program = *program;
    // Without user.signingkey, gpg picks the key by the committer's identity, as git asks it to.
    signer.key = !signing_key.empty()
                     ? signing_key
                     : std::string(committer->name) + " <" + committer->email + ">";
  } else if (*format == "ssh") {
    signer.format = CommitSigner::Format::Ssh;
    auto program = configured(repo, "gpg.ssh.program", "ssh-keygen");
    if (!program) return fail(program.error());
    signer.program = *program;
    // Unlike gpg, ssh has no identity to fall back on, so a missing key is refused.
    if (signing_key.empty()) {
      return refuse(
          "commit.gpgSign is set with gpg.format ssh, but user.signingkey names no key "
          "(gpg.ssh.defaultKeyCommand is not run)");
    }
    // A "key::" value is kept untouched; a path gets its "~/" expanded.
    signer.key =
        signing_key.starts_with(LITERAL_KEY_PREFIX) ? signing_key : expand_home(signing_key);
  } else {
    return refuse("commit.gpgSign is set, but gpg.format has the unknown value \"" + *format +
                  "\" (openpgp, x509 or ssh)");
  }
  return std::optional<CommitSigner>(std::move(signer));
}

// openpgp and x509 share gpg's interface: "--status-fd=2" puts status lines on error output, and
// "-bsau" asks for a detached, armored signature with the given key as local user.
Result<std::string> sign_payload(const CommitSigner& signer, std::string_view payload) {
  if (signer.format != CommitSigner::Format::Ssh) {
    auto signed_out = run_signer(signer, {"--status-fd=2", "-bsau", signer.key}, payload);
    if (!signed_out) return fail(signed_out.error());
    // As git does, only a signature gpg reports as made on its status channel counts.
    const std::string_view status = signed_out->error_output;
    // The marker must start the status text or follow a newline, so it only counts at the
    // beginning of a line.
    if (!status.starts_with("[GNUPG:] SIG_CREATED ") &&
        status.find("\n[GNUPG:] SIG_CREATED ") == std::string_view::npos) {
      return refuse("commit.gpgSign is set, but " + signer.program +
                    " did not report a signature made");
    }
    return std::move(signed_out->output);
  }
  // A key given as text is a public key whose private half the agent holds ("-U").
  std::optional<LiteralKeyFile> literal;
  // ssh-keygen signs standard input in the "git" namespace with the key named after -f.
  std::vector<std::string> args{"-Y", "sign", "-n", "git", "-f"};
  if (signer.key.starts_with(LITERAL_KEY_PREFIX)) {
    auto file =
        LiteralKeyFile::write(std::string_view(signer.key).substr(LITERAL_KEY_PREFIX.size()));
    if (!file) return fail(Error::wrap("sign the commit", file.error()));
    // `literal` lives until sign_payload returns, so the key file still exists while run_signer
    // runs below.
    literal.emplace(std::move(*file));
    args.push_back(literal->path());
    args.push_back("-U");
  } else {
    args.push_back(signer.key);
  }
  auto signed_out = run_signer(signer, args, payload);
  if (!signed_out) return fail(signed_out.error());
  return std::move(signed_out->output);
}

}  // namespace git_client::operations_detail
