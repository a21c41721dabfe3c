// One device's combat frame: 16 players with their hit boxes and weapon managers in an offline
// scene, 8 of them holding a machine gun's trigger towards the others, so bullets are always in
// flight and each casts one ray per frame. The magazines never run dry, so the load is steady.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/templates/weapon_models.h"
#include "app/templates/player_combat.h"
#include "combat/gun.h"
#include "combat/gun_manager.h"
#include "combat/player_damage_manager.h"
#include "foundation/update_manager.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"

namespace {

constexpr int kPlayers = 16;
constexpr int kShooters = 8;
constexpr float kFrame = 1.0f / 60.0f;

void BM_CombatFrame(benchmark::State& state) {
  engine::Device device(engine::DeviceOptions{"bench", 1, {}, {}});
  engine::DeviceScope scope(device);
  engine::GameObject::Create("UpdateManager").AddComponent<vx_UpdateManager>();
  AddCombatPool();
  std::vector<vx_Gun*> rifles;
  for (int i = 0; i < kPlayers; ++i) {
    // Two lines 30 m apart, facing each other; the shooters stand in the first line.
    const bool shooter = i < kShooters;
    engine::GameObject& root = engine::GameObject::Create("Player" + std::to_string(i));
    root.transform().SetPosition({static_cast<float>(i % kShooters) * 2.0f, 0, shooter ? 0.0f : 30.0f});
    root.transform().SetRotation(engine::Quaternion::Euler(0, shooter ? 0.0f : 180.0f, 0));
    vx_PlayerDamageManager& health = AddPlayerCombat(root, PlayerClass::Assault);
    health.DamageEnabled = false;
  }
  device.Step(kFrame);
  for (vx_GunManager* weapons : engine::FindObjectsOfType<vx_GunManager>()) {
    if (weapons->transform().root().position().z > 1) {
      weapons->BlockAllWeapons();  // the targets hold their fire
      continue;
    }
    if (vx_Gun* gun = weapons->GetCurrentWeapon()) rifles.push_back(gun);
  }
  engine::Input::SetButton("Fire", true);
  device.Step(kFrame);
  for (auto _ : state) {
    for (vx_Gun* rifle : rifles) {
      rifle->SetBulletsLeft(rifle->bulletsPerClip);
      rifle->RecoilAmount = 0;
    }
    device.Step(kFrame);
  }
  state.counters["shooters"] = static_cast<double>(rifles.size());
}
BENCHMARK(BM_CombatFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(1.0);

}  // namespace
