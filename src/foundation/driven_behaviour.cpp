/*
 * Keeps a component's place with the dispatcher in step with its enabled state; isRegister stops
 * double registration and makes OnDestroy do nothing after OnDisable.
 */
#include "foundation/driven_behaviour.h"

#include "foundation/update_manager.h"

void vx_DrivenBehaviour::OnEnable() {
  if (isRegister) return;
  vx_UpdateManager::AddItem(this);
  isRegister = true;
}

void vx_DrivenBehaviour::OnDisable() {
  if (!isRegister) return;
  vx_UpdateManager::RemoveSpecificItem(this);
  isRegister = false;
}

void vx_DrivenBehaviour::OnDestroy() {
  if (!isRegister) return;
  vx_UpdateManager::RemoveSpecificItem(this);
  isRegister = false;
}
