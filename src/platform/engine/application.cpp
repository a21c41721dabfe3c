/*
 * Records what the game asks of its platform in the current device's ApplicationState, where the
 * runner or a test can read it, so quitting or opening a URL has no effect here beyond the record.
 */
#include "platform/engine/application.h"

#include "platform/engine/log.h"

#ifndef VXFPS_VERSION
#define VXFPS_VERSION "0.0.0"
#endif

namespace engine {

ApplicationState::ApplicationState(Device&) : version(VXFPS_VERSION) {}

void Application::Quit(int exitCode) {
  State().quitRequested = true;
  State().exitCode = exitCode;
  Debug::Log("Application quit requested.");
}

void Application::OpenURL(std::string url) { State().openedUrls.push_back(std::move(url)); }

bool Application::HasUserAuthorizedPermission(std::string_view permission) {
  auto it = State().permissions.find(permission);
  return it != State().permissions.end() && it->second;
}

void Application::RequestUserPermission(const std::string& permission) {
  ApplicationState& state = State();
  state.permissionRequests.push_back(permission);
  // An answer already present is kept, so a permission preset to false stays denied even when
  // grantRequestedPermissions is true.
  if (!state.permissions.count(permission)) state.permissions[permission] = state.grantRequestedPermissions;
}

}  // namespace engine
