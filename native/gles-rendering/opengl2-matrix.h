// 4x4 single-precision matrices of the OpenGL ES module.
#pragma once

extern "C" {

// Row-major: the element of row r and column c is m[r][c], index 4·r + c of the 16 floats.
// Handed to GL with transpose false, so GL takes each row as a column.
struct OpenGl2Mat4 {
  float m[4][4];
};

// All elements 0, the diagonal 1.
void OpenGl2LoadIdentity(OpenGl2Mat4* m);

// Multiplies row 0 by sx, row 1 by sy and row 2 by sz; row 3 is left alone.
void OpenGl2ScaleMatrix(OpenGl2Mat4* m, float sx, float sy, float sz);

// result = a × b; result may be a or b.
void OpenGl2MulMatrix(OpenGl2Mat4* result, const OpenGl2Mat4* a, const OpenGl2Mat4* b);

// m = F × m for the perspective frustum F; m is left alone unless nearZ, farZ, right − left,
// top − bottom and farZ − nearZ are all finite and greater than 0.
void OpenGl2FrustumMatrix(OpenGl2Mat4* m, float left, float right, float bottom, float top, float nearZ,
                          float farZ);

// m = R × m for the rotation by angle degrees about the axis (x, y, z), of any length;
// an axis of length 0, or an angle or axis component that is not finite, leaves m alone.
void OpenGl2RotationMatrix(OpenGl2Mat4* m, float angle, float x, float y, float z);

}  // extern "C"
