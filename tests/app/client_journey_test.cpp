// Whole clients in one process: two devices, each a user autopilot, go from the start screen
// through consent, guest sign-in and the lobby into a shared match and back to the lobby, twice,
// every scene change through the loading scene; a second launch on the same storage skips the
// consent panel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

#include "app/client_runner.h"

namespace {

constexpr const char* kLoading = "LoadingScene";

class ClientJourney : public testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("vxfps-journey-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(home_);
    setenv("XDG_DATA_HOME", home_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  ClientOptions Client(const std::string& storage) {
    ClientOptions options;
    options.roundSeconds = 60;
    options.dataDir = home_ / storage;
    options.room = "Journey";
    return options;
  }

  // The events of each device, in order.
  std::map<std::string, std::vector<ClientEvent>> Run(const std::vector<ClientOptions>& clients, int expected = 0) {
    std::map<std::string, std::vector<ClientEvent>> events;
    std::string error;
    const int status = RunClients(clients, [&](const ClientEvent& e) { events[e.device].push_back(e); }, error);
    EXPECT_EQ(status, expected) << error;
    return events;
  }

  static std::vector<std::string> Scenes(const std::vector<ClientEvent>& events) {
    std::vector<std::string> scenes;
    for (const ClientEvent& e : events)
      if (e.kind == "scene") scenes.push_back(e.text);
    return scenes;
  }

  static std::vector<const ClientEvent*> Of(const std::vector<ClientEvent>& events, const std::string& kind) {
    std::vector<const ClientEvent*> found;
    for (const ClientEvent& e : events)
      if (e.kind == kind) found.push_back(&e);
    return found;
  }

  std::filesystem::path home_;
};

TEST_F(ClientJourney, TwoDevicesPlayTwoSharedMatchesAndEveryChangeGoesThroughLoading) {
  ClientOptions first = Client("first"), second = Client("second");
  first.matches = second.matches = 2;
  const auto events = Run({first, second});
  ASSERT_EQ(events.size(), 2u);
  for (const auto& [device, own] : events) {
    SCOPED_TRACE(device);
    const std::vector<std::string> scenes = Scenes(own);
    // Between the matches the person fits an attachment at the weapon customizer.
    const std::vector<std::string> expected = {"Init",     kLoading, "Login",      kLoading, "MainMenu",
                                               kLoading,   "Warehouses", kLoading, "MainMenu", kLoading,
                                               "Customizer", kLoading, "MainMenu", kLoading,
                                               "Warehouses", kLoading, "MainMenu"};
    EXPECT_EQ(scenes, expected);
    EXPECT_EQ(Of(own, "customize").size(), 1u);
    ASSERT_EQ(Of(own, "consent").size(), 1u);
    EXPECT_EQ(Of(own, "consent")[0]->fields["accepted"], true);
    ASSERT_EQ(Of(own, "sign_in").size(), 1u);
    EXPECT_EQ(Of(own, "sign_in")[0]->fields["guest"], true);
    EXPECT_EQ(Of(own, "result").size(), 2u);
    EXPECT_EQ(Of(own, "lobby").size(), 2u);
    EXPECT_EQ(Of(own, "done").size(), 1u);
  }
  // Each match is one room: made by one device, joined by the other.
  const auto rooms1 = Of(events.at("Client1"), "room"), rooms2 = Of(events.at("Client2"), "room");
  ASSERT_EQ(rooms1.size(), 2u);
  ASSERT_EQ(rooms2.size(), 2u);
  for (int match = 0; match < 2; ++match) {
    EXPECT_EQ(rooms1[match]->fields["room"], rooms2[match]->fields["room"]);
    EXPECT_NE(rooms1[match]->fields["created"], rooms2[match]->fields["created"]);
  }
  EXPECT_NE(rooms1[0]->fields["room"], rooms1[1]->fields["room"]);
}

// The consent answer is kept in the device's storage: a second launch shows no panel.
TEST_F(ClientJourney, ASecondLaunchOnTheSameStorageSkipsTheConsentPanel) {
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "refused");
    ClientOptions client = Client(accept ? "accepting" : "refusing");
    client.acceptConsent = accept;
    client.matches = 0;
    const auto firstLaunch = Run({client});
    ASSERT_EQ(Of(firstLaunch.at("Client1"), "consent").size(), 1u);
    EXPECT_EQ(Of(firstLaunch.at("Client1"), "consent")[0]->fields["accepted"], accept);
    const auto secondLaunch = Run({client});
    EXPECT_TRUE(Of(secondLaunch.at("Client1"), "consent").empty());
    EXPECT_EQ(Scenes(secondLaunch.at("Client1")).back(), "MainMenu");
  }
}

TEST_F(ClientJourney, AnUnknownMapIsABadOption) {
  ClientOptions client = Client("bad");
  client.map = "Atlantis";
  std::string error;
  EXPECT_EQ(RunClients({client}, [](const ClientEvent&) {}, error), kClientBadOptions);
  EXPECT_NE(error.find("no map named \"Atlantis\" (maps: Warehouses"), std::string::npos) << error;
}

}  // namespace
