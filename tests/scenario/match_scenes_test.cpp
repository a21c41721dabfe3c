// Every map of the catalogue registers as a match scene; a missing map is named, not fatal.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/scenes/match_scene.h"
#include "match/game_data.h"
#include "platform/engine/device.h"

namespace {

// RegisterMatchScenes returns the names it could not register, so an empty result means the whole
// catalogue went in. The test then appends an entry with no map behind it and repeats the call.
TEST(MatchScenes, EveryCatalogueMapRegistersAndAMissingOneIsReported) {
  engine::DeviceOptions options;
  options.dataDir = VXFPS_DATA_DIR;
  engine::Device device(options);
  engine::DeviceScope scope(device);
  ASSERT_NE(vx_GameData::Instance(), nullptr);
  EXPECT_TRUE(RegisterMatchScenes(device.scenes()).empty());
  for (const auto& scene : vx_GameData::Instance()->AllScenes) EXPECT_TRUE(device.scenes().HasScene(scene.RealSceneName));
  EXPECT_EQ(vx_GameData::Instance()->AllScenes.size(), 6u);

  vx_GameData::Instance()->AllScenes.push_back({});
  vx_GameData::Instance()->AllScenes.back().RealSceneName = "NoSuchMap";
  // The six real maps are registered by now, so a second registration must not report them either.
  EXPECT_EQ(RegisterMatchScenes(device.scenes()), std::vector<std::string>{"NoSuchMap"});
  EXPECT_FALSE(device.scenes().HasScene("NoSuchMap"));
}

}  // namespace
