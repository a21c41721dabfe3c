// Vectors, quaternions and scalar helpers with the engine's semantics: single-precision
// floats, Euler angles in degrees applied Z then X then Y, and equality tolerant to tiny
// differences (game code compares positions and rotations with ==).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

namespace engine {

// Scalar helpers and constants, all static, so nothing here holds state. The angle functions below
// work in degrees, while Sin, Cos and Atan2 hand radians straight to the standard library, so
// callers convert with Deg2Rad and Rad2Deg.
struct Mathf {
  static constexpr float PI = 3.14159265358979f;
  static constexpr float Deg2Rad = PI / 180.0f;
  static constexpr float Rad2Deg = 180.0f / PI;
  static constexpr float Infinity = std::numeric_limits<float>::infinity();
  // The smallest positive float, a denormal. It is far below the rounding step of ordinary values
  // (1 + Epsilon is still 1), so it cannot serve as a general comparison tolerance.
  static constexpr float Epsilon = 1.401298e-45f;

  static float Abs(float v) { return std::fabs(v); }
  static float Min(float a, float b) { return a < b ? a : b; }
  static float Max(float a, float b) { return a > b ? a : b; }
  static int Min(int a, int b) { return a < b ? a : b; }
  static int Max(int a, int b) { return a > b ? a : b; }
  static float Sqrt(float v) { return std::sqrt(v); }
  static float Sin(float v) { return std::sin(v); }
  static float Cos(float v) { return std::cos(v); }
  static float Atan2(float y, float x) { return std::atan2(y, x); }
  static float Pow(float b, float e) { return std::pow(b, e); }
  static float Floor(float v) { return std::floor(v); }
  static float Ceil(float v) { return std::ceil(v); }
  // The engine's Sign is 1 for zero.
  static float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
  // Both comparisons are false for NaN, so a NaN input comes back unchanged instead of being
  // forced into the range.
  static float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
  static int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
  static float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
  static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
  static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
  // Works for descending ranges too: a = 10, b = 0, v = 4 gives (4 - 10) / (0 - 10) = 0.6. Equal
  // ends would divide by zero, so they answer 0.
  static float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.0f; }
  // Floor, unlike truncation, wraps negative input upwards: t = -30 with length 360 gives -30 -
  // (-1 * 360) = 330. The clamp catches rounding that would land just outside the range. The
  // length must not be zero, since t is divided by it.
  static float Repeat(float t, float length) { return Clamp(t - Floor(t / length) * length, 0.0f, length); }
  // Folds a cycle of twice the length into a triangle wave: with length 3, t = 4 stays 4 after
  // wrapping at 6, then 3 - |4 - 3| = 2, on the way back down.
  static float PingPong(float t, float length) { t = Repeat(t, length * 2.0f); return length - Abs(t - length); }
  // Signed shortest turn, in (-180, 180]. From 350 to 10 the difference -340 wraps to 20; from 10
  // to 350 it is 340, which becomes -20. An exact half turn stays +180.
  static float DeltaAngle(float current, float target) {
    float d = Repeat(target - current, 360.0f);
    return d > 180.0f ? d - 360.0f : d;
  }
  // Goes the short way round, but the result is not wrapped: from 350 to 10 at t = 0.5 it returns
  // 360, not 0.
  static float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
  // Returns the target itself once it is within reach, so repeated calls land on it exactly and do
  // not oscillate around it. A negative maxDelta moves away from the target.
  static float MoveTowards(float current, float target, float maxDelta) {
    return Abs(target - current) <= maxDelta ? target : current + Sign(target - current) * maxDelta;
  }
  // Within reach it returns the target as given; otherwise it steps along the shorter arc without
  // wrapping. From 10 to 350 with a step of 15, d is -20 and the result is -5.
  static float MoveTowardsAngle(float current, float target, float maxDelta) {
    float d = DeltaAngle(current, target);
    if (-maxDelta < d && d < maxDelta) return target;
    // The goal is current + d rather than target, because the raw numbers may lie the long way
    // round.
    return MoveTowards(current, current + d, maxDelta);
  }
  static float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                          float maxSpeed = Infinity);
  // The tolerance scales with the larger operand: about 0.001 at 1000. Near zero it shrinks to
  // almost nothing, so 0 and 1e-10 are not approximately equal. The Epsilon floor keeps the bound
  // above zero, without which the strict comparison would reject 0 against 0.
  static bool Approximately(float a, float b) {
    return Abs(b - a) < Max(1e-6f * Max(Abs(a), Abs(b)), Epsilon * 8.0f);
  }
  // Rounding to the nearest integer with halves to even, as the engine rounds.
  static float Round(float v) { return std::nearbyint(v); }
  // Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
  // The value must fit an int, as the cast is undefined outside its range; the same holds for the
  // next two.
  static int RoundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }
  // The floor comes before the cast because a cast alone truncates towards zero: -1.5 must give
  // -2, not -1.
  static int FloorToInt(float v) { return static_cast<int>(std::floor(v)); }
  static int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }
};

struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  static constexpr Vector2 zero() { return {0, 0}; }
  static constexpr Vector2 one() { return {1, 1}; }
  float sqrMagnitude() const { return x * x + y * y; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  Vector2 normalized() const;
  Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  Vector2 operator-() const { return {-x, -y}; }
  Vector2 operator*(float s) const { return {x * s, y * s}; }
  Vector2 operator/(float s) const { return {x / s, y / s}; }
  Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }
  Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }
  // Compares squared distance, which saves a root; the bound amounts to a distance of about 1e-5.
  // Such equality is not transitive, so a chain of equal neighbours can drift apart.
  bool operator==(Vector2 o) const { return (*this - o).sqrMagnitude() < 9.99999944e-11f; }
  static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
  static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static Vector2 Lerp(Vector2 a, Vector2 b, float t) { t = Mathf::Clamp01(t); return a + (b - a) * t; }
  static Vector2 ClampMagnitude(Vector2 v, float maxLength);
};
// Lets the scalar stand on the left; the member operator covers only vector * scalar.
inline Vector2 operator*(float s, Vector2 v) { return v * s; }

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }

  float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // A vector too short to have a direction normalises to zero.
  Vector3 normalized() const;
  void Normalize() { *this = normalized(); }
  // Reads a component by value, so it cannot be assigned through. Indexes other than 0 and 1 yield
  // z.
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector3 operator-() const { return {-x, -y, -z}; }
  Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  Vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
  // The tolerance is absolute, a distance of about 1e-5, whatever the size of the vectors. Far
  // from the origin, where neighbouring floats lie further apart than that, it amounts to exact
  // comparison.
  bool operator==(Vector3 o) const { return (*this - o).sqrMagnitude() < 9.99999944e-11f; }
  bool operator!=(Vector3 o) const { return !(*this == o); }

  static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Order matters, since swapping the arguments negates the result. With the axes above, right x
  // up = forward and up x forward = right.
  static Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
  static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
  // Spherical blend of directions: the angle and the length are blended separately.
  static Vector3 Slerp(Vector3 a, Vector3 b, float t);
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta);
  static Vector3 ClampMagnitude(Vector3 v, float maxLength);
  static Vector3 Project(Vector3 v, Vector3 onNormal);
  static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal);
  // The normal must have unit length, or the reflected part is scaled wrongly. Direction (1, -1,
  // 0) on normal (0, 1, 0) has a dot product of -1 and gives (1, 1, 0).
  static Vector3 Reflect(Vector3 direction, Vector3 normal) { return direction - normal * (2.0f * Dot(normal, direction)); }
  // Unsigned angle in degrees.
  static float Angle(Vector3 from, Vector3 to);
  static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis);
  // Works per component, so the result may be neither input: (1, 5, 0) and (3, 2, 0) give (1, 2,
  // 0).
  static Vector3 Min(Vector3 a, Vector3 b) { return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)}; }
  static Vector3 Max(Vector3 a, Vector3 b) { return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)}; }
  static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float deltaTime,
                            float maxSpeed = Mathf::Infinity);
};
inline Vector3 operator*(float s, Vector3 v) { return v * s; }

// A rotation stored as a quaternion. The default value is the identity because w starts at 1. The
// inverse and the vector product below assume unit length.
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

  // Rotation by z degrees about Z, then x about X, then y about Y.
  static Quaternion Euler(float xDeg, float yDeg, float zDeg);
  static Quaternion Euler(Vector3 deg) { return Euler(deg.x, deg.y, deg.z); }
  // Euler angles in degrees, each in [0, 360).
  Vector3 eulerAngles() const;
  static Quaternion AngleAxis(float angleDeg, Vector3 axis);
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
  static Quaternion FromToRotation(Vector3 from, Vector3 to);
  // Negating the vector part gives the inverse only for a unit quaternion; no division by the
  // squared length is made.
  static Quaternion Inverse(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }
  static Quaternion Normalize(Quaternion q);
  static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  // Angle in degrees between two rotations.
  static float Angle(Quaternion a, Quaternion b);
  static Quaternion Lerp(Quaternion a, Quaternion b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t);
  static Quaternion Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
  static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);

  // Composes rotations right to left: (a * b) * v equals a * (b * v), so o is applied first.
  // Swapping the operands generally gives another rotation.
  Quaternion operator*(Quaternion o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
            w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  // v' = v + 2w(q x v) + 2 q x (q x v); inline, for the pose walks that call it per level.
  Vector3 operator*(Vector3 v) const {
    // Needs a unit quaternion. For 90 degrees about Y, q = (0, 0.707, 0) and w = 0.707; with v =
    // (0, 0, 1), t is (1.414, 0, 0), and the sum (0, 0, 1) + (1, 0, 0) + (0, 0, -1) gives (1, 0,
    // 0).
    const Vector3 q{x, y, z};
    const Vector3 t = Vector3::Cross(q, v) * 2.0f;
    return v + t * w + Vector3::Cross(q, t);
  }
  // Two rotations are equal when they turn every vector (almost) the same way.
  bool operator==(Quaternion o) const { return Dot(*this, o) > 0.999999f; }
  bool operator!=(Quaternion o) const { return !(*this == o); }
};

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  // Exact comparison, unlike the vectors: channels that differ by a single rounding step make the
  // colours unequal.
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// A half-line from `origin` along `direction`; camera rays and physics queries share it.
struct Ray {
  Vector3 origin;
  Vector3 direction;
  // Normalises on each call, so direction may have any length and distance stays in world units:
  // direction (0, 0, 5) at distance 2 from the origin gives (0, 0, 2).
  Vector3 GetPoint(float distance) const { return origin + direction.normalized() * distance; }
};

std::ostream& operator<<(std::ostream& os, Vector2 v);
std::ostream& operator<<(std::ostream& os, Vector3 v);
std::ostream& operator<<(std::ostream& os, Quaternion q);

}  // namespace engine
