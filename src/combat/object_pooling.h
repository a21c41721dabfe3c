// The scene's object pool: fixed sets of inactive copies of templates (bullets, decals, blood,
// death icons), handed out round-robin so that nothing is created per shot.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace engine {
class GameObject;
}

class vx_ObjectPooling : public engine::Behaviour {
 public:
  struct PreRegister {
    std::string Name;
    std::string Prefab;  // template name
    int Lenght = 10;
  };
  struct PoolObject {
    std::string Name;
    std::string Prefab;
    std::vector<engine::Handle<engine::GameObject>> PoolList;
    std::size_t CurrentPool = 0;
  };

  // The scene's pool (cached); null when the scene has none.
  static vx_ObjectPooling* Instance();

  void Start() override;

  // Places and activates the pool's next copy; the oldest copy is reused. Null (logged) for a
  // name that was never registered.
  engine::GameObject* Instantiate(std::string_view objectName, engine::Vector3 position, engine::Quaternion rotation);
  void RegisterObject(const std::string& _name, const std::string& prefab, int count);

  std::vector<PreRegister> RegistreOnStart;
  std::vector<PoolObject> PoolObjectList;

 private:
  engine::GameObject* CreateCopy(const PoolObject& pool);
};
