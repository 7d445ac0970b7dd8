/*
 * Draws a turning, coloured cube through an Elementary GL view and decides when the run ends. An
 * animator marks the view as changed, the view calls the draw function, and the frame that passes
 * the limit deletes the window and leaves the main loop. The view functions find their renderer in
 * the view's object data, so it must be attached before they run. Window, matrices, frame counter
 * and state are globals shared with the test cases. Failures are also kept in a flag that later
 * states do not clear.
 */
#include "opengl2-renderer.h"

#include <unistd.h>

#include <veyra/tclog.h>

#include <cmath>
#include <cstdlib>

using veyra::tclog::gles;

// Null means that there is no window to delete. The tests set it, and OpenGl2GlviewDel clears it
// so that a later shutdown does not delete the window again.
Evas_Object* g_pOpenGl2EOWin = nullptr;
OpenGl2Mat4* g_pstOpenGl2ProjectionMat = nullptr;
OpenGl2Mat4* g_pstOpenGl2ModelViewMat = nullptr;
OpenGl2Mat4* g_pstOpenGl2MVPMat = nullptr;
int g_nOpenGl2FrameCount = 0;
int g_nOpenGl2Delay = 0;
// Holds the latest state, so a later success overwrites a failure; the flag below is what
// remembers it.
int g_eOpenGl2State = OPENGL2_STATE_INIT_STARTED;
bool g_bOpenGl2FailureRecorded = false;

namespace {

constexpr unsigned kTearDownSeconds = 3;

// A cube of edge 1 centred on the origin; faces +z, +x, -z, -x, +y, -y, each as the triangles
// A, B, C and C, B, D of its corners.
constexpr GLfloat kCubePositions[36 * 3] = {
    -0.5f, 0.5f,  0.5f,  -0.5f, -0.5f, 0.5f,  0.5f,  0.5f,  0.5f,  0.5f,  0.5f,  0.5f,  -0.5f, -0.5f, 0.5f,  0.5f,  -0.5f, 0.5f,
    0.5f,  0.5f,  0.5f,  0.5f,  -0.5f, 0.5f,  0.5f,  0.5f,  -0.5f, 0.5f,  0.5f,  -0.5f, 0.5f,  -0.5f, 0.5f,  0.5f,  -0.5f, -0.5f,
    0.5f,  0.5f,  -0.5f, 0.5f,  -0.5f, -0.5f, -0.5f, 0.5f,  -0.5f, -0.5f, 0.5f,  -0.5f, 0.5f,  -0.5f, -0.5f, -0.5f, -0.5f, -0.5f,
    -0.5f, 0.5f,  -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, 0.5f,  0.5f,  -0.5f, 0.5f,  0.5f,  -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, 0.5f,
    -0.5f, 0.5f,  -0.5f, -0.5f, 0.5f,  0.5f,  0.5f,  0.5f,  -0.5f, 0.5f,  0.5f,  -0.5f, -0.5f, 0.5f,  0.5f,  0.5f,  0.5f,  0.5f,
    -0.5f, -0.5f, 0.5f,  -0.5f, -0.5f, -0.5f, 0.5f,  -0.5f, 0.5f,  0.5f,  -0.5f, 0.5f,  -0.5f, -0.5f, -0.5f, 0.5f,  -0.5f, -0.5f,
};
// 36 vertices × 3 floats × 4 bytes; the draw call and its stride count on this layout.
static_assert(sizeof kCubePositions == 432);

// One colour for all six vertices of a face: +z and -x, +x and +y, -z and -y share theirs.
constexpr GLfloat kColorA[4] = {16.0f / 256, 147.0f / 256, 237.0f / 256, 1.0f};
constexpr GLfloat kColorB[4] = {75.0f / 256, 171.0f / 256, 237.0f / 256, 1.0f};
constexpr GLfloat kColorC[4] = {135.0f / 256, 195.0f / 256, 237.0f / 256, 1.0f};

// Repeats each face's colour for its six vertices at compile time, in the order of kCubePositions.
// Vertex 2 of face 1, for example, starts at (1 × 6 + 2) × 4 = 32 and takes values 32 to 35.
struct CubeColors {
  GLfloat values[36 * 4];
  constexpr CubeColors() : values{} {
    const GLfloat* const faces[6] = {kColorA, kColorB, kColorC, kColorA, kColorB, kColorC};
    for (int face = 0; face < 6; ++face)
      for (int vertex = 0; vertex < 6; ++vertex)
        for (int channel = 0; channel < 4; ++channel) values[(face * 6 + vertex) * 4 + channel] = faces[face][channel];
  }
};
constexpr CubeColors kCubeColors;
static_assert(sizeof kCubeColors.values == 576);

// Projection constants.
constexpr float kWidth = 800.0f;
constexpr float kHeight = 600.0f;
constexpr float kFieldOfView = 75.0f;
constexpr float kNearZ = -2.0f;
constexpr float kFarZ = 200.0f;
constexpr double kPi = 3.141592653589793;

constexpr GLbitfield kClearMask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
static_assert(kClearMask == 0x4100);

// Null when no renderer was attached or OpenGl2GlviewDel has already removed it, so callers check
// before use.
gl2_renderer_st* Renderer(Evas_Object* glview) {
  return static_cast<gl2_renderer_st*>(evas_object_data_get(glview, OPENGL2_KEY_RENDERER));
}

void NoRendererMessage() {
  gles("\n[%s] evas_object_data_get is failed to return an attached data pointer by its given string key.");
}

OpenGl2Mat4* NewMatrix() { return static_cast<OpenGl2Mat4*>(std::malloc(sizeof(OpenGl2Mat4))); }

// Takes the pointer by reference so that the global itself becomes null. A null matrix is fine,
// since free ignores it, which lets a partly failed allocation be cleaned up without further
// checks.
void FreeMatrix(OpenGl2Mat4*& matrix) {
  std::free(matrix);
  matrix = nullptr;
}

// Every state a GL view function records goes through here, so that a failure is kept.
void RecordState(int state) {
  g_eOpenGl2State = state;
  // Set but not cleared here: a failed resize followed by a drawn frame leaves the state at
  // OPENGL2_STATE_FRAME_DRAWN and the flag true, so the test still fails.
  if (OpenGl2IsFailureState(state)) g_bOpenGl2FailureRecorded = true;
}

bool MatricesReady() {
  return g_pstOpenGl2ProjectionMat != nullptr && g_pstOpenGl2ModelViewMat != nullptr && g_pstOpenGl2MVPMat != nullptr;
}

}  // namespace

bool OpenGl2IsFailureState(int state) {
  return state == OPENGL2_STATE_INIT_FAILED || state == OPENGL2_STATE_FAILED || state == OPENGL2_STATE_DRAW_FAILED;
}

// Discards its arguments; messages that must reach the log go through gles as well.
int OpenGl2DebugPrint(const char*, ...) { return 0; }

// Prepares what the draw function needs: the shader program, two filled vertex buffers, the
// variable locations and the matrices. Each failure is recorded and returns early, leaving the
// matrices null, which the draw function detects.
void OpenGl2GlviewInit(Evas_Object* glview) {
  RecordState(OPENGL2_STATE_INIT_STARTED);
  gl2_renderer_st* const renderer = Renderer(glview);
  if (renderer == nullptr) {
    NoRendererMessage();
    RecordState(OPENGL2_STATE_INIT_FAILED);
    return;
  }
  if (!OpenGl2InitShader(renderer)) {
    OpenGl2DebugPrint("\n[%s] Error Initializing Shaders", gles.tag);
    gles("\n[%s] Error Initializing Shaders");
    RecordState(OPENGL2_STATE_INIT_FAILED);
    return;
  }
  Evas_GL_API* const gl = renderer->glApi;
  gl->glEnable(GL_DEPTH_TEST);

  // glBufferData fills the buffer bound at that moment, so each buffer is bound before its upload.
  gl->glGenBuffers(1, &renderer->glunVertexBuffer);
  gl->glBindBuffer(GL_ARRAY_BUFFER, renderer->glunVertexBuffer);
  gl->glBufferData(GL_ARRAY_BUFFER, sizeof kCubePositions, kCubePositions, GL_STATIC_DRAW);
  // Looked up by name in the program, so the name must match the shader source, and the shaders
  // must have been set up first.
  renderer->glunPositionLoc = gl->glGetAttribLocation(renderer->glunProgram, "vPosition");
  OpenGl2DebugPrint("\n[%s] position loc: %d  ", gles.tag, renderer->glunPositionLoc);

  gl->glGenBuffers(1, &renderer->glunColorBuffer);
  gl->glBindBuffer(GL_ARRAY_BUFFER, renderer->glunColorBuffer);
  gl->glBufferData(GL_ARRAY_BUFFER, sizeof kCubeColors.values, kCubeColors.values, GL_STATIC_DRAW);
  renderer->glunColorLoc = gl->glGetAttribLocation(renderer->glunProgram, "color");
  OpenGl2DebugPrint("\n[%s] glunColorLoc: %d  ", gles.tag, renderer->glunColorLoc);

  g_pstOpenGl2ProjectionMat = NewMatrix();
  g_pstOpenGl2ModelViewMat = NewMatrix();
  g_pstOpenGl2MVPMat = NewMatrix();
  if (!MatricesReady()) {
    // Without its matrices no frame can be drawn (the render function then ends the run).
    FreeMatrix(g_pstOpenGl2ProjectionMat);
    FreeMatrix(g_pstOpenGl2ModelViewMat);
    FreeMatrix(g_pstOpenGl2MVPMat);
    RecordState(OPENGL2_STATE_INIT_FAILED);
    return;
  }
  OpenGl2LoadIdentity(g_pstOpenGl2ProjectionMat);
  const float aspect = kWidth / kHeight;
  // Half of the field of view in radians: 75 / 360 × pi is about 0.654, or 37.5 degrees. Its
  // tangent, about 0.767, times kNearZ gives a frustumH of about -1.53, and frustumW is about
  // -2.05.
  const float angle = static_cast<float>(static_cast<double>(kFieldOfView / 360.0f) * kPi);
  const float frustumH = std::tan(angle) * kNearZ;
  const float frustumW = frustumH * aspect;
  // nearZ is negative, so the frustum leaves the projection alone.
  OpenGl2FrustumMatrix(g_pstOpenGl2ProjectionMat, -frustumW, frustumW, -frustumH, frustumH, kNearZ, kFarZ);
  // Evens out the 800 × 600 aspect: the y row is multiplied by 600 / 800 = 0.75. The projection
  // thus ends as the identity with 0.75 in its second diagonal element.
  OpenGl2ScaleMatrix(g_pstOpenGl2ProjectionMat, 1.0f, kHeight / kWidth, 1.0f);
  OpenGl2LoadIdentity(g_pstOpenGl2ModelViewMat);

  // The uniform is called "Modelview", but the draw function fills it with the combined matrix.
  renderer->glunMvpLoc = gl->glGetUniformLocation(renderer->glunProgram, "Modelview");
  RecordState(OPENGL2_STATE_INIT_DONE);
}

// Draws one frame and counts it. An animator tick triggers it, and it ends the whole run itself,
// either after the last frame or when there are no matrices to draw with.
void OpenGl2GlviewDraw(Evas_Object* glview) {
  Evas_GL_API* const gl = elm_glview_gl_api_get(glview);
  gl2_renderer_st* const renderer = Renderer(glview);
  if (renderer == nullptr) {
    NoRendererMessage();
    RecordState(OPENGL2_STATE_DRAW_FAILED);
    return;
  }
  // Start values that no real size can have, so a query that leaves them untouched is noticed.
  int width = -1;
  int height = -1;
  elm_glview_size_get(glview, &width, &height);
  if (width < 0 || height < 0) {
    gles("\n[%s] elm_glview_size_get is failed for invalid size returned");
    RecordState(OPENGL2_STATE_DRAW_FAILED);
    return;
  }
  if (gl == nullptr || !MatricesReady()) {
    // Init failed: there is nothing to draw with, and no frame would ever end the run.
    RecordState(OPENGL2_STATE_DRAW_FAILED);
    OpenGl2ElmShutdown();
    return;
  }

  gl->glViewport(0, 0, width, height);
  gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  gl->glClear(kClearMask);
  gl->glUseProgram(renderer->glunProgram);

  // Turns the cube by one more degree per frame: the rotation is multiplied into the model-view
  // matrix, which keeps its value between frames.
  OpenGl2RotationMatrix(g_pstOpenGl2ModelViewMat, 1.0f, -1.0f, -1.0f, 0.0f);
  // Model-view stands on the left because GL reads the rows as columns; swapping the operands
  // would project before rotating.
  OpenGl2MulMatrix(g_pstOpenGl2MVPMat, g_pstOpenGl2ModelViewMat, g_pstOpenGl2ProjectionMat);
  gl->glUniformMatrix4fv(renderer->glunMvpLoc, 1, GL_FALSE, &g_pstOpenGl2MVPMat->m[0][0]);

  gl->glEnableVertexAttribArray(renderer->glunPositionLoc);
  gl->glBindBuffer(GL_ARRAY_BUFFER, renderer->glunVertexBuffer);
  // The attribute remembers the buffer bound at this call, so the bind must come first. The null
  // pointer then means offset 0 in that buffer, not a missing array.
  gl->glVertexAttribPointer(renderer->glunPositionLoc, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(GLfloat), nullptr);

  gl->glEnableVertexAttribArray(renderer->glunColorLoc);
  gl->glBindBuffer(GL_ARRAY_BUFFER, renderer->glunColorBuffer);
  gl->glVertexAttribPointer(renderer->glunColorLoc, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), nullptr);

  // 6 faces × 2 triangles × 3 corners, without an index buffer.
  gl->glDrawArrays(GL_TRIANGLES, 0, 36);
  // Waits until GL has finished the commands, so a frame is counted after it was really rendered.
  gl->glFinish();

  ++g_nOpenGl2FrameCount;
  RecordState(OPENGL2_STATE_FRAME_DRAWN);
  // The comparison is strict, so one frame more than OPENGL2_LAST_FRAME_COUNT is drawn. This must
  // stay the last step: the shutdown deletes the window with its view, after which renderer and gl
  // may be gone.
  if (g_nOpenGl2FrameCount > OPENGL2_LAST_FRAME_COUNT) OpenGl2ElmShutdown();
}

// Fits the viewport to the view's new size; the projection stays as init built it.
void OpenGl2GlviewResize(Evas_Object* glview) {
  gl2_renderer_st* const renderer = Renderer(glview);
  if (renderer == nullptr) {
    NoRendererMessage();
    RecordState(OPENGL2_STATE_FAILED);
    return;
  }
  if (renderer->glApi == nullptr) {
    gles("\n[%s] Evas_GL_API is found invalid");
    RecordState(OPENGL2_STATE_FAILED);
    return;
  }
  int width = -1;
  int height = -1;
  elm_glview_size_get(glview, &width, &height);
  renderer->glApi->glViewport(0, 0, width, height);
  RecordState(OPENGL2_STATE_DONE);
}

// Releases what init created together with the renderer itself, which the test handed over when it
// attached it. The GL objects go first, because their names and the function table are read from
// the renderer.
void OpenGl2GlviewDel(Evas_Object* glview) {
  gl2_renderer_st* const renderer = Renderer(glview);
  if (renderer == nullptr) {
    gles("\n[%s] Unable to get gl2_renderer_st.");
    RecordState(OPENGL2_STATE_FAILED);
    return;
  }
  Evas_GL_API* const gl = renderer->glApi;
  gl->glDeleteShader(renderer->glunVertexShader);
  gl->glDeleteShader(renderer->glunFragmentShader);
  gl->glDeleteProgram(renderer->glunProgram);
  gl->glDeleteBuffers(1, &renderer->glunVertexBuffer);
  gl->glDeleteBuffers(1, &renderer->glunColorBuffer);

  // The keys are removed before the renderer is freed, so a later lookup gives null instead of a
  // dangling pointer.
  evas_object_data_del(glview, OPENGL2_KEY_RENDERER);
  evas_object_data_del(glview, OPENGL2_KEY_ANIMATOR);

  std::free(renderer);
  FreeMatrix(g_pstOpenGl2ProjectionMat);
  FreeMatrix(g_pstOpenGl2ModelViewMat);
  FreeMatrix(g_pstOpenGl2MVPMat);
  g_pOpenGl2EOWin = nullptr;
  RecordState(OPENGL2_STATE_DONE);
}

// Renewing keeps the animator running. Without the mark the on-demand view would draw no further
// frames, and the frame limit would not be reached.
Eina_Bool OpenGl2AnimatorTick(void* data) {
  elm_glview_changed_set(static_cast<Evas_Object*>(data));
  return ECORE_CALLBACK_RENEW;
}

// Just ends the main loop; the window's auto-deletion removes the window.
void OpenGl2WinDeleteRequest(void*, Evas_Object*, void*) { elm_exit(); }

void OpenGl2GlviewDelEvent(void*, Evas*, Evas_Object* obj, void*) {
  auto* const animator = static_cast<Ecore_Animator*>(evas_object_data_get(obj, OPENGL2_KEY_ANIMATOR));
  if (ecore_animator_del(animator) == nullptr) gles("\n[%s] ecore_animator_del failed to delete animator");
}

// Ends a run, from the draw function or from a test's error path. It deletes the window if there
// is one, asks the main loop to stop and resets the shared values for the next test. The failure
// flag is left alone, because the test reads it after elm_run returns.
void OpenGl2ElmShutdown() {
  // Blocks the calling thread, main loop included, so no frame is drawn during these three
  // seconds.
  sleep(kTearDownSeconds);
  if (g_pOpenGl2EOWin != nullptr) evas_object_del(g_pOpenGl2EOWin);
  elm_exit();
  // With the pointers null, a draw call that still arrives fails MatricesReady instead of using
  // freed memory.
  g_pstOpenGl2ProjectionMat = nullptr;
  g_pstOpenGl2ModelViewMat = nullptr;
  g_pstOpenGl2MVPMat = nullptr;
  g_nOpenGl2Delay = 0;
  g_nOpenGl2FrameCount = 0;
}
