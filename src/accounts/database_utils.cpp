/*
 * Parses numbers, formats durations, draws random keys and searches text without keeping state
 * between calls, and hands scene loads and the MD5 digest on to vx_UtilityHelper and
 * account_protocol.
 */
#include "accounts/database_utils.h"

#include <sodium.h>

#include <cstdio>

#include "accounts/protocol/protocol.h"
#include "accounts/protocol/replies.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "services/utility_helper.h"

namespace {
// 62 characters: i, j and k are absent, o, u and w appear twice.
constexpr std::string_view kKeyAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghlmnopqrustowuvwxyz";
}  // namespace

int vx_DataBaseUtils::ToInt(std::string_view text) {
  if (auto value = account_protocol::ParseInt32(text)) return *value;
  engine::Debug::LogWarning("Can't parse this string: " + std::string(text));
  return 0;
}

// Whole days are dropped by the % 24: 90000 seconds is 25 hours and gives "01h:00m".
std::string vx_DataBaseUtils::TimeFormat(long long seconds) {
  long long hours = (seconds / 3600) % 24;
  long long minutes = (seconds / 60) % 60;
  char text[32];
  std::snprintf(text, sizeof text, "%02lldh:%02lldm", hours, minutes);
  return text;
}

std::string vx_DataBaseUtils::GenerateKey(int length) {
  std::string key;
  // libsodium must be initialised before its generator is used; a repeated sodium_init is
  // harmless. A failure, or a length of zero or less, gives an empty key, so callers need to check
  // for one.
  if (length <= 0 || sodium_init() < 0) return key;
  key.reserve(length);
  for (int i = 0; i < length; ++i) key += kKeyAlphabet[randombytes_uniform(kKeyAlphabet.size())];
  return key;
}

// An empty needle matches any text, because find returns 0 for it; an empty list matches nothing.
bool vx_DataBaseUtils::ContainsAny(std::string_view haystack, const std::vector<std::string>& needles) {
  for (const auto& needle : needles)
    if (haystack.find(needle) != std::string_view::npos) return true;
  return false;
}

void vx_DataBaseUtils::LoadLevel(const std::string& scene) { vx_UtilityHelper::LoadLevel(scene); }

void vx_DataBaseUtils::LoadLevel(int buildIndex) { vx_UtilityHelper::LoadLevel(buildIndex); }

std::string vx_DataBaseUtils::Md5Sum(std::string_view input) { return account_protocol::Md5Sum(input); }
