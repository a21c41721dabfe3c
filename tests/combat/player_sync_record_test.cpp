// The player's state stream: the record's order and types on the wire, and bad packets.
#include <gtest/gtest.h>

#include "combat/player_sync_record.h"
#include "platform/net/transform_view.h"

namespace {

// The gun and the two states have different numbers, 7, 2 and 9, so swapped fields would show in
// the wire checks.
PlayerSyncRecord Sample() {
  PlayerSyncRecord r;
  r.HeadPos = {1, 2, 3};
  r.HeadRot = engine::Quaternion::Euler(0, 90, 0);
  r.m_state = PlayerState::Running;
  r.m_grounded = true;
  r.CurNetGun = 7;
  r.FPState = PlayerFPState::FireAiming;
  r.velocity = {0, -1, 6};
  return r;
}

TEST(PlayerSyncRecord, TravelsAfterThePoseBlocksInItsOrder) {
  net::Stream out(true);
  net::TransformView::Write(out, {5, 0, 5}, engine::Quaternion::identity(), {0, 0, 6});
  WritePlayerSync(out, Sample());
  const auto& v = out.values();
  // The pose takes indexes 0 to 2 and the record's seven values 3 to 9.
  ASSERT_EQ(v.size(), 10u);
  EXPECT_TRUE(v[3].is(net::ValueType::Vector3));
  EXPECT_TRUE(v[4].is(net::ValueType::Quaternion));
  // Enums travel as their numbers, Running as 2 and FireAiming as 9, so renumbering them changes
  // the wire format.
  EXPECT_EQ(v[5].AsInt(), 2);
  EXPECT_TRUE(v[6].AsBool());
  EXPECT_EQ(v[7].AsInt(), 7);
  EXPECT_EQ(v[8].AsInt(), 9);
  EXPECT_TRUE(v[9].is(net::ValueType::Vector3));

  net::Stream in(std::vector<net::Value>(v.begin(), v.end()));
  net::TransformView view;
  // The pose must be read first: it moves the shared stream on to index 3, where the record
  // begins.
  view.Read(in, net::MessageInfo{1, nullptr, 2.0, 1001});
  PlayerSyncRecord read;
  ASSERT_TRUE(ReadPlayerSync(in, read));
  EXPECT_EQ(read.HeadPos, Sample().HeadPos);
  EXPECT_EQ(read.HeadRot, Sample().HeadRot);
  EXPECT_EQ(read.m_state, PlayerState::Running);
  EXPECT_EQ(read.CurNetGun, 7);
  EXPECT_EQ(read.FPState, PlayerFPState::FireAiming);
  EXPECT_EQ(read.velocity, Sample().velocity);
  EXPECT_TRUE(view.hasState());
}

TEST(PlayerSyncRecord, AShortOrMistypedPacketLeavesTheRecordAlone) {
  PlayerSyncRecord kept = Sample();
  net::Stream shortPacket(std::vector<net::Value>{net::Value(net::Vec3{0, 0, 0})});
  EXPECT_FALSE(ReadPlayerSync(shortPacket, kept));
  net::Stream mistyped(true);
  WritePlayerSync(mistyped, PlayerSyncRecord{});
  // With no pose in front, index 2 is m_state. HeadPos and HeadRot before it are well typed, so
  // the reader meets the fault partway through.
  mistyped.values()[2] = net::Value(std::string("run"));
  net::Stream in(mistyped.values());
  EXPECT_FALSE(ReadPlayerSync(in, kept));
  EXPECT_EQ(kept.CurNetGun, 7);
}

}  // namespace
