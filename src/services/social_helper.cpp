/*
 * Looks the bridge up afresh on each call instead of keeping a pointer, because the instance can
 * appear with Init and vanish with its object. The virtual calls reach whichever SocialInstance
 * variant is registered.
 */
#include "services/social_helper.h"

#include "services/social_instance.h"

void SocialHelper::ShowAchievements() {
  if (SocialInstance* social = SocialInstance::Instance()) social->ShowAchievements();
}

void SocialHelper::ShowLeaderboards() {
  if (SocialInstance* social = SocialInstance::Instance()) social->ShowLeaderboards();
}

void SocialHelper::ShowLeaderboard(const std::string& board) {
  if (SocialInstance* social = SocialInstance::Instance()) social->ShowLeaderboard(board);
}

void SocialHelper::Connect() {
  if (SocialInstance* social = SocialInstance::Instance()) social->Connect();
}

void SocialHelper::SignOut() {
  if (SocialInstance* social = SocialInstance::Instance()) social->SignOut();
}
