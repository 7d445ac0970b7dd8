// The rotating-cube renderer of the OpenGL ES module: its state, shared with the test cases, and
// the functions the toolkit calls from the GL view that the drawing test sets up.
#pragma once

#include <Elementary.h>

#include "opengl2-matrix.h"
#include "opengl2-shader.h"

// Object data keys on the GL view.
inline constexpr const char OPENGL2_KEY_RENDERER[] = "EVAS_OBJ_KEY_01_GLD";
inline constexpr const char OPENGL2_KEY_ANIMATOR[] = "EVAS_OBJ_KEY_02_ECORE_ANIMATOR";

// Values of g_eOpenGl2State.
enum : int {
  OPENGL2_STATE_INIT_STARTED = 0,
  OPENGL2_STATE_INIT_DONE = 1,
  OPENGL2_STATE_INIT_FAILED = 2,
  OPENGL2_STATE_DONE = 3,
  OPENGL2_STATE_FAILED = 4,
  OPENGL2_STATE_FRAME_DRAWN = 7,
  OPENGL2_STATE_DRAW_FAILED = 8,
};

// Frames drawn before the renderer ends the run: the tear-down follows the frame that makes the
// count greater than this.
inline constexpr int OPENGL2_LAST_FRAME_COUNT = 500;

extern "C" {

extern Evas_Object* g_pOpenGl2EOWin;
extern OpenGl2Mat4* g_pstOpenGl2ProjectionMat;
extern OpenGl2Mat4* g_pstOpenGl2ModelViewMat;
extern OpenGl2Mat4* g_pstOpenGl2MVPMat;
extern int g_nOpenGl2FrameCount;
extern int g_nOpenGl2Delay;
extern int g_eOpenGl2State;
// Set once a GL view function records a failure value; only the drawing test clears it.
extern bool g_bOpenGl2FailureRecorded;

// True for the failure values of g_eOpenGl2State: 2, 4 and 8.
bool OpenGl2IsFailureState(int state);

// GL view functions: init, delete, resize and render.
void OpenGl2GlviewInit(Evas_Object* glview);
void OpenGl2GlviewDel(Evas_Object* glview);
void OpenGl2GlviewResize(Evas_Object* glview);
void OpenGl2GlviewDraw(Evas_Object* glview);

// Animator callback; data is the GL view, which it asks to render again.
Eina_Bool OpenGl2AnimatorTick(void* data);

// "delete,request" of the window: ends the main loop.
void OpenGl2WinDeleteRequest(void* data, Evas_Object* obj, void* event_info);

// Delete event of the GL view: deletes the animator stored on it.
void OpenGl2GlviewDelEvent(void* data, Evas* canvas, Evas_Object* obj, void* event_info);

// Ends a GL test: waits 3 seconds, deletes the window and ends the main loop.
void OpenGl2ElmShutdown();

// Debug trace: writes nothing.
int OpenGl2DebugPrint(const char* format, ...);

}  // extern "C"
