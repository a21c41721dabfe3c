// The customizer parts of a weapon model: one object per attachment option of the weapon's
// customizer record, under the root of its slot (built hidden; the chosen ones are shown), the
// gun modifiers that an option's "Modifier" data asks for, and the mesh that takes the camo.
#pragma once

namespace engine {
class GameObject;
}
class vx_Gun;
class vx_NetworkGun;

// The first-person weapon (`gun`) or a third-person copy (`copy`) of catalogue weapon `gunID`.
// Nothing for a weapon without a customizer record.
void AddWeaponCustomizer(engine::GameObject& model, int gunID, vx_Gun* gun, vx_NetworkGun* copy);
