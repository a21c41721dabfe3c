#pragma once
// Refusal texts shared by the request handlers. None of them contains a success marker.
namespace backend {
inline constexpr const char* kTooManyFailures = "too many failed sign-ins, try again later";
inline constexpr const char* kNotYourAccount = "session does not belong to this account";
}  // namespace backend
