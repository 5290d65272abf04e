#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varo_ui/result.hpp"

// Localised messages.
//
// Catalog syntax: one message per line, "key = text", ended by a newline. The key is made of
// letters, digits, '-', '_' and '.'; the text is everything after " = " up to the line end (a
// trailing carriage return is dropped). Empty lines and lines starting with '#' are ignored.
// Anything else, a repeated key or text that is not UTF-8 makes the catalog malformed.
namespace varo_ui::i18n {

class Catalog {
 public:
  // `locale` only names the catalog in error messages.
  static Result<Catalog> parse(std::string_view locale, std::string_view text);
  const std::string* find(std::string_view key) const;
  std::size_t size() const { return messages_.size(); }

 private:
  std::map<std::string, std::string, std::less<>> messages_;
};

// The system locale tag from LC_ALL, LC_MESSAGES and LANG (the first that is set and not empty),
// as a BCP 47 tag: "de_DE.UTF-8@euro" → "de-DE". None for unset, "C" and "POSIX".
std::optional<std::string> system_locale_tag();

// Picks the catalog for `wanted` among `available`: the same tag (case-insensitive), else the
// first with the same language, else `default_tag`.
std::string choose_locale(const std::optional<std::string>& wanted,
                          const std::vector<std::string>& available, std::string_view default_tag);

class I18nManager {
 public:
  // Parses every catalog, chooses the one for the system locale and makes it the process's
  // active catalog. Fails on the first malformed catalog, or when no catalog has the default
  // tag; the active catalog then stays as it was.
  static Status install_system(std::string_view default_locale,
                               const std::vector<std::pair<std::string, std::string>>& catalogs);

  // The same with the locale given instead of read from the environment.
  static Status install(std::string_view default_locale,
                        const std::vector<std::pair<std::string, std::string>>& catalogs,
                        const std::optional<std::string>& locale);

  // The active catalog's text for `key`; else the default catalog's; else the key itself.
  static std::string lookup(std::string_view key);

  // The tag of the active catalog (empty before installation).
  static std::string active_locale();
};

}  // namespace varo_ui::i18n
