/*
 * Tests transport scheme registration: the application-wide registration gives the same outcome on
 * repeated calls, and a list of schemes is registered in order, stopping at the first failure
 * without undoing the ones before it.
 */
#include <gtest/gtest.h>

#include <array>

#include "transport/transport_registration.hpp"

namespace git_client {
namespace {

// Always fails, so any transport these test schemes built would refuse; the tests only register
// schemes.
int refusing_factory(git_transport**, git_remote*, void*) {
  return -1;
}

TEST(TransportRegistration, OutcomeIsRememberedAcrossCalls) {
  auto first = register_transports();
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(register_transports());
}

TEST(TransportRegistration, FirstFailureStopsSequenceAndKeepsEarlierSchemes) {
  // The repeated name makes the second registration fail, since the scheme is already registered
  // by then.
  const std::array<TransportScheme, 3> schemes{{
      {"gc-test-one", refusing_factory},
      {"gc-test-one", refusing_factory},
      {"gc-test-two", refusing_factory},
  }};
  auto outcome = register_transport_schemes(schemes);
  ASSERT_FALSE(outcome);
  EXPECT_FALSE(outcome.error().empty());
  EXPECT_NE(outcome.error().find("gc-test-one"), std::string::npos) << outcome.error();
  // The first registration stayed; the third was never attempted.
  EXPECT_EQ(git_transport_unregister("gc-test-one"), 0);
  // A negative result means the third scheme was never registered.
  EXPECT_LT(git_transport_unregister("gc-test-two"), 0);
}

}  // namespace
}  // namespace git_client
