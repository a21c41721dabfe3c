// Small helpers of the account screens: lenient numbers, durations, random keys, scene loads
// and the request digest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct vx_DataBaseUtils {
  // The text as a decimal integer; 0, with the warning "Can't parse this string: <text>", when
  // it does not parse.
  static int ToInt(std::string_view text);
  // "{hh}h:{mm}m" of the duration's hours of the day and minutes (3725 gives "01h:02m").
  static std::string TimeFormat(long long seconds);
  // `length` characters drawn uniformly by a secure generator from the key alphabet.
  static std::string GenerateKey(int length);
  static bool ContainsAny(std::string_view haystack, const std::vector<std::string>& needles);
  static void LoadLevel(const std::string& scene);
  static void LoadLevel(int buildIndex);
  // 32 lower-case hexadecimal characters of the MD5 digest of the text ('?' for non-ASCII).
  static std::string Md5Sum(std::string_view input);
};
