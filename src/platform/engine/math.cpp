/*
 * Implements the smoothing, vector and quaternion arithmetic of the engine. Public angles are in
 * degrees and become radians only around the trigonometric calls. Near-zero lengths are caught
 * before a division and give a zero vector, the identity, a zero angle or a plain lerp. Most
 * rotations are built through AngleAxis, while LookRotation goes through a basis matrix, and
 * blended quaternions are normalized again.
 */
#include "platform/engine/math.h"

namespace engine {

// Moves like a damped spring towards the target. The velocity is the state between steps, so the
// caller must keep it and pass it back each time.
float Mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                        float maxSpeed) {
  smoothTime = Max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * deltaTime;
  // Approximates exp(-x) without calling it: for x = 1 this is 1 / 2.715, about 0.368.
  const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float originalTarget = target;
  const float maxChange = maxSpeed * smoothTime;
  const float change = Clamp(current - target, -maxChange, maxChange);
  // The speed limit works by pulling the target closer: from 0 towards 100 with maxSpeed 10 and
  // smoothTime 0.5, change is -5 and the working target 5.
  target = current - change;
  const float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  // True when the step passes the real target: rising from 0 to 10 with output 10.2 gives true ==
  // true, falling from 10 to 0 with output -0.2 gives false == false. The result then stops on the
  // target with zero velocity.
  if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
    output = originalTarget;
    velocity = deltaTime > 0.0f ? (output - originalTarget) / deltaTime : 0.0f;
  }
  return output;
}

Vector2 Vector2::normalized() const {
  const float m = magnitude();
  return m > 1e-5f ? *this / m : zero();
}

Vector2 Vector2::ClampMagnitude(Vector2 v, float maxLength) {
  const float sq = v.sqrMagnitude();
  // Comparing squares spares the square root for vectors already short enough.
  return sq > maxLength * maxLength ? v.normalized() * maxLength : v;
}

Vector3 Vector3::normalized() const {
  const float m = magnitude();
  return m > 1e-5f ? *this / m : zero();
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
  const Vector3 delta = target - current;
  const float distance = delta.magnitude();
  // A negative maxDistanceDelta moves away from the target, so the zero test is still needed to
  // avoid dividing by a zero distance.
  if (distance <= maxDistanceDelta || distance == 0.0f) return target;
  return current + delta / distance * maxDistanceDelta;
}

Vector3 Vector3::ClampMagnitude(Vector3 v, float maxLength) {
  const float sq = v.sqrMagnitude();
  return sq > maxLength * maxLength ? v.normalized() * maxLength : v;
}

Vector3 Vector3::Project(Vector3 v, Vector3 onNormal) {
  const float sq = Dot(onNormal, onNormal);
  // A near-zero normal projects to zero, which makes ProjectOnPlane return v unchanged.
  return sq < Mathf::Epsilon ? zero() : onNormal * (Dot(v, onNormal) / sq);
}

Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 planeNormal) { return v - Project(v, planeNormal); }

float Vector3::Angle(Vector3 from, Vector3 to) {
  const float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  if (denominator < 1e-15f) return 0.0f;
  // Rounding can push the cosine slightly past 1, where acos would return NaN.
  return std::acos(Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
  const float angle = Angle(from, to);
  // The axis only decides the sign: from (0,0,1) to (1,0,0) about (0,1,0) is +90, and the reverse
  // is -90.
  return Dot(axis, Cross(from, to)) < 0.0f ? -angle : angle;
}

// Any unit vector perpendicular to v.
static Vector3 Perpendicular(Vector3 v) {
  Vector3 axis = Vector3::Cross(v, Vector3::right());
  // The first cross product vanishes when v lies along right; v cannot then lie along up as well.
  if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(v, Vector3::up());
  return axis.normalized();
}

Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t) {
  t = Mathf::Clamp01(t);
  const float la = a.magnitude(), lb = b.magnitude();
  if (la < 1e-6f || lb < 1e-6f) return Lerp(a, b, t);
  const Vector3 na = a / la, nb = b / lb;
  const float angle = Angle(na, nb);
  if (angle < 1e-3f) return Lerp(a, b, t);
  Vector3 axis = Cross(na, nb);
  // Opposite directions have no cross product to turn about, so any perpendicular axis serves.
  axis = axis.sqrMagnitude() < 1e-10f ? Perpendicular(na) : axis.normalized();
  // Direction and length blend separately: lengths 1 and 3 at t = 0.5 give length 2.
  return (Quaternion::AngleAxis(angle * t, axis) * na) * Mathf::LerpUnclamped(la, lb, t);
}

Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float deltaTime,
                            float maxSpeed) {
  smoothTime = Mathf::Max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * deltaTime;
  const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const Vector3 originalTarget = target;
  const Vector3 change = ClampMagnitude(current - target, maxSpeed * smoothTime);
  target = current - change;
  const Vector3 temp = (velocity + change * omega) * deltaTime;
  velocity = (velocity - temp * omega) * decay;
  Vector3 output = target + (change + temp) * decay;
  // The vector form of the overshoot test: positive when the output lies beyond the target as seen
  // from the starting point.
  if (Dot(originalTarget - current, output - originalTarget) > 0.0f) {
    output = originalTarget;
    velocity = deltaTime > 0.0f ? (output - originalTarget) / deltaTime : zero();
  }
  return output;
}

Quaternion Quaternion::AngleAxis(float angleDeg, Vector3 axis) {
  const Vector3 n = axis.normalized();
  if (n.sqrMagnitude() == 0.0f) return identity();
  const float half = angleDeg * Mathf::Deg2Rad * 0.5f;
  // A quaternion holds the half angle: 90 degrees gives a sine and a w of about 0.707 each.
  const float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  // The rightmost factor acts first, so a vector is turned about z, then x, then y. eulerAngles
  // relies on this order.
  return AngleAxis(yDeg, Vector3::up()) * AngleAxis(xDeg, Vector3::right()) * AngleAxis(zDeg, Vector3::forward());
}

Vector3 Quaternion::eulerAngles() const {
  const Quaternion q = Normalize(*this);
  const float m02 = 2 * (q.x * q.z + q.w * q.y), m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
  const float m10 = 2 * (q.x * q.y + q.w * q.z), m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
  const float m12 = 2 * (q.y * q.z - q.w * q.x);
  const float m00 = 1 - 2 * (q.y * q.y + q.z * q.z), m20 = 2 * (q.x * q.z - q.w * q.y);
  float ex, ey, ez;
  // m12 is minus the sine of the pitch. Within about 0.26 degrees of vertical, the terms that
  // separate yaw from roll are too small to use.
  if (std::fabs(m12) < 0.99999f) {
    ex = std::asin(Mathf::Clamp(-m12, -1.0f, 1.0f));
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {  // looking straight up or down: the roll folds into the yaw
    ex = m12 < 0 ? Mathf::PI * 0.5f : -Mathf::PI * 0.5f;
    // Only the combined turn is left here: Euler(90, 50, 20) reads back as (90, 30, 0).
    ey = std::atan2(-m20, m00);
    ez = 0.0f;
  }
  auto wrap = [](float radians) {
    float d = Mathf::Repeat(radians * Mathf::Rad2Deg, 360.0f);
    return d >= 360.0f ? 0.0f : d;
  };
  return {wrap(ex), wrap(ey), wrap(ez)};
}

// Takes three perpendicular unit vectors as matrix columns. The branches divide by a component
// that is large enough to be stable; for the identity the trace is 3, s is 4 and w is 1.
static Quaternion FromBasis(Vector3 right, Vector3 up, Vector3 forward) {
  const float m00 = right.x, m01 = up.x, m02 = forward.x;
  const float m10 = right.y, m11 = up.y, m12 = forward.y;
  const float m20 = right.z, m21 = up.z, m22 = forward.z;
  const float trace = m00 + m11 + m22;
  Quaternion q;
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return Quaternion::Normalize(q);
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  const Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0.0f) return identity();
  Vector3 r = Vector3::Cross(up, f);
  // Forward parallel to up, or a zero up, leaves the roll undefined, so the direct turn from the
  // forward axis is used.
  if (r.sqrMagnitude() < 1e-10f) return FromToRotation(Vector3::forward(), f);
  r = r.normalized();
  // Up is rebuilt at right angles to f, so the argument is only a hint and need not be
  // perpendicular.
  return FromBasis(r, Vector3::Cross(f, r), f);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  const Vector3 a = from.normalized(), b = to.normalized();
  if (a.sqrMagnitude() == 0.0f || b.sqrMagnitude() == 0.0f) return identity();
  const float d = Vector3::Dot(a, b);
  if (d > 0.999999f) return identity();
  // Opposite vectors have a zero cross product; a half turn about any perpendicular axis joins
  // them.
  if (d < -0.999999f) return AngleAxis(180.0f, Perpendicular(a));
  return AngleAxis(Vector3::Angle(a, b), Vector3::Cross(a, b));
}

Quaternion Quaternion::Normalize(Quaternion q) {
  const float m = std::sqrt(Dot(q, q));
  if (m < Mathf::Epsilon) return identity();
  return {q.x / m, q.y / m, q.z / m, q.w / m};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // q and -q are the same rotation, so the sign of the dot product is ignored.
  const float d = Mathf::Min(std::fabs(Dot(a, b)), 1.0f);
  // Differences below about 0.16 degrees count as zero, which makes RotateTowards snap to its
  // goal.
  return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
  // Flipping b's sign keeps its rotation but blends along the shorter way.
  const float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
  return Normalize({a.x + (b.x * sign - a.x) * t, a.y + (b.y * sign - a.y) * t, a.z + (b.z * sign - a.z) * t,
                    a.w + (b.w * sign - a.w) * t});
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  float d = Dot(a, b);
  if (d < 0.0f) { b = {-b.x, -b.y, -b.z, -b.w}; d = -d; }
  // Nearly equal rotations would divide by a sine close to zero.
  if (d > 0.9995f) return LerpUnclamped(a, b, t);
  const float theta = std::acos(Mathf::Clamp(d, -1.0f, 1.0f));
  const float sinTheta = std::sin(theta);
  const float wa = std::sin((1.0f - t) * theta) / sinTheta, wb = std::sin(t * theta) / sinTheta;
  return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
  const float angle = Angle(from, to);
  if (angle == 0.0f) return to;
  // With 90 degrees to go and a limit of 30, t is 1/3; the cap at 1 prevents overshooting.
  return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegreesDelta / angle));
}

std::ostream& operator<<(std::ostream& os, Vector2 v) { return os << '(' << v.x << ", " << v.y << ')'; }
std::ostream& operator<<(std::ostream& os, Vector3 v) {
  return os << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}
std::ostream& operator<<(std::ostream& os, Quaternion q) {
  return os << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}

}  // namespace engine
