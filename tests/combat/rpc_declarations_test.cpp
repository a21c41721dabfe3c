// The declared RPCs on the wire: a call packs the same bytes the game has always sent (peers of
// an older build read them), and a declaration's optional tail accepts calls without it while
// a call of the wrong shape is logged and never reaches the handler.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "combat/kill_feed.h"
#include "combat/player_damage_manager.h"
#include "platform/engine/device.h"
#include "platform/net/wire.h"

namespace {

// Compares packed call arguments byte for byte as hex text, then feeds argument lists to a
// declaration's handler and watches what comes out. Pack turns typed arguments into net::Value
// items, which Hex encodes back to back into one string. The second test goes the other way: a
// table of calls runs through Handler, and a counter, the flag and the device log show whether the
// call got through.
std::string Hex(const std::vector<net::Value>& args) {
  std::vector<uint8_t> bytes;
  for (const net::Value& v : args) net::EncodeValue(v, bytes);
  std::string text;
  char digits[3];
  for (uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    text += digits;
  }
  return text;
}

// A value is a one-byte type tag followed by little-endian data, so 12.5f (0x41480000) reads 04
// 00004841. Strings put a four-byte length before their characters: "Human1" is 06 06000000
// 48756d616e31.
TEST(RpcDeclarations, CallsPackTheBytesPeersAlreadyRead) {
  // float, string, the cause as an int, a 3-vector, bool, int, a player reference.
  EXPECT_EQ(Hex(vx_PlayerDamageManager::kSyncDamage.Pack(12.5f, "Human1", static_cast<int>(DamageCause::Explosion),
                                                          engine::Vector3{1, -2, 0.5f}, true, 7, net::PlayerRef{3})),
            "0400004841060600000048756d616e310303000000070000803f000000c00000003f010103070000000b03000000");
  EXPECT_EQ(Hex(vx_KillFeed::kAddNewKillFeed.Pack("a", "b", "c", "Delta", 4, 1, true)),
            "060100000061060100000062060100000063060500000044656c7461030400000003010000000101");
}

// For a call that must not be delivered, headShotKill stays false because the handler never sets
// it. A null logged means that no warning may appear.
struct FeedCall {
  const char* what;
  std::vector<net::Value> args;
  bool delivered;
  bool headShotKill;
  const char* logged;
};

TEST(RpcDeclarations, AnOptionalTailMayBeLeftOutAndAWrongShapeIsLogged) {
  using V = net::Value;
  const std::vector<V> six{V("a"), V("b"), V("c"), V("Delta"), V(int32_t{4}), V(int32_t{1})};
  // Copies the six arguments on each use, so one case's extra values don't leak into the next.
  auto with = [&](std::vector<V> extra) {
    std::vector<V> args = six;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  // Argument numbers in the messages count from zero: the gun id is argument 4, the flag argument
  // 6.
  const std::vector<FeedCall> calls = {
      {"six arguments, the older form", six, true, false, nullptr},
      {"seven arguments", with({V(true)}), true, true, nullptr},
      {"five arguments", {six.begin(), six.end() - 1}, false, false, "expected 6 to 7 arguments, got 5"},
      {"eight arguments", with({V(true), V(true)}), false, false, "expected 6 to 7 arguments, got 8"},
      {"a string for the gun id", {V("a"), V("b"), V("c"), V("Delta"), V("4"), V(int32_t{1})}, false, false,
       "argument 4 has the wrong type"},
      {"an int for the head-shot flag", with({V(int32_t{1})}), false, false, "argument 6 has the wrong type"},
  };
  for (const FeedCall& call : calls) {
    // A new device for each case starts with its own log, so an earlier warning can't satisfy or
    // spoil this check.
    engine::Device device(engine::DeviceOptions{"feed", 1, {}, {}});
    engine::DeviceScope scope(device);
    int delivered = 0;
    bool headShotKill = false;
    net::RpcHandler handler = vx_KillFeed::kAddNewKillFeed.Handler(
        [&](const std::string&, const std::string&, const std::string&, const std::string&, int, int, bool flag) {
          ++delivered;
          headShotKill = flag;
        });
    handler(call.args, net::MessageInfo{});
    EXPECT_EQ(delivered, call.delivered ? 1 : 0) << call.what;
    EXPECT_EQ(headShotKill, call.headShotKill) << call.what;
    if (call.logged) {
      EXPECT_TRUE(device.log().Contains(std::string("RPC \"AddNewKillFeed\" not delivered: ") + call.logged,
                                        engine::LogLevel::Warning))
          << call.what;
    } else {
      EXPECT_EQ(device.log().Count(engine::LogLevel::Warning), 0u) << call.what;
    }
  }
}

}  // namespace
