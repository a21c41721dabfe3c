/*
 * Follows JSON assets from files in a data directory to typed objects, asynchronous requests and
 * instantiated templates. A device turns an asset into a typed record once and then hands out the
 * same pointer, while the parsed JSON beneath is shared between devices that read equal text.
 * Tests write their files first, then build a device on that directory and make it current, since
 * Resources works on the current device. Failures come back as null together with an error in the
 * device's log.
 */
#include "platform/engine/resources.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/scene.h"
#include "temp_dir.h"

using namespace engine;

namespace {

struct Catalogue {
  std::string title;
  int maps = 0;
};
// nlohmann::json finds this function by argument lookup, so it has to stay in the namespace of
// Catalogue. A missing or non-string title throws; a missing maps gives 0.
void from_json(const nlohmann::json& j, Catalogue& c) {
  j.at("title").get_to(c.title);
  c.maps = j.value("maps", 0);
}

class ResourcesTest : public ::testing::Test {
 protected:
  // The name may hold a folder, as in "templates/Crate", hence the creation of the parent
  // directory. An existing file is overwritten.
  void Write(const std::filesystem::path& data, const std::string& name, const std::string& text) {
    std::filesystem::create_directories((data / name).parent_path());
    std::ofstream(data / (name + ".json")) << text;
  }
  DeviceOptions Options(const std::filesystem::path& data) {
    DeviceOptions options;
    options.dataDir = data;
    return options;
  }
  TempDir dir;
};

TEST_F(ResourcesTest, TypedAssetIsLoadedOnceAndKeptPerDevice) {
  Write(dir.path(), "GameData", R"({"title": "first", "maps": 6})");
  Device device(Options(dir.path()));
  DeviceScope scope(device);
  Catalogue* data = Resources::Load<Catalogue>("GameData");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->title, "first");
  EXPECT_EQ(data->maps, 6);
  data->maps = 7;  // the game may change its loaded asset; everyone sees the same object
  // The file changes after the load. The same pointer and the value 7 below show that the second
  // Load neither reads the disk again nor rebuilds the record; a reload would have given maps 0.
  Write(dir.path(), "GameData", R"({"title": "second"})");
  EXPECT_EQ(Resources::Load<Catalogue>("GameData"), data);
  EXPECT_EQ(Resources::Load<Catalogue>("GameData")->maps, 7);
}

TEST_F(ResourcesTest, ProblemsAreLoggedWithTheFileAndAnswerNull) {
  Write(dir.path(), "Broken", R"({"title": )");
  Write(dir.path(), "WrongType", R"({"title": 12})");
  Device device(Options(dir.path()));
  DeviceScope scope(device);
  struct Case {
    const char* name;
    const char* logged;
  };
  // The cases fail at different stages: text that does not parse, text that parses but does not
  // convert to Catalogue, a file that does not exist, and a name refused before it is used as a
  // path.
  for (const Case& c : {Case{"Broken", "Broken.json"}, Case{"WrongType", "WrongType.json"},
                        Case{"Missing", "Missing.json"}, Case{"../outside", "not a valid asset name"}}) {
    // Without clearing, a message from an earlier case could satisfy this one. It also makes the
    // count after the loop speak for the last case alone.
    device.log().Clear();
    EXPECT_EQ(Resources::Load<Catalogue>(c.name), nullptr) << c.name;
    EXPECT_TRUE(device.log().Contains(c.logged, LogLevel::Error)) << c.name;
  }
  EXPECT_TRUE(device.log().entries().size() == 1);
}

TEST_F(ResourcesTest, AsyncLoadCompletesOverFrames) {
  Write(dir.path(), "ShopData", R"({"title": "shop"})");
  Device device(Options(dir.path()));
  DeviceScope scope(device);
  // A request needs two frames: nothing is ready on return, the first Step brings partial progress
  // and the second completes it.
  auto request = Resources::LoadAsync("ShopData");
  EXPECT_FALSE(request->isDone());
  EXPECT_EQ(request->Get<Catalogue>(), nullptr);
  device.Step(0.02f);
  EXPECT_FALSE(request->isDone());
  EXPECT_GT(request->progress(), 0.0f);
  device.Step(0.02f);
  ASSERT_TRUE(request->isDone());
  EXPECT_EQ(request->progress(), 1.0f);
  ASSERT_NE(request->Get<Catalogue>(), nullptr);
  EXPECT_EQ(request->Get<Catalogue>()->title, "shop");
  // Asynchronous and direct loads end at the same object, so a change made through one is seen
  // through the other.
  EXPECT_EQ(request->Get<Catalogue>(), Resources::Load<Catalogue>("ShopData"));

  auto missing = Resources::LoadAsync("Nothing");
  device.Step(0.02f);
  device.Step(0.02f);
  // A failed request still becomes done, with a null asset, so code that waits for isDone does not
  // hang.
  EXPECT_TRUE(missing->isDone());
  EXPECT_EQ(missing->asset(), nullptr);
}

TEST_F(ResourcesTest, DevicesKeepTheirOwnAssets) {
  TempDir other;
  Write(dir.path(), "GameData", R"({"title": "a"})");
  Write(other.path(), "GameData", R"({"title": "b"})");
  Device a(Options(dir.path())), b(Options(other.path()));
  Catalogue* fromA;
  {
    DeviceScope scope(a);
    fromA = Resources::Load<Catalogue>("GameData");
  }
  DeviceScope scope(b);
  Catalogue* fromB = Resources::Load<Catalogue>("GameData");
  // The first pointer is used after its scope has closed. That works because the record belongs to
  // device a, which is still alive, and not to the scope.
  ASSERT_TRUE(fromA && fromB);
  EXPECT_NE(fromA, fromB);
  EXPECT_EQ(fromA->title, "a");
  EXPECT_EQ(fromB->title, "b");
}

// Devices that read the same text share one parsed document, which outlives the device that
// parsed it; a different text (another data folder, a given asset text) is a document of its own.
TEST_F(ResourcesTest, DevicesShareTheDocumentOfTheSameText) {
  TempDir other;
  Write(dir.path(), "GameData", R"({"title": "a", "maps": 3})");
  Write(other.path(), "GameData", R"({"title": "b"})");
  DeviceOptions given = Options(dir.path());
  // A text given in the options takes the place of the file, even though the data directory holds
  // a GameData.json too.
  given.assetTexts["GameData"] = R"({"title": "given"})";
  // Held by pointer so that it can be destroyed in the middle of the test.
  auto first = std::make_unique<Device>(Options(dir.path()));
  Device second(Options(dir.path())), elsewhere(Options(other.path())), withText(given);
  auto json = [](Device& device) {
    DeviceScope scope(device);
    return Resources::LoadJson("GameData");
  };
  const nlohmann::json* shared = json(*first);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(json(second), shared);
  first.reset();
  EXPECT_EQ((*json(second))["maps"], 3) << "still there after the first device went";
  EXPECT_EQ((*json(elsewhere))["title"], "b");
  EXPECT_EQ((*json(withText))["title"], "given");
  // Typed records stay per device: the game may change its own.
  DeviceScope scope(second);
  Catalogue* mine = Resources::Load<Catalogue>("GameData");
  ASSERT_NE(mine, nullptr);
  mine->maps = 9;
  Device third(Options(dir.path()));
  DeviceScope thirdScope(third);
  // The record of the second device now says 9. A third device still gets 3, because its own
  // record is converted from the shared document, which typed changes do not touch.
  EXPECT_EQ(Resources::Load<Catalogue>("GameData")->maps, 3);
}

// Where Part::Awake writes. It must point at a live vector before any Part wakes; the template
// test aims it at a local one.
std::vector<std::string>* journal = nullptr;

// Records at the moment it wakes its x position and how many Parts the whole tree holds, counted
// from the topmost ancestor. That makes the state of construction visible from inside Awake.
struct Part : Behaviour {
  std::string id;
  explicit Part(std::string i) : id(std::move(i)) {}
  void Awake() override {
    journal->push_back(id + ":Awake at " + std::to_string(static_cast<int>(transform().position().x)) + " parts " +
                       std::to_string(transform().root().gameObject().GetComponentsInChildren<Part>().size()));
  }
};

TEST_F(ResourcesTest, TemplatesBuildTheWholeTreeBeforeItWakes) {
  std::vector<std::string> log;
  journal = &log;
  Write(dir.path(), "templates/Crate", R"({"label": "ammo"})");
  // Registered before the device is built, so the registry does not depend on a current device.
  // The builder receives the new root and the parsed content of templates/Crate.json, and hangs
  // the lid below the root itself.
  RegisterTemplate("Crate", [](GameObject& root, const nlohmann::json& data) {
    root.AddComponent<Part>("root");
    GameObject& lid = GameObject::Create(data.value("label", "none"));
    lid.transform().SetParent(&root.transform(), false);
    lid.AddComponent<Part>("lid");
  });
  Device device(Options(dir.path()));
  DeviceScope scope(device);
  GameObject& holder = GameObject::Create("holder");
  holder.transform().SetPosition({10, 0, 0});
  // The position is in world space: under a holder at x = 10 the crate still ends at 3, which
  // leaves it a local x of -7.
  GameObject* crate = Instantiate("Crate", {3, 0, 0}, Quaternion::identity(), &holder.transform());
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->name(), "Crate(Clone)");
  EXPECT_EQ(crate->transform().parent(), &holder.transform());
  EXPECT_EQ(crate->transform().position(), Vector3(3, 0, 0));
  ASSERT_EQ(crate->transform().childCount(), 1);
  EXPECT_EQ(crate->transform().GetChild(0)->gameObject().name(), "ammo") << "template data reached the builder";
  // If the root woke as soon as its Part was added, it would count 1 part. Both see 2 parts and x
  // = 3, so building, parenting and placing all come before the first Awake, and the root wakes
  // before its child.
  EXPECT_EQ(log, (std::vector<std::string>{"root:Awake at 3 parts 2", "lid:Awake at 3 parts 2"}));

  EXPECT_EQ(Instantiate("NoSuchTemplate", {0, 0, 0}, Quaternion::identity()), nullptr);
  EXPECT_TRUE(device.log().Contains("NoSuchTemplate", LogLevel::Error));
  EXPECT_TRUE(HasTemplate("Crate"));
}

}  // namespace
