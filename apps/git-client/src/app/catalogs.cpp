/*
 * Holds the compiled-in message catalogs as pairs of locale and source text, and installs them
 * through the UI library's i18n manager together with DEFAULT_LOCALE.
 */
#include "app/catalogs.hpp"

#include "varo_ui/i18n.hpp"

namespace git_client {

const std::vector<std::pair<std::string, std::string>>& message_catalogs() {
  // A function-local static, built on the first call; the reference returned stays valid for the
  // rest of the program. Each text is a set of "key = message" lines, and both locales define the
  // same three keys.
  static const std::vector<std::pair<std::string, std::string>> catalogs = {
      {"en-US",
       "git-remote-running = Working with remote\u2026\n"
       "git-remote-busy = Wait for the current remote operation to finish.\n"
       "git-remote-worker-stopped = The remote worker stopped unexpectedly. Check repository "
       "state before retrying.\n"},
      {"de-DE",
       "git-remote-running = Remote-Vorgang l\u00e4uft\u2026\n"
       "git-remote-busy = Warte, bis der aktuelle Remote-Vorgang abgeschlossen ist.\n"
       "git-remote-worker-stopped = Der Remote-Prozess wurde unerwartet beendet. Pr\u00fcfe den "
       "Repository-Zustand vor einem erneuten Versuch.\n"},
  };
  return catalogs;
}

varo_ui::Status install_message_catalogs() {
  return varo_ui::i18n::I18nManager::install_system(DEFAULT_LOCALE, message_catalogs());
}

}  // namespace git_client
