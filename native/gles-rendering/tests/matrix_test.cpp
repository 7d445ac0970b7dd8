// The matrix routines against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "opengl2-matrix.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();

using Rows = float[4][4];

OpenGl2Mat4 Make(const Rows& rows) {
  OpenGl2Mat4 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = rows[r][c];
  return m;
}

// m starts uninitialised, so this relies on OpenGl2LoadIdentity writing all 16 elements, which
// IdentityOverwritesEveryElement checks.
OpenGl2Mat4 Identity() {
  OpenGl2Mat4 m;
  OpenGl2LoadIdentity(&m);
  return m;
}

// A matrix without any symmetry, so that a transposed or reordered product shows.
OpenGl2Mat4 Sample(float offset = 0.0f) {
  OpenGl2Mat4 m;
  // With offset 0, m[0][1] is 1 - 2.5 + 0.25 = -1.25 and m[1][0] is 16 % 7 - 2.5 + 1 = 0.5. The
  // values are multiples of 0.25, which a float holds exactly.
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i * i % 7) - 2.5f + offset + 0.25f * i;
  return m;
}

// For results that pass through division, sine or cosine and so carry rounding. A NaN element
// fails too, since its difference is within no tolerance.
void ExpectNear(const OpenGl2Mat4& got, const OpenGl2Mat4& want, float tolerance = 1e-6f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], tolerance) << "row " << r << " column " << c;
}

// For results that are exact or must be untouched. NaN is unequal to itself, so a NaN that got
// into the matrix also fails here.
void ExpectSame(const OpenGl2Mat4& got, const OpenGl2Mat4& want) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(got.m[r][c], want.m[r][c]) << "row " << r << " column " << c;
}

// Row 1, column 2 must be the float at flat index 4 * 1 + 2 = 6, with no padding between rows.
TEST(OpenGl2Matrix, LayoutIsSixteenRowMajorFloats) {
  static_assert(sizeof(OpenGl2Mat4) == 16 * sizeof(float));
  OpenGl2Mat4 m{};
  m.m[1][2] = 7.0f;
  EXPECT_EQ((&m.m[0][0])[4 * 1 + 2], 7.0f);
}

TEST(OpenGl2Matrix, IdentityOverwritesEveryElement) {
  // Starting from a filled matrix shows any element that the call leaves unwritten.
  OpenGl2Mat4 m = Sample();
  OpenGl2LoadIdentity(&m);
  const Rows want = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  ExpectSame(m, Make(want));
}

// The result equals diag(2, -0.5, 3, 1) × m. The factors all differ, so a swapped pair or scaled
// columns would show.
TEST(OpenGl2Matrix, ScaleMultipliesTheFirstThreeRowsOnly) {
  OpenGl2Mat4 m = Sample();
  const OpenGl2Mat4 before = m;
  OpenGl2ScaleMatrix(&m, 2.0f, -0.5f, 3.0f);
  const float factors[4] = {2.0f, -0.5f, 3.0f, 1.0f};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], before.m[r][c] * factors[r]) << r << "," << c;
}

TEST(OpenGl2Matrix, ProductIsRowTimesColumn) {
  const Rows a = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  const Rows b = {{2, 0, 0, 1}, {0, 3, 0, 0}, {1, 0, 1, 0}, {0, 0, 0, -1}};
  // Element [0][0] is 1*2 + 2*0 + 3*1 + 4*0 = 5; the reversed product b × a would give 2*1 + 1*13
  // = 15 there.
  const Rows ab = {{5, 6, 3, -3}, {17, 18, 7, -3}, {29, 30, 11, -3}, {41, 42, 15, -3}};
  OpenGl2Mat4 result;
  const OpenGl2Mat4 ma = Make(a), mb = Make(b);
  OpenGl2MulMatrix(&result, &ma, &mb);
  ExpectSame(result, Make(ab));
}

// The result may be the same object as one operand or both, so the routine must not read an
// element it has already overwritten. The product into a third matrix is the reference.
TEST(OpenGl2Matrix, ProductIntoEitherOperandMatchesAThirdMatrix) {
  const OpenGl2Mat4 a = Sample(), b = Sample(1.5f);
  OpenGl2Mat4 separate;
  OpenGl2MulMatrix(&separate, &a, &b);

  OpenGl2Mat4 intoA = a;
  OpenGl2MulMatrix(&intoA, &intoA, &b);
  ExpectSame(intoA, separate);

  OpenGl2Mat4 intoB = b;
  OpenGl2MulMatrix(&intoB, &a, &intoB);
  ExpectSame(intoB, separate);

  OpenGl2Mat4 square = a, squareSeparate;
  OpenGl2MulMatrix(&squareSeparate, &a, &a);
  OpenGl2MulMatrix(&square, &square, &square);
  ExpectSame(square, squareSeparate);
}

TEST(OpenGl2Matrix, FrustumOfTheUnitBox) {
  OpenGl2Mat4 m = Identity();
  OpenGl2FrustumMatrix(&m, -1, 1, -1, 1, 1, 3);
  // With near 1 and far 3, [2][2] is -(3 + 1) / (3 - 1) = -2 and [3][2] is -2 * 3 * 1 / (3 - 1) =
  // -3. The -1 sits in row 2 and the -3 in row 3, the transpose of the usual column-vector layout.
  const Rows want = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -2, -1}, {0, 0, -3, 0}};
  ExpectNear(m, Make(want));
}

TEST(OpenGl2Matrix, FrustumOffCentreMultipliesFromTheLeft) {
  // F for left 0, right 4, bottom -1, top 3, near 2, far 6, then F × m.
  const Rows f = {{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0.5f, -2, -1}, {0, 0, -6, 0}};
  // An identity start could not tell F × m from m × F. The off-centre terms in row 2 of F are (4 +
  // 0) / 4 = 1 and (3 - 1) / 4 = 0.5.
  const OpenGl2Mat4 start = Sample();
  OpenGl2Mat4 want;
  const OpenGl2Mat4 mf = Make(f);
  OpenGl2MulMatrix(&want, &mf, &start);
  OpenGl2Mat4 m = start;
  OpenGl2FrustumMatrix(&m, 0, 4, -1, 3, 2, 6);
  ExpectNear(m, want, 1e-5f);
}

struct RefusedFrustum {
  const char* label;
  float left, right, bottom, top, nearZ, farZ;
};

TEST(OpenGl2Matrix, FrustumGuardLeavesTheMatrixAlone) {
  // The angle is 75 / 360 * pi, or 37.5 degrees, whose tangent is about 0.767, so frustumH is
  // about -1.53. In the first case left is then about 2.05 and right about -2.05, so the sides are
  // reversed as well as nearZ being negative.
  const float frustumH = std::tan(static_cast<float>(static_cast<double>(75.0f / 360.0f) * 3.141592653589793)) * -2.0f;
  // NaN makes every ordered comparison false, so a guard that only looks for values of 0 or less
  // would let it through; hence one NaN case per argument. In the two overflow cases each input is
  // finite, but kMax - (-kMax) is infinite, so the differences need checking as well as the
  // inputs.
  const RefusedFrustum cases[] = {
      {"the renderer's negative nearZ", -frustumH * 4 / 3, frustumH * 4 / 3, -frustumH, frustumH, -2.0f, 200.0f},
      {"nearZ 0", -1, 1, -1, 1, 0, 3},
      {"farZ 0", -1, 1, -1, 1, 1, 0},
      {"left equal to right", 1, 1, -1, 1, 1, 3},
      {"left above right", 2, 1, -1, 1, 1, 3},
      {"bottom equal to top", -1, 1, 1, 1, 1, 3},
      {"farZ equal to nearZ", -1, 1, -1, 1, 2, 2},
      {"farZ below nearZ", -1, 1, -1, 1, 3, 2},
      {"nearZ NaN", -1, 1, -1, 1, kNaN, 3},
      {"farZ NaN", -1, 1, -1, 1, 1, kNaN},
      {"left NaN", kNaN, 1, -1, 1, 1, 3},
      {"right NaN", -1, kNaN, -1, 1, 1, 3},
      {"bottom NaN", -1, 1, kNaN, 1, 1, 3},
      {"top NaN", -1, 1, -1, kNaN, 1, 3},
      {"farZ infinite", -1, 1, -1, 1, 1, kInf},
      {"nearZ infinite", -1, 1, -1, 1, kInf, kInf},
      {"left minus infinity", -kInf, 1, -1, 1, 1, 3},
      {"right infinite", -1, kInf, -1, 1, 1, 3},
      {"bottom minus infinity", -1, 1, -kInf, 1, 1, 3},
      {"top infinite", -1, 1, -1, kInf, 1, 3},
      {"right minus left overflows", -kMax, kMax, -1, 1, 1, 3},
      {"top minus bottom overflows", -1, 1, -kMax, kMax, 1, 3},
  };
  for (const RefusedFrustum& c : cases) {
    SCOPED_TRACE(c.label);
    OpenGl2Mat4 m = Sample();
    OpenGl2FrustumMatrix(&m, c.left, c.right, c.bottom, c.top, c.nearZ, c.farZ);
    // Sample() returns the same values on every call, so a fresh one stands for the matrix before
    // the call.
    ExpectSame(m, Sample());
  }
}

TEST(OpenGl2Matrix, RotationAboutZOfAnyLength) {
  // The axis is normalised first, so (0, 0, 2) and (0, 0, 0.001) must turn exactly as far as (0,
  // 0, 1). At 90 degrees the sine 1 lands in [1][0] and -1 in [0][1].
  for (const float length : {1.0f, 2.0f, 0.001f}) {
    SCOPED_TRACE(length);
    OpenGl2Mat4 m = Identity();
    OpenGl2RotationMatrix(&m, 90.0f, 0, 0, length);
    const Rows want = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    ExpectNear(m, Make(want));
  }
}

TEST(OpenGl2Matrix, RotationMultipliesFromTheLeft) {
  // R about x by 90 degrees, then R × m: row 1 of the result is -row 2 of m, row 2 is row 1.
  const OpenGl2Mat4 start = Sample();
  // Multiplying from the right would mix columns 1 and 2 instead of rows 1 and 2. The axis length
  // 3 must not matter.
  OpenGl2Mat4 m = start;
  OpenGl2RotationMatrix(&m, 90.0f, 3.0f, 0, 0);
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(m.m[0][c], start.m[0][c], 1e-5f);
    EXPECT_NEAR(m.m[1][c], -start.m[2][c], 1e-5f);
    EXPECT_NEAR(m.m[2][c], start.m[1][c], 1e-5f);
    EXPECT_NEAR(m.m[3][c], start.m[3][c], 1e-5f);
  }
}

TEST(OpenGl2Matrix, RendererStepAboutTheTiltedAxis) {
  // One degree about (-1, -1, 0) normalised: u = -(1, 1, 0)/sqrt 2.
  const double a = 3.141592653589793 / 180.0;
  // k is about 0.00015 and h * s about 0.0123. The products of u's x and y are 0.5, which gives k
  // * 0.5 off the diagonal; u's z is 0, so [2][2] is just c.
  const double s = std::sin(a), c = std::cos(a), k = 1 - c, h = std::sqrt(0.5);
  const Rows want = {
      {static_cast<float>(k * 0.5 + c), static_cast<float>(k * 0.5), static_cast<float>(-h * s), 0},
      {static_cast<float>(k * 0.5), static_cast<float>(k * 0.5 + c), static_cast<float>(h * s), 0},
      {static_cast<float>(h * s), static_cast<float>(-h * s), static_cast<float>(c), 0},
      {0, 0, 0, 1}};
  OpenGl2Mat4 m = Identity();
  OpenGl2RotationMatrix(&m, 1.0f, -1.0f, -1.0f, 0.0f);
  ExpectNear(m, Make(want));

  // 360 steps bring the model-view back to the identity.
  for (int i = 1; i < 360; ++i) OpenGl2RotationMatrix(&m, 1.0f, -1.0f, -1.0f, 0.0f);
  // The first step was made above, so the loop adds 359. The tolerance is wider because each step
  // rounds and the errors add up over 360 products.
  ExpectNear(m, Identity(), 1e-4f);
}

struct RefusedRotation {
  const char* label;
  float angle, x, y, z;
};

TEST(OpenGl2Matrix, RotationGuardLeavesTheMatrixAlone) {
  // An axis of length 0 has no direction, and normalising it would divide 0 by 0. An infinite
  // component gives infinity over infinity, and the sine of an infinite angle is NaN, so without
  // the guard NaN would spread into the matrix.
  const RefusedRotation cases[] = {
      {"axis of length 0", 45, 0, 0, 0},
      {"x NaN", 30, kNaN, 0, 0},
      {"y NaN", 30, 0, kNaN, 1},
      {"z NaN", 30, 1, 0, kNaN},
      {"x infinite", 30, kInf, 0, 0},
      {"y minus infinity", 30, 0, -kInf, 1},
      {"z infinite", 30, 1, 1, kInf},
      {"angle NaN", kNaN, 0, 0, 1},
      {"angle infinite", kInf, 0, 0, 1},
      {"angle minus infinity", -kInf, 1, 0, 0},
  };
  for (const RefusedRotation& c : cases) {
    SCOPED_TRACE(c.label);
    OpenGl2Mat4 m = Sample();
    OpenGl2RotationMatrix(&m, c.angle, c.x, c.y, c.z);
    ExpectSame(m, Sample());
  }
}

// Angle 0 has sine 0 and cosine 1, so the rotation is the identity whatever the axis.
TEST(OpenGl2Matrix, RotationByAngleZeroKeepsTheMatrix) {
  OpenGl2Mat4 m = Sample();
  OpenGl2RotationMatrix(&m, 0.0f, 1, 2, 3);
  ExpectNear(m, Sample(), 1e-6f);
}

}  // namespace
