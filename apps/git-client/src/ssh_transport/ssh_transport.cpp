#include "ssh_transport/ssh_transport.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "common/git_handles.hpp"
#include "common/guarded.hpp"
#include "common/text.hpp"
#include "smart_transport/smart_subtransport.hpp"
#include "smart_transport/transport_context.hpp"
#include "ssh_transport/ssh_address.hpp"

namespace git_client {
namespace {

std::unexpected<TransportError> ssh_failure(const Error& error) {
  return std::unexpected(TransportError{"SSH: " + error.outermost(), GIT_ERROR_NONE, -1});
}

std::optional<std::string> home_directory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

bool has_custom_ssh_command(git_config* config) {
  git_config_entry* raw = nullptr;
  if (git_config_get_entry(&raw, config, "core.sshCommand") == 0 && raw != nullptr) {
    ConfigEntryPtr entry(raw);
    // Any value counts, the empty one included; one that is not text counts as none.
    if (entry->value != nullptr && is_valid_utf8(entry->value)) return true;
  }
  return std::getenv("GIT_SSH_COMMAND") != nullptr || std::getenv("GIT_SSH") != nullptr;
}

std::optional<std::string> configured_username(git_config* config) {
  GitBuf value;
  if (git_config_get_string_buf(value.get(), config, "credential.username") != 0) {
    return std::nullopt;
  }
  std::string text = value.str();
  if (text.empty() || !is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace

SshTransport::SshTransport(std::optional<std::string> configured_username, SshLimits limits)
    : configured_username_(std::move(configured_username)), limits_(limits) {}

SshTransport::~SshTransport() = default;

TransportResult<std::unique_ptr<SmartStream>> SshTransport::action(const std::string& url,
                                                                   SmartService service) {
  auto target = parse_ssh_address(url, service, configured_username_);
  if (!target) return ssh_failure(target.error());
  auto known_hosts = known_hosts_path();
  if (!known_hosts) return ssh_failure(known_hosts.error());
  auto session = SshSession::open(*target, *known_hosts, limits_);
  if (!session) return ssh_failure(session.error());

  std::lock_guard lock(slot_mutex_);
  if (session_) {
    return std::unexpected(TransportError{"SSH session is already open", GIT_ERROR_NONE, -1});
  }
  session_ = *session;
  return std::make_unique<SshStream>(std::move(*session));
}

TransportResult<void> SshTransport::close() {
  std::shared_ptr<SshSession> session;
  {
    std::lock_guard lock(slot_mutex_);
    session = std::move(session_);
    session_.reset();
  }
  if (session) session->shutdown();
  return {};
}

TransportResult<size_t> SshStream::read(char* buffer, size_t size) {
  return session_->read(buffer, size);
}

TransportResult<void> SshStream::write_all(std::string_view bytes) {
  return session_->write_all(bytes);
}

Result<std::filesystem::path> known_hosts_path() {
  auto home = home_directory();
  if (!home) return fail("no home directory for SSH host trust");
  return std::filesystem::path(*home) / ".ssh" / "known_hosts";
}

int ssh_transport_factory(git_transport** out, git_remote* owner, void*) noexcept {
  return guarded_git(GIT_ERROR_NONE, "SSH transport failure", [&] {
    auto config = TransportContext::current_config();
    if (!config) return report_transport_error(transport_error_from(config.error()));
    if (has_custom_ssh_command(config->get())) {
      return report_transport_error(
          {"custom SSH commands are unsupported by the built-in SSH transport", GIT_ERROR_NONE,
           -1});
    }
    auto transport =
        std::make_unique<SshTransport>(configured_username(config->get()), ssh_limits());
    return make_smart_transport(out, owner, std::move(transport), SmartMode::Stateful);
  });
}

}  // namespace git_client
