/*
 * Operates UI widgets the way a player would, by clicking, typing and tapping, and checks the
 * events and visible text that result. Widgets sit on objects below a canvas, and what a parent
 * object carries, such as a CanvasGroup or its active state, decides whether the widgets under it
 * react or show. Events run their subscribers during the call, so the tests read their counters
 * straight afterwards. The last test uses this to ask for a scene change from inside a click.
 */
#include "platform/engine/ui.h"

#include <gtest/gtest.h>

#include "platform/engine/device.h"
#include "platform/engine/scene.h"

using namespace engine;

namespace {

class UiTest : public ::testing::Test {
 protected:
  // Attaches without keeping the world position, so the child keeps its local placement under the
  // new parent.
  GameObject& Child(GameObject& parent, const std::string& name) {
    GameObject& go = GameObject::Create(name);
    go.transform().SetParent(&parent.transform(), false);
    return go;
  }
  Device device;
  DeviceScope scope{device};
  GameObject& canvas = GameObject::Create("Canvas");
};

TEST_F(UiTest, ButtonsClickOnlyWhenOperable) {
  GameObject& window = Child(canvas, "Window");
  CanvasGroup& group = window.AddComponent<CanvasGroup>();
  Button& button = Child(window, "Save").AddComponent<Button>();
  int clicks = 0;
  button.onClick.Subscribe(this, [&] { ++clicks; });
  // The first case has every condition on, and each other case switches off exactly one, so a
  // failure names the condition that was ignored. The group and the active flag belong to the
  // parent window, not to the button.
  struct Case {
    const char* what;
    bool interactable, groupInteractable, active;
    int clicks;
  };
  for (const Case& c : {Case{"operable", true, true, true, 1}, Case{"not interactable", false, true, true, 0},
                        Case{"group refuses", true, false, true, 0}, Case{"hidden", true, true, false, 0}}) {
    clicks = 0;
    button.interactable = c.interactable;
    group.interactable = c.groupInteractable;
    window.SetActive(c.active);
    // Click reports whether the press was accepted, which must agree with whether the handler ran.
    EXPECT_EQ(button.Click(), c.clicks == 1) << c.what;
    EXPECT_EQ(clicks, c.clicks) << c.what;
  }
}

TEST_F(UiTest, InputFieldsValidateLimitAndMask) {
  InputField& field = Child(canvas, "Password").AddComponent<InputField>();
  field.contentType = InputField::ContentType::Password;
  field.characterLimit = 5;
  std::vector<std::string> changes, ends;
  field.onValueChanged.Subscribe(this, [&](const std::string& s) { changes.push_back(s); });
  field.onEndEdit.Subscribe(this, [&](const std::string& s) { ends.push_back(s); });
  // Seven characters against a limit of 5: the last two are dropped without an event, leaving five
  // changes. The edit ends once, with the final text. Masking affects only what is displayed, one
  // star per character.
  field.Type("secret!");
  EXPECT_EQ(field.text(), "secre");
  EXPECT_EQ(field.displayText(), "*****");
  EXPECT_EQ(changes.size(), 5u);
  EXPECT_EQ(ends, (std::vector<std::string>{"secre"}));

  InputField& number = Child(canvas, "Kills").AddComponent<InputField>();
  number.contentType = InputField::ContentType::IntegerNumber;
  // The letter is dropped, and so is the second minus, because a sign is accepted only at the
  // front.
  number.Type("-1a2-3");
  EXPECT_EQ(number.text(), "-123");
  number.SetTextWithoutNotify("");
  number.placeholder = "Enter kills";
  // The placeholder shows only while the text is empty, which is why the field was cleared first.
  EXPECT_EQ(number.displayText(), "Enter kills");
}

TEST_F(UiTest, ValueWidgetsClampAndNotifyOnChange) {
  Slider& slider = Child(canvas, "Volume").AddComponent<Slider>();
  slider.minValue = 0;
  slider.maxValue = 10;
  slider.wholeNumbers = true;
  std::vector<float> values;
  slider.onValueChanged.Subscribe(this, [&](float v) { values.push_back(v); });
  slider.SetValue(3.4f);
  slider.SetValue(3.2f);  // rounds to the same value: no event
  slider.SetValue(42);
  // 3.4 rounds to 3 and is reported, 3.2 gives 3 again and is silent, and 42 is held at the
  // maximum 10.
  EXPECT_EQ(values, (std::vector<float>{3, 10}));

  Dropdown& dropdown = Child(canvas, "Map").AddComponent<Dropdown>();
  dropdown.AddOptions({"Warehouses", "Rooftop"});
  std::vector<int> picks;
  dropdown.onValueChanged.Subscribe(this, [&](int v) { picks.push_back(v); });
  dropdown.SetValue(1);
  // With two options the last index is 1, so this leaves Rooftop chosen and raises no second
  // event.
  dropdown.SetValue(9);
  EXPECT_EQ(picks, (std::vector<int>{1}));
  EXPECT_EQ(dropdown.captionText(), "Rooftop");

  Toggle& toggle = Child(canvas, "Bots").AddComponent<Toggle>();
  int flips = 0;
  toggle.onValueChanged.Subscribe(this, [&](bool) { ++flips; });
  // The tap gives the single event. The silent set then makes the state off whatever it was, so
  // setting off once more is no change and notifies nobody.
  toggle.Tap();
  toggle.SetIsOnWithoutNotify(false);
  toggle.SetIsOn(false);
  EXPECT_EQ(flips, 1);
}

TEST_F(UiTest, DumpShowsWhatAPersonSees) {
  Child(canvas, "Title").AddComponent<Text>().text = "Settings";
  Button& quit = Child(canvas, "Quit").AddComponent<Button>();
  quit.interactable = false;
  GameObject& hidden = Child(canvas, "Popup");
  // Zero alpha on the group hides the whole branch, so neither Popup nor its child Secret appears
  // in the dump.
  hidden.AddComponent<CanvasGroup>().alpha = 0.0f;
  Child(hidden, "Secret").AddComponent<Text>().text = "invisible";
  GameObject& closed = Child(canvas, "Closed");
  closed.SetActive(false);
  Text& disabled = Child(canvas, "Blank").AddComponent<Text>();
  disabled.text = "off";
  disabled.SetEnabled(false);
  // Each level is indented by two spaces. The inactive object is left out entirely, while a
  // disabled Text takes away only its own bracket and Blank keeps its line.
  EXPECT_EQ(DumpCanvas(canvas), "Canvas\n  Title [Text \"Settings\"]\n  Quit [Button (not interactable)]\n  Blank\n");
  EXPECT_FALSE(IsVisible(hidden.transform().GetChild(0)->gameObject()));
}

}  // namespace

// A button pressed between frames (a person at the terminal, a test) whose handler loads another
// scene: the load waits for the next frame, as it does for a touch during a frame, instead of
// freeing the button under its own handler.
TEST(UiPress, ASceneLoadFromAButtonPressedBetweenFramesWaitsForTheNextFrame) {
  Device device;
  DeviceScope scope(device);
  int handled = 0;
  device.scenes().RegisterScene("Menu", [&](Scene& s) {
    Button& button = s.CreateGameObject("Go").AddComponent<Button>();
    button.onClick.Subscribe(&button, [&] { Scenes().LoadScene("Next"); });
    button.onClick.Subscribe(&handled, [&] { ++handled; });  // runs after the load was asked for
  });
  device.scenes().RegisterScene("Next", [](Scene& s) { s.CreateGameObject("next"); });
  // Outside any handler the load takes effect at once, since the button is looked up on the next
  // line without a Step between.
  device.scenes().LoadScene("Menu");
  ASSERT_TRUE(GameObject::Find("Go")->GetComponent<Button>()->Click());
  // The second subscriber ran after the load was requested, so the button and its subscriber list
  // were still alive then.
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(device.scenes().GetActiveScene().name(), "Menu");
  device.Step(0.016f);
  EXPECT_EQ(device.scenes().GetActiveScene().name(), "Next");
  EXPECT_NE(GameObject::Find("next"), nullptr);
}
