// The weapon customizer screen: the list of customizable weapons (locked when not bought or
// above the player's level), the weapon model shown separated with its slot buttons, the
// option lists of a slot and the camo list (locked camos previewed, unlocked by a rewarded
// advertisement), random choice, and every choice stored at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "economy/customizer.h"
#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "services/rewarded_video_receiver.h"

namespace engine {
class Animator;
class AudioSource;
class GameObject;
class Image;
class Text;
class Transform;
}  // namespace engine

// One weapon of the list.
class vx_CustomizerInfoButton : public engine::Behaviour {
 public:
  std::string WeaponName;
  bool unlocked = true;
  engine::Handle<engine::GameObject> LockMark;
};

// One option of a slot list, or one camo.
class vx_AttachmentInfoButton : public engine::Behaviour {
 public:
  bool isCamo = false;
  int Slot = 0;  // vx_AttachType of an attachment
  AttachInfo Info;
  std::string WeaponName;  // of a camo
  int ID = 0;
  engine::Handle<engine::GameObject> LockMark;
};

class vx_CustomizerManager : public engine::Behaviour, public vx_RewardedVideoReceiver {
 public:
  static constexpr float kSaveLock = 0.5f;
  static constexpr float kAdvertisementLock = 2.0f;

  void Start() override;
  void Update() override;

  // ---- bound to the screen
  void Separate();
  void AutoRotate();
  void Randomize();
  void ADButton();
  void Exit();
  void ClassScene();
  // ---- called by buttons
  void Active_Custom(const std::string& name);
  void ChangeAttachWindow(int type);
  void ShowCamos(const std::string& weapon);
  void OnSelectAttachment(int type, int ID);
  void OnSelectCamo(int ID, bool save, vx_AttachmentInfoButton* button);
  // ---- a rewarded advertisement paid out
  void Reward();
  void OnRewardedVideo(int /*rewardType*/) override { Reward(); }
  void HideLoading() { isLoading = false; }

  // Whether the weapon list unlocks a weapon: its price is 0, or it is bought and its level
  // reached. Every weapon is unlocked without an account store.
  bool IsWeaponUnlocked(const std::string& weaponName) const;

  // ---- scene values
  std::string ReturnScene = "MainMenu";
  std::string classScene = "ClassCustomizer";
  std::vector<engine::Handle<vx_Customizer>> AllCustom;
  engine::Handle<engine::GameObject> loading;
  engine::Handle<engine::Image> LoadingRect;
  engine::Handle<engine::GameObject> adButton;
  engine::Handle<engine::Text> SeparateText, AutoRotateText;
  engine::Handle<engine::Transform> m_Manager;
  engine::Handle<engine::Animator> RootAnim;
  engine::Handle<engine::Transform> CustomizerPanel, AttachPanel, CamoPanel;
  engine::Handle<engine::AudioSource> Source;
  engine::AudioClip AttachSound{"customizer_attach", 0.3f};
  engine::AudioClip OnChangeAttachmentSound{"customizer_change_attachment", 0.2f};
  engine::AudioClip OnChangeCamoSound{"customizer_change_camo", 0.2f};
  // The account store's purchase test for a weapon id; none without an account store.
  std::function<bool(int weaponId)> isWeaponBought;

  // ---- state
  engine::Handle<vx_Customizer> CurrentCustomizer;
  std::string CurrentName;
  bool isLoading = false;
  engine::Handle<vx_AttachmentInfoButton> infoBut;
  std::vector<engine::Handle<engine::GameObject>> cacheButtons;
  std::vector<engine::Handle<vx_CustomizerInfoButton>> WeaponButtons;

 private:
  void BuildWeaponList();
  void Open(const std::string& name);
  void MakeCurrent(vx_Customizer* model);
  // Removes the option and camo buttons; with `camoCheck`, a previewed locked camo gives way to
  // the stored one.
  void RemoveOptionButtons(bool camoCheck);
  engine::GameObject& OptionButton(engine::Transform& panel, const std::string& label, int index, bool selectable,
                                   bool locked);
  void Save();
  void SetLoading(float seconds);
  void ShowAdButton(bool shown);
  void Play(const engine::AudioClip& clip);
  void RefreshTexts();
  void LoadScene(const std::string& scene);
};
