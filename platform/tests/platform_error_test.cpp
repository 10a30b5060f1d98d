/*
 * Checks how errno values map to system and socket error numbers, which can differ for one errno,
 * and how two getaddrinfo failures map to socket errors. An unknown errno must give a general
 * failure.
 */
#include "kvx/platform/platform_error.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <netdb.h>

namespace kvx::platform {
namespace {

TEST(PlatformError, ErrnoMapsToTheOriginalNumbers) {
  struct Case {
    int errnoValue;
    uint32_t system;
    uint32_t socket;
  } cases[] = {
      {0, 0, error::kWsaInvalid},
      {ENOENT, 2, error::kWsaInvalid},
      {EACCES, 5, 10013},
      {EINVAL, 87, 10022},
      {ECONNRESET, error::kOperationAborted, 10054},
      {ETIMEDOUT, 1460, 10060},
      {ECONNREFUSED, error::kNotReady, 10061},
      {EADDRINUSE, error::kBusy, 10048},
      {EWOULDBLOCK, error::kNotReady, 10035},
      {12345, error::kGenFailure, 10022},  // unknown
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fromErrno(c.errnoValue), c.system) << c.errnoValue;
    // For errno 0 only the system number is checked; the socket column is a filler.
    if (c.errnoValue != 0) {
      EXPECT_EQ(socketErrorFromErrno(c.errnoValue), c.socket) << c.errnoValue;
    }
  }
  EXPECT_EQ(socketErrorFromAddrInfo(EAI_NONAME), 11001u);
  EXPECT_EQ(socketErrorFromAddrInfo(EAI_AGAIN), 11002u);
}

}  // namespace
}  // namespace kvx::platform
