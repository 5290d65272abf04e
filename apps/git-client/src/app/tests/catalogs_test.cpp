/*
 * Checks the message catalogs and the launch configuration. Each catalog case installs a locale
 * and compares one lookup, the busy text is read through a GitClientApp under German, and the
 * launch spec is checked for its identifier, options, window and registered action route. Tests
 * that install another locale reinstall en-US at the end, so later tests see the default catalog.
 */
#include <gtest/gtest.h>

#include "app/catalogs.hpp"
#include "app/launch_configuration.hpp"
#include "app_test_support.hpp"
#include "screenshots/sample_repository.hpp"
#include "varo_ui/i18n.hpp"

namespace git_client {
namespace {

using varo_ui::i18n::I18nManager;

// One expectation: after installing locale, looking up key must give exactly text.
struct CatalogCase {
  std::string locale;
  std::string key;
  std::string text;
};

TEST(Catalogs, EveryMessageInBothLanguages) {
  // Only the en-US and de-DE catalogs exist, as checked below, so the de-AT case expects the
  // German text and the fr-FR case the English one.
  const std::vector<CatalogCase> cases = {
      {"en-US", "git-remote-running", "Working with remote\xE2\x80\xA6"},
      {"en-US", "git-remote-busy", "Wait for the current remote operation to finish."},
      {"en-US", "git-remote-worker-stopped",
       "The remote worker stopped unexpectedly. Check repository state before retrying."},
      {"de-DE", "git-remote-running", "Remote-Vorgang l\xC3\xA4uft\xE2\x80\xA6"},
      {"de-DE", "git-remote-busy", "Warte, bis der aktuelle Remote-Vorgang abgeschlossen ist."},
      {"de-DE", "git-remote-worker-stopped",
       "Der Remote-Prozess wurde unerwartet beendet. Pr\xC3\xBC"
       "fe den Repository-Zustand vor einem erneuten Versuch."},
      {"de-AT", "git-remote-busy", "Warte, bis der aktuelle Remote-Vorgang abgeschlossen ist."},
      {"fr-FR", "git-remote-busy", "Wait for the current remote operation to finish."},
  };
  for (const auto& c : cases) {
    // ASSERT stops at the first failed install, so later cases are never compared against a
    // catalog left over from an earlier one.
    ASSERT_TRUE(I18nManager::install(DEFAULT_LOCALE, message_catalogs(), c.locale));
    EXPECT_EQ(I18nManager::lookup(c.key), c.text) << c.locale << " " << c.key;
  }
  // The catalog list must hold exactly two entries, in this order.
  ASSERT_EQ(message_catalogs().size(), 2u);
  EXPECT_EQ(message_catalogs()[0].first, "en-US");
  EXPECT_EQ(message_catalogs()[1].first, "de-DE");
  ASSERT_TRUE(I18nManager::install(DEFAULT_LOCALE, message_catalogs(), "en-US"));
}

TEST(Catalogs, TheBusyRefusalSpeaksTheUsersLanguage) {
  app_testing::CleanEnvironment clean;
  ASSERT_TRUE(I18nManager::install(DEFAULT_LOCALE, message_catalogs(), "de-DE"));
  // localized reads whichever catalog is installed, so the German text proves the running message
  // is not fixed in English.
  GitClientApp app(sample_snapshot());
  EXPECT_EQ(app.localized(RemoteText::Running), "Remote-Vorgang l\xC3\xA4uft\xE2\x80\xA6");
  ASSERT_TRUE(I18nManager::install(DEFAULT_LOCALE, message_catalogs(), "en-US"));
}

TEST(LaunchConfiguration, IdentifierOptionsAndWindow) {
  auto spec = make_launch_spec();
  EXPECT_EQ(spec.app_id, "org.varo.gitclient");
  EXPECT_EQ(spec.value_options, (std::vector<std::string>{"--stage-commit", "--shots-narrow"}));
  EXPECT_EQ(spec.initial_size().width, 1280);
  EXPECT_EQ(spec.initial_size().height, 800);
  EXPECT_FALSE(spec.start_fullscreen);
  EXPECT_TRUE(spec.input_method);
  EXPECT_TRUE(spec.hidpi);

  // configure is applied to a real App; it must route git_client.action but not
  // git_client.operation, which these tests reach through dispatch_operation instead.
  varo_ui::app::App app(spec.app_id);
  spec.configure(app);
  EXPECT_EQ(app.window_title(), "Git Client");
  EXPECT_TRUE(app.action_registry().handles("git_client.action"));
  EXPECT_FALSE(app.action_registry().handles("git_client.operation"));
}

TEST(LaunchConfiguration, NoOptionMeansANormalLaunch) {
  // An empty argument list parsed with the two value options sets neither option, so pre_launch
  // must leave the launch to the normal path.
  auto args = varo_ui::launch::LaunchArgs::parse({}, {"--stage-commit", "--shots-narrow"});
  ASSERT_TRUE(args);
  EXPECT_EQ(pre_launch(*args).kind, varo_ui::launch::PreLaunchOutcome::Kind::NotHandled);
}

}  // namespace
}  // namespace git_client
