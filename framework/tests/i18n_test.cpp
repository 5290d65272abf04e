/*
 * Checks the translation layer from the outside. Catalog::parse turns "key = text" lines into a
 * lookup table or a displayable error, system_locale_tag reads the POSIX locale variables, and
 * choose_locale narrows a requested tag to an available catalog. I18nManager ties these together
 * as process-wide state, so each manager test installs its own catalogs before it looks anything
 * up. The environment tests set and clear LC_ALL, LC_MESSAGES and LANG themselves, and unset them
 * afterwards so later tests see a known environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "varo_ui/i18n.hpp"

namespace varo_ui::i18n {
namespace {

// Both catalogs define the same two keys, so a locale switch shows up as different text for the
// same key.
const std::string kEnglish =
    "git-remote-running = Working with remote\u2026\n"
    "git-remote-busy = Wait for the current remote operation to finish.\n";
const std::string kGerman =
    "git-remote-running = Remote-Vorgang l\u00e4uft\u2026\n"
    "git-remote-busy = Warte, bis der aktuelle Remote-Vorgang abgeschlossen ist.\n";

TEST(Catalog, ParsesKeyEqualsTextLines) {
  auto c = Catalog::parse("en-US", kEnglish);
  ASSERT_TRUE(c.has_value()) << c.error().message;
  EXPECT_EQ(c->size(), 2u);
  EXPECT_EQ(*c->find("git-remote-running"), "Working with remote\u2026");
  EXPECT_EQ(c->find("missing"), nullptr);

  // Tolerated forms: lines starting with # and blank lines are skipped, and only the first " = "
  // splits key from text, so "a = b = c" gives "b = c". A trailing CR is dropped, the text may be
  // empty, and the last line needs no newline.
  auto tolerant = Catalog::parse("x", "# comment\n\na = b = c\r\nempty = \nlast = no newline");
  ASSERT_TRUE(tolerant.has_value()) << tolerant.error().message;
  EXPECT_EQ(*tolerant->find("a"), "b = c");
  EXPECT_EQ(*tolerant->find("empty"), "");
  EXPECT_EQ(*tolerant->find("last"), "no newline");
}

// Each case is matched by prefix, so a message may carry more detail after the part shown. Lines
// count from 1, and a duplicate is reported at its second definition.
TEST(Catalog, MalformedCatalogsGiveDisplayableErrors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"key=text\n", "catalog de-DE line 1: expected \"key = text\", found \"key=text\""},
      {"ok = 1\nno separator\n", "catalog de-DE line 2: expected \"key = text\""},
      {" = text\n", "catalog de-DE line 1: expected \"key = text\""},
      {"bad key = text\n", "catalog de-DE line 1: expected \"key = text\""},
      {"a = 1\na = 2\n", "catalog de-DE line 2: key \"a\" is defined twice"},
      {std::string("a = \xff\n"), "catalog de-DE is not valid UTF-8"},
  };
  for (const auto& [text, message] : cases) {
    auto c = Catalog::parse("de-DE", text);
    ASSERT_FALSE(c.has_value()) << text;
    EXPECT_TRUE(c.error().display().starts_with(message)) << c.error().display();
  }
}

TEST(Locale, SystemTagFromTheEnvironment) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    std::optional<std::string> tag;
  };
  // Traced from the cases: LC_ALL outranks LC_MESSAGES, which outranks LANG, and an empty value
  // counts as unset ("", "", "de_AT" gives de-AT). The part after '.' or '@' is dropped and '_'
  // becomes '-'. C or POSIX in the winning variable gives no tag rather than falling through, and
  // so does an environment with all three unset.
  const std::vector<Case> cases = {
      {nullptr, nullptr, "de_DE.UTF-8", "de-DE"},  {nullptr, "fr_FR@euro", "de_DE.UTF-8", "fr-FR"},
      {"en_GB.UTF-8", "fr_FR", "de_DE", "en-GB"},  {"", "", "de_AT", "de-AT"},
      {nullptr, nullptr, "C.UTF-8", std::nullopt}, {"POSIX", nullptr, "de_DE", std::nullopt},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    // Overwrite flag 1 replaces any earlier value; a null value removes the variable, so the case
    // means unset rather than empty.
    auto set = [](const char* name, const char* value) {
      if (value)
        ::setenv(name, value, 1);
      else
        ::unsetenv(name);
    };
    set("LC_ALL", c.lc_all);
    set("LC_MESSAGES", c.lc_messages);
    set("LANG", c.lang);
    EXPECT_EQ(system_locale_tag(), c.tag) << (c.lang ? c.lang : "(unset)");
  }
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::unsetenv("LANG");
}

// Order shown here: an exact match, then a match ignoring case, then the language subtag alone
// (de-AT and plain de both reach de-DE), and otherwise the default.
TEST(Locale, ChoiceFallsBackByLanguageThenToTheDefault) {
  const std::vector<std::string> available = {"en-US", "de-DE"};
  EXPECT_EQ(choose_locale("de-DE", available, "en-US"), "de-DE");
  EXPECT_EQ(choose_locale("de-de", available, "en-US"), "de-DE");
  EXPECT_EQ(choose_locale("de-AT", available, "en-US"), "de-DE");
  EXPECT_EQ(choose_locale("de", available, "en-US"), "de-DE");
  EXPECT_EQ(choose_locale("fr-FR", available, "en-US"), "en-US");
  EXPECT_EQ(choose_locale(std::nullopt, available, "en-US"), "en-US");
}

// install_system takes its locale from the environment, so LC_ALL and LC_MESSAGES are cleared
// first; a value left by the shell would otherwise outrank LANG.
TEST(I18nManager, InstallsTheSystemCatalogAndLooksUp) {
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::setenv("LANG", "de_DE.UTF-8", 1);
  ASSERT_TRUE(I18nManager::install_system("en-US", {{"en-US", kEnglish}, {"de-DE", kGerman}}));
  EXPECT_EQ(I18nManager::active_locale(), "de-DE");
  EXPECT_EQ(I18nManager::lookup("git-remote-running"), "Remote-Vorgang l\u00e4uft\u2026");
  // An unknown key looks up to itself, so a missing translation shows the key instead of an empty
  // string.
  EXPECT_EQ(I18nManager::lookup("unknown-key"), "unknown-key");

  ::setenv("LANG", "ja_JP.UTF-8", 1);
  ASSERT_TRUE(I18nManager::install_system("en-US", {{"en-US", kEnglish}, {"de-DE", kGerman}}));
  EXPECT_EQ(I18nManager::active_locale(), "en-US");
  EXPECT_EQ(I18nManager::lookup("git-remote-busy"),
            "Wait for the current remote operation to finish.");
  ::unsetenv("LANG");
}

// The active locale is de-DE, whose catalog lacks only-en; the lookup then consults the default
// en-US catalog before falling back to the key.
TEST(I18nManager, MissingKeysFallBackToTheDefaultCatalog) {
  ASSERT_TRUE(I18nManager::install(
      "en-US", {{"en-US", kEnglish + "only-en = English\n"}, {"de-DE", kGerman}}, "de-DE"));
  EXPECT_EQ(I18nManager::lookup("only-en"), "English");
}

TEST(I18nManager, FailedInstallKeepsThePreviousCatalog) {
  ASSERT_TRUE(I18nManager::install("en-US", {{"en-US", kEnglish}}, "en-US"));
  // This install fails on de-DE's first line, and the active locale afterwards shows that the
  // earlier en-US install was kept.
  auto failed =
      I18nManager::install("en-US", {{"en-US", kEnglish}, {"de-DE", "broken line\n"}}, "de-DE");
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().display().find("catalog de-DE line 1"), std::string::npos);
  EXPECT_EQ(I18nManager::active_locale(), "en-US");

  // A catalog for the chosen locale is not enough: an install without a catalog for the default
  // locale is refused.
  auto no_default = I18nManager::install("en-US", {{"de-DE", kGerman}}, "de-DE");
  ASSERT_FALSE(no_default.has_value());
  EXPECT_EQ(no_default.error().display(), "no catalog for the default locale en-US");
}

}  // namespace
}  // namespace varo_ui::i18n
