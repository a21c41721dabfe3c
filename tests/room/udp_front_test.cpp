// The server's UDP socket: the buffer size it is given (within the system's cap), and why a bind failed.
#include <gtest/gtest.h>

#include "room/udp_front.h"

TEST(UdpFront, SocketBuffersTakeTheSetting) {
  // Sizes under Linux's stock net.core.rmem_max / wmem_max (212992), so any machine grants them.
  for (size_t bytes : {size_t{96} * 1024, size_t{160} * 1024}) {
    room::UdpFront front;
    auto listening = front.Listen("127.0.0.1", 0, 4, 65536, 5.0, bytes);
    ASSERT_TRUE(listening) << listening.error();
    EXPECT_EQ(front.socketBuffers().receive, bytes);
    EXPECT_EQ(front.socketBuffers().send, bytes);
  }
}

// A port that can't be had is refused with the system's reason, for the operator to act on.
TEST(UdpFront, ABindThatFailsSaysWhy) {
  room::UdpFront first;
  ASSERT_TRUE(first.Listen("127.0.0.1", 0, 4, 65536, 5.0, 96 * 1024));
  room::UdpFront second;
  auto taken = second.Listen("127.0.0.1", first.port(), 4, 65536, 5.0, 96 * 1024);
  ASSERT_FALSE(taken);
  EXPECT_NE(taken.error().find("Address already in use"), std::string::npos) << taken.error();
}
