// Application services of one device: names and version, the platform, quitting, opening a URL,
// runtime permissions, reachability and the frame-rate target. Requests that leave the game
// (quit, open a URL, ask for a permission) are recorded so the runner and tests can see them;
// permission answers are set by the runner or the test.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/device.h"

namespace engine {

enum class RuntimePlatform { Android, IPhonePlayer, LinuxPlayer, WindowsPlayer, OSXPlayer };
enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

class ApplicationState : public DeviceSystem {
 public:
  explicit ApplicationState(Device&);

  std::string productName = "vxfps";
  std::string companyName = "vxfps";
  std::string version;
  RuntimePlatform platform = RuntimePlatform::Android;
  NetworkReachability internetReachability = NetworkReachability::ReachableViaLocalAreaNetwork;
  int targetFrameRate = -1;

  bool quitRequested = false;
  int exitCode = 0;
  std::vector<std::string> openedUrls;

  // Permission answers: granted ones are kept; requests are recorded in order.
  std::map<std::string, bool, std::less<>> permissions;
  std::vector<std::string> permissionRequests;
  // What a request is answered with when no answer was set (a person tapping "Allow").
  bool grantRequestedPermissions = true;
};

struct Application {
  static const std::string& productName() { return State().productName; }
  static const std::string& companyName() { return State().companyName; }
  static const std::string& version() { return State().version; }
  static RuntimePlatform platform() { return State().platform; }
  static NetworkReachability internetReachability() { return State().internetReachability; }
  static int targetFrameRate() { return State().targetFrameRate; }
  static void SetTargetFrameRate(int fps) { State().targetFrameRate = fps; }
  static bool isMobilePlatform() {
    return platform() == RuntimePlatform::Android || platform() == RuntimePlatform::IPhonePlayer;
  }

  // Recorded; the runner ends the device's run when it sees it.
  static void Quit(int exitCode = 0);
  static void OpenURL(std::string url);

  static bool HasUserAuthorizedPermission(std::string_view permission);
  // Records the request and answers it at once (as the runner or test decided).
  static void RequestUserPermission(const std::string& permission);

  static ApplicationState& State() { return Device::Current().System<ApplicationState>(); }
};

}  // namespace engine
