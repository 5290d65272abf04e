/*
 * Loads message catalogs written as "key = text" lines, picks a locale from the one asked for, and
 * installs it in a mutex-guarded global with the default locale's catalog as fallback. lookup
 * tries the active catalog, then the fallback, then returns the key itself. active_locale reports
 * the installed tag. Until install succeeds, lookups return keys unchanged.
 */
#include "varo_ui/i18n.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "utf8.hpp"

namespace varo_ui::i18n {

namespace {

// Key characters: letters and digits as isalnum sees them, plus hyphen, underscore and dot.
bool is_key_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The primary language subtag, lowercased: "pt-BR" gives "pt"; a tag without a hyphen is taken
// whole.
std::string language_of(std::string_view tag) {
  return lower(tag.substr(0, tag.find('-')));
}

// The installed selection, replaced as one value under installed_mutex so a lookup never sees a
// half-installed pair.
struct Installed {
  std::string locale;
  Catalog active;
  Catalog fallback;
};

std::mutex installed_mutex;
// Empty until an install succeeds.
std::optional<Installed> installed;

}  // namespace

Result<Catalog> Catalog::parse(std::string_view locale, std::string_view text) {
  Catalog catalog;
  // The whole text is checked first, so one bad byte rejects the catalog before any line is read.
  if (!utf8::valid(text)) return fail(fmt::format("catalog {} is not valid UTF-8", locale));
  std::size_t line_no = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    ++line_no;
    const std::size_t end = text.find('\n', pos);
    // A last line without a newline is still taken, and pos then jumps to the end so the loop
    // stops.
    std::string_view line = text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    // Lines ending in CRLF lose the \r before parsing.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines and lines starting with '#' are skipped; a line of only spaces is not blank and
    // fails the separator check below.
    if (line.empty() || line.front() == '#') continue;
    // The separator is exactly " = " and the first one splits the line, so the value may be empty
    // or hold more separators: "menu.open = Open = now" gives key "menu.open" and value "Open =
    // now".
    const std::size_t sep = line.find(" = ");
    const std::string_view key = line.substr(0, sep);
    if (sep == std::string_view::npos || key.empty() ||
        !std::all_of(key.begin(), key.end(), is_key_char)) {
      return fail(fmt::format("catalog {} line {}: expected \"key = text\", found \"{}\"", locale,
                              line_no, line));
    }
    const std::string_view value = line.substr(sep + 3);
    // A repeated key fails the whole catalog rather than overriding the earlier one.
    if (!catalog.messages_.emplace(std::string(key), std::string(value)).second) {
      return fail(
          fmt::format("catalog {} line {}: key \"{}\" is defined twice", locale, line_no, key));
    }
  }
  return catalog;
}

const std::string* Catalog::find(std::string_view key) const {
  const auto it = messages_.find(key);
  return it == messages_.end() ? nullptr : &it->second;
}

std::optional<std::string> system_locale_tag() {
  // LC_ALL wins over LC_MESSAGES, which wins over LANG; the first non-empty one decides even when
  // it is C or POSIX, which gives no tag rather than looking further.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') continue;
    std::string_view v = value;
    // The codeset and modifier are dropped and underscores become hyphens: "de_DE.UTF-8@euro"
    // becomes "de-DE".
    v = v.substr(0, v.find_first_of(".@"));
    if (v.empty() || v == "C" || v == "POSIX") return std::nullopt;
    std::string tag(v);
    for (char& c : tag) {
      if (c == '_') c = '-';
    }
    return tag;
  }
  return std::nullopt;
}

// Matching is exact ignoring case first, then the first available tag with the same primary
// language, else the default; the available tag's own spelling is returned. Example: wanted
// "en-GB" with {"de", "en-US"} gives "en-US".
std::string choose_locale(const std::optional<std::string>& wanted,
                          const std::vector<std::string>& available, std::string_view default_tag) {
  if (wanted) {
    const std::string w = lower(*wanted);
    for (const auto& tag : available) {
      if (lower(tag) == w) return tag;
    }
    const std::string lang = language_of(*wanted);
    for (const auto& tag : available) {
      if (language_of(tag) == lang) return tag;
    }
  }
  return std::string(default_tag);
}

Status I18nManager::install_system(
    std::string_view default_locale,
    const std::vector<std::pair<std::string, std::string>>& catalogs) {
  return install(default_locale, catalogs, system_locale_tag());
}

Status I18nManager::install(std::string_view default_locale,
                            const std::vector<std::pair<std::string, std::string>>& catalogs,
                            const std::optional<std::string>& locale) {
  std::vector<std::string> tags;
  std::vector<Catalog> parsed;
  // Every catalog is parsed before anything is installed, so the first bad one returns its error
  // and leaves the earlier installation in place.
  for (const auto& [tag, text] : catalogs) {
    Result<Catalog> catalog = Catalog::parse(tag, text);
    if (!catalog) return std::unexpected(catalog.error());
    tags.push_back(tag);
    parsed.push_back(std::move(*catalog));
  }
  const auto index_of = [&](std::string_view tag) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < tags.size(); ++i) {
      if (tags[i] == tag) return i;
    }
    return std::nullopt;
  };
  // The default locale must be among the catalogs, since it serves as the fallback.
  const auto fallback = index_of(default_locale);
  if (!fallback) return fail(fmt::format("no catalog for the default locale {}", default_locale));
  const std::string chosen = choose_locale(locale, tags, default_locale);
  const std::size_t active = index_of(chosen).value_or(*fallback);
  std::lock_guard lock(installed_mutex);
  // Active and fallback are copies; when the default locale is chosen the same catalog is stored
  // twice.
  installed = Installed{tags[active], parsed[active], parsed[*fallback]};
  return {};
}

std::string I18nManager::lookup(std::string_view key) {
  std::lock_guard lock(installed_mutex);
  if (installed) {
    if (const std::string* text = installed->active.find(key)) return *text;
    if (const std::string* text = installed->fallback.find(key)) return *text;
  }
  // A key missing from both catalogs, or any key before an install, comes back as itself.
  return std::string(key);
}

std::string I18nManager::active_locale() {
  std::lock_guard lock(installed_mutex);
  return installed ? installed->locale : std::string();
}

}  // namespace varo_ui::i18n
