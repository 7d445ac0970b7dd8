/*
 * Builds and combines the transforms that turn and project the cube. Frustum and rotation each
 * form a matrix of their own and multiply it from the left into the one they are given, while
 * scaling changes the rows in place. The effects accumulate, so a caller loads the identity first.
 * Arguments that fail the checks leave the matrix as it was, and no error is returned.
 */
#include "opengl2-matrix.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr double kPi = 3.141592653589793;

// False for NaN and the infinities, as for 0 and below.
bool FinitePositive(float value) { return std::isfinite(value) && value > 0.0f; }

}  // namespace

void OpenGl2LoadIdentity(OpenGl2Mat4* m) {
  *m = OpenGl2Mat4{};
  for (int i = 0; i < 4; ++i) m->m[i][i] = 1.0f;
}

void OpenGl2ScaleMatrix(OpenGl2Mat4* m, float sx, float sy, float sz) {
  const float factors[3] = {sx, sy, sz};
  for (int r = 0; r < 3; ++r)
    for (float& element : m->m[r]) element *= factors[r];
}

void OpenGl2MulMatrix(OpenGl2Mat4* result, const OpenGl2Mat4* a, const OpenGl2Mat4* b) {
  // The product is collected in a temporary because result may be an input: the frustum and
  // rotation functions pass m as both, and writing directly would overwrite elements still to be
  // read.
  OpenGl2Mat4 tmp;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      tmp.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                    a->m[i][3] * b->m[3][j];
  *result = tmp;
}

void OpenGl2FrustumMatrix(OpenGl2Mat4* m, float left, float right, float bottom, float top, float nearZ,
                          float farZ) {
  const float deltaX = right - left;
  const float deltaY = top - bottom;
  const float deltaZ = farZ - nearZ;
  // Also rejects an extent that overflowed to infinity, and keeps the divisions below away from
  // zero.
  for (const float value : {nearZ, farZ, deltaX, deltaY, deltaZ})
    if (!FinitePositive(value)) return;

  OpenGl2Mat4 frustum{};
  frustum.m[0][0] = 2.0f * nearZ / deltaX;
  frustum.m[1][1] = 2.0f * nearZ / deltaY;
  frustum.m[2][0] = (right + left) / deltaX;
  frustum.m[2][1] = (top + bottom) / deltaY;
  // With nearZ 1 and farZ 3 this is -2 and m[3][2] is -3. Depth -1 then gives (2 - 3) / 1 = -1 and
  // depth -3 gives (6 - 3) / 3 = 1, the two ends of the clip range.
  frustum.m[2][2] = -(nearZ + farZ) / deltaZ;
  frustum.m[2][3] = -1.0f;
  frustum.m[3][2] = (nearZ * -2.0f) * farZ / deltaZ;
  OpenGl2MulMatrix(m, &frustum, m);
}

void OpenGl2RotationMatrix(OpenGl2Mat4* m, float angle, float x, float y, float z) {
  for (const float value : {angle, x, y, z})
    if (!std::isfinite(value)) return;
  const float mag = std::sqrt(x * x + y * y + z * z);
  const double radians = static_cast<double>(angle) * kPi / 180.0;
  const auto sinA = static_cast<float>(std::sin(radians));
  const auto cosA = static_cast<float>(std::cos(radians));
  // Stops a zero axis before the divisions below.
  if (!(mag > 0.0f)) return;

  x /= mag;
  y /= mag;
  z /= mag;
  const float xx = x * x, yy = y * y, zz = z * z;
  const float xy = x * y, yz = y * z, zx = z * x;
  const float xs = x * sinA, ys = y * sinA, zs = z * sinA;
  const float k = 1.0f - cosA;

  // For 90 degrees about z, k and zs are 1 and cosA is about 0, so the first two rows become (0,
  // -1, 0, 0) and (1, 0, 0, 0).
  const OpenGl2Mat4 rotation{{
      {k * xx + cosA, k * xy - zs, k * zx + ys, 0.0f},
      {k * xy + zs, k * yy + cosA, k * yz - xs, 0.0f},
      {k * zx - ys, k * yz + xs, k * zz + cosA, 0.0f},
      {0.0f, 0.0f, 0.0f, 1.0f},
  }};
  OpenGl2MulMatrix(m, &rotation, m);
}
