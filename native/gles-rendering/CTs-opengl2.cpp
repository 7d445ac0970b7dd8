// OpenGL ES test cases: the platform's OpenGL ES feature keys and rendering through a GL view.
#include <unistd.h>

#include <veyra/system_information.h>
#include <veyra/tc_entry.h>
#include <veyra/tclog.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "opengl2-renderer.h"

using veyra::tclog::gles;

extern "C" {
// Holds the answer of the latest feature query made through OpenGl2IsFeatureSupported, whose own
// return value tells just whether the query worked.
bool g_bIsFeatureSupported = false;

void CTs_opengl_startup();
void CTs_opengl_cleanup();
int CTc_Opengl2_GlDrawCube_p();
int CTc_Opengl2_OpenGlVersion_p();
int CTc_Opengl2_OpenGlContextVersion_p();
}

namespace {

constexpr const char* kGles11Key = VEYRA_FEATURE_OPENGLES_1_1;
constexpr const char* kGles20Key = VEYRA_FEATURE_OPENGLES_2_0;
constexpr unsigned kWaitSeconds = 1;
// The counter takes the values 0, 1 and 2, so the wait lasts three rounds of kWaitSeconds.
constexpr int kWaitRounds = 2;  // the wait ends once the counter exceeds this

struct ErrorName {
  int code;
  const char* name;
};
constexpr ErrorName kSystemInfoErrors[] = {
    {SYSTEM_INFO_ERROR_NONE, "SYSTEM_INFO_ERROR_NONE"},
    {SYSTEM_INFO_ERROR_INVALID_PARAMETER, "SYSTEM_INFO_ERROR_INVALID_PARAMETER"},
    {SYSTEM_INFO_ERROR_OUT_OF_MEMORY, "SYSTEM_INFO_ERROR_OUT_OF_MEMORY"},
    {SYSTEM_INFO_ERROR_IO_ERROR, "SYSTEM_INFO_ERROR_IO_ERROR"},
};

// Linear search through the table; a code without an entry gives "UNKNOWN", so the result is never
// null and can go straight to %s.
const char* SystemInfoErrorName(int code) {
  for (const ErrorName& entry : kSystemInfoErrors)
    if (entry.code == code) return entry.name;
  return "UNKNOWN";
}

// Toolkit start and the window shared by the GL tests; 0 when the window stands, else the verdict
// (the toolkit is torn down only when the window step failed).
int OpenGl2StartWindow() {
  const int nCount = elm_init(0, nullptr);
  if (nCount < 0) {
    gles("\n[%s] elm_init failed and returned invalid new counter's value: %d", nCount);
    return 1;
  }
  // Set before the window is created, because the preference applies to windows made afterwards.
  elm_config_accel_preference_set("opengl");
  // With this policy, closing the last window makes elm_run return, which would otherwise keep the
  // test waiting.
  if (!elm_policy_set(ELM_POLICY_QUIT, ELM_POLICY_QUIT_LAST_WINDOW_CLOSED)) {
    gles("\n[%s] elm_policy_set failed to set elementary policy.");
    return 1;
  }
  // Kept in the global because OpenGl2ElmShutdown finds the window there when it deletes it.
  g_pOpenGl2EOWin = elm_win_util_standard_add("glview simple", "GLView Simple");
  if (g_pOpenGl2EOWin == nullptr) {
    gles("\n[%s] elm_win_util_standard_add failed to add a window object with standard setup");
    OpenGl2ElmShutdown();
    return 1;
  }
  return 0;
}

// The expanding box of the GL tests, shown in the window; null after logging the failure.
Evas_Object* OpenGl2AddBox() {
  // On null the window still stands, and tearing it down is left to the caller.
  Evas_Object* const box = elm_box_add(g_pOpenGl2EOWin);
  if (box == nullptr) {
    gles("\n[%s] elm_box_add failed to add box");
    return nullptr;
  }
  // The expand weight together with the resize object makes the box follow the window's size.
  evas_object_size_hint_weight_set(box, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
  elm_win_resize_object_add(g_pOpenGl2EOWin, box);
  evas_object_show(box);
  return box;
}

}  // namespace

// Logs a failed system information call with the symbolic name of its error. The name is first
// copied into a zeroed heap buffer of 25 × 20 = 500 bytes, which snprintf cannot overrun and the
// unique_ptr frees on return.
void SystemInfoError(const char* api, int code) {
  constexpr std::size_t kElements = 25;
  constexpr std::size_t kElementSize = 20;
  const std::unique_ptr<char, decltype(&std::free)> pszErrLog(
      static_cast<char*>(std::calloc(kElements, kElementSize)), &std::free);
  if (pszErrLog == nullptr) {
    gles("\\n[%s] pszErrLog is NULL ");
    return;
  }
  std::snprintf(pszErrLog.get(), kElements * kElementSize, "%s", SystemInfoErrorName(code));
  // The logger supplies its tag for the first %s, so api and the error name fill the second and
  // third.
  gles("\\n[%s] %s is failed, error returned = %s.", api, pszErrLog.get());
}

// True means that the query succeeded, not that the feature exists: for a feature the platform
// lacks it returns true and leaves g_bIsFeatureSupported false. Callers must check both, in this
// order.
bool OpenGl2IsFeatureSupported(const char* key) {
  const int nRet = system_info_get_platform_bool(key, &g_bIsFeatureSupported);
  if (nRet != SYSTEM_INFO_ERROR_NONE) {
    SystemInfoError("system_info_get_platform_bool", nRet);
    return false;
  }
  return true;
}

// The gles logger writes to the held log, so it has to be opened before a test body logs its first
// line.
void CTs_opengl_startup() { veyra::tclog::open_held(); }

void CTs_opengl_cleanup() {
  veyra::tclog::close_held();
  elm_shutdown();
}

// Draws the cube in a real window until the draw function has counted enough frames or the window
// is closed. The steps are: feature check, reset of the shared globals, window, box and GL view,
// callbacks and animator, a short wait, then the main loop. The result is 0 for a pass or a
// missing feature and 1 for a failure.
int CTc_Opengl2_GlDrawCube_p() {
  gles("\\\n[%s] Executing Testcase: CTc_Opengl2_GlDrawCube_p");
  g_bIsFeatureSupported = false;
  // A failed query fails the test, whereas a feature that is reported as missing ends it with 0
  // just below.
  if (!OpenGl2IsFeatureSupported(kGles20Key)) return 1;
  if (!g_bIsFeatureSupported) {
    gles("\\n[%s] Feature (%s) is not supported.", kGles20Key);
    return 0;
  }
  g_bIsFeatureSupported = false;
  g_pstOpenGl2ProjectionMat = nullptr;
  g_pstOpenGl2ModelViewMat = nullptr;
  g_pstOpenGl2MVPMat = nullptr;
  g_pOpenGl2EOWin = nullptr;
  g_nOpenGl2FrameCount = 0;
  // RecordState sets this flag but does not clear it, so it must be cleared for each run.
  // g_eOpenGl2State keeps its old value here, and the wait loop further down inspects it.
  g_bOpenGl2FailureRecorded = false;

  // Owned here until it is attached to the GL view, which then frees it in its delete function.
  std::unique_ptr<gl2_renderer_st, decltype(&std::free)> renderer(
      static_cast<gl2_renderer_st*>(std::calloc(1, sizeof(gl2_renderer_st))), &std::free);
  if (renderer == nullptr) {
    gles("\n[%s] Insufficient memory for allocation. (calloc failed)");
    return 1;
  }
  if (const int nRet = OpenGl2StartWindow(); nRet != 0) return nRet;

  elm_win_autodel_set(g_pOpenGl2EOWin, EINA_TRUE);
  // Auto-deletion removes the window but does not by itself end the loop; this callback asks for
  // that.
  evas_object_smart_callback_add(g_pOpenGl2EOWin, "delete,request", OpenGl2WinDeleteRequest, nullptr);

  Evas_Object* const box = OpenGl2AddBox();
  if (box == nullptr) {
    OpenGl2ElmShutdown();
    return 1;
  }
  Evas_Object* const glview = elm_glview_add(g_pOpenGl2EOWin);
  if (glview == nullptr) {
    gles("\n[%s] elm_glview_add failed to add glview");
    OpenGl2ElmShutdown();
    return 1;
  }
  // The table of GL functions is stored in the renderer because the init, resize and delete
  // functions take it from there.
  renderer->glApi = elm_glview_gl_api_get(glview);
  if (renderer->glApi == nullptr) {
    gles("\n[%s] elm_glview_gl_api_get failed to get gl api");
    OpenGl2ElmShutdown();
    return 1;
  }

  evas_object_size_hint_align_set(glview, EVAS_HINT_FILL, EVAS_HINT_FILL);
  evas_object_size_hint_weight_set(glview, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
  // Combining two enumerators with | yields an integer, which C++ does not convert back to the
  // enum without a cast.
  elm_glview_mode_set(glview, static_cast<Elm_GLView_Mode>(ELM_GLVIEW_ALPHA | ELM_GLVIEW_DEPTH));
  elm_glview_resize_policy_set(glview, ELM_GLVIEW_RESIZE_POLICY_RECREATE);
  // On demand means that a frame is drawn after the view has been marked as changed; the animator
  // added below does that on every tick.
  elm_glview_render_policy_set(glview, ELM_GLVIEW_RENDER_POLICY_ON_DEMAND);
  // Each of these functions receives just the view and looks up the renderer in its object data,
  // so that data must be attached before the main loop starts to draw.
  elm_glview_init_func_set(glview, OpenGl2GlviewInit);
  elm_glview_del_func_set(glview, OpenGl2GlviewDel);
  elm_glview_resize_func_set(glview, OpenGl2GlviewResize);
  elm_glview_render_func_set(glview, OpenGl2GlviewDraw);
  elm_box_pack_end(box, glview);
  evas_object_show(glview);
  elm_object_focus_set(glview, EINA_TRUE);

  Ecore_Animator* const animator = ecore_animator_add(OpenGl2AnimatorTick, glview);
  if (animator == nullptr) {
    gles("\n[%s] ecore_animator_add failed to add animator");
    OpenGl2ElmShutdown();
    return 1;
  }
  // The animator is stored with the view so that OpenGl2GlviewDelEvent can find and stop it;
  // otherwise it would go on ticking with a pointer to a deleted view.
  evas_object_data_set(glview, OPENGL2_KEY_ANIMATOR, animator);
  // release() comes after the last return that relies on the unique_ptr. Released earlier, the
  // renderer would leak on those paths; not released, it would be freed twice.
  evas_object_data_set(glview, OPENGL2_KEY_RENDERER, renderer.release());
  evas_object_event_callback_add(glview, EVAS_CALLBACK_DEL, OpenGl2GlviewDelEvent, glview);

  // Failures left by earlier activity in the process; no main loop runs during the wait.
  for (g_nOpenGl2Delay = 0; g_nOpenGl2Delay <= kWaitRounds; ++g_nOpenGl2Delay) {
    if (OpenGl2IsFailureState(g_eOpenGl2State)) {
      OpenGl2ElmShutdown();
      return 1;
    }
    sleep(kWaitSeconds);
  }

  // Shown after the wait, right before the loop that draws it. elm_run returns once elm_exit is
  // called, by the shutdown after the last frame or by a delete request.
  evas_object_resize(g_pOpenGl2EOWin, 320, 480);
  evas_object_show(g_pOpenGl2EOWin);
  elm_run();
  // A failure recorded during the loop fails the test, whatever state the renderer ended in.
  return g_bOpenGl2FailureRecorded ? 1 : 0;
}

// Passes when the platform reports both OpenGL ES 1.1 and 2.0. Unlike the other two tests, it
// treats a missing feature as a failure. The answers go into locals, so g_bIsFeatureSupported is
// left alone.
int CTc_Opengl2_OpenGlVersion_p() {
  gles("\n[%s] Executing Testcase:  CTc_Opengl2_OpenGlVersion_p");
  bool bGles11 = false;
  int nRet = system_info_get_platform_bool(kGles11Key, &bGles11);
  if (nRet != SYSTEM_INFO_ERROR_NONE) {
    SystemInfoError("system_info_get_platform_bool", nRet);
    return 1;
  }
  if (!bGles11) {
    gles("\n[%s] OpenGL version.1_1 is not Supported ");
    return 1;
  }
  bool bGles20 = false;
  nRet = system_info_get_platform_bool(kGles20Key, &bGles20);
  if (nRet != SYSTEM_INFO_ERROR_NONE) {
    SystemInfoError("system_info_get_platform_bool", nRet);
    return 1;
  }
  if (!bGles20) {
    gles("\n[%s] OpenGL version.2_0 is not Supported ");
    return 1;
  }
  return 0;
}

// Checks that a GL view can be created for each of the two OpenGL ES versions. Both features are
// needed: the first one missing ends the test with 0, before the toolkit is started.
int CTc_Opengl2_OpenGlContextVersion_p() {
  gles("\n[%s] Executing Testcase:  CTc_Opengl2_OpenGlContextVersion_p");
  for (const char* key : {kGles11Key, kGles20Key}) {
    if (!OpenGl2IsFeatureSupported(key)) return 1;
    if (!g_bIsFeatureSupported) {
      gles("\\n[%s] Feature (%s) is not supported.", key);
      return 0;
    }
    // Cleared so that the answer for the first key cannot pass for the answer to the second.
    g_bIsFeatureSupported = false;
  }
  g_pOpenGl2EOWin = nullptr;
  g_nOpenGl2FrameCount = 0;

  // The window deletes itself on a delete request; no callback is added for it.
  if (const int nRet = OpenGl2StartWindow(); nRet != 0) return nRet;
  elm_win_autodel_set(g_pOpenGl2EOWin, EINA_TRUE);
  Evas_Object* const box = OpenGl2AddBox();
  if (box == nullptr) {
    OpenGl2ElmShutdown();
    return 1;
  }
  // Creation alone is tested: the views are not packed or given callbacks, and the main loop is
  // not run.
  if (elm_glview_version_add(g_pOpenGl2EOWin, EVAS_GL_GLES_1_X) == nullptr) {
    gles("\n[%s] elm_glview_version_add for EVAS_GL_GLES_1_X is failed to add glview");
    OpenGl2ElmShutdown();
    return 1;
  }
  if (elm_glview_version_add(g_pOpenGl2EOWin, EVAS_GL_GLES_2_X) == nullptr) {
    gles("\n[%s] elm_glview_version_add for EVAS_GL_GLES_2_X is failed to add glview");
    OpenGl2ElmShutdown();
    return 1;
  }
  // Detaches the box from the window's resizing before the shutdown deletes the window.
  elm_win_resize_object_del(g_pOpenGl2EOWin, box);
  OpenGl2ElmShutdown();
  return 0;
}

// The row with a null name ends the table, so new tests go above it. All three tests share one
// startup and cleanup, which gives each an open log.
tc_entry tc_array[] = {
    {"CTc_Opengl2_GlDrawCube_p", CTc_Opengl2_GlDrawCube_p, CTs_opengl_startup, CTs_opengl_cleanup},
    {"CTc_Opengl2_OpenGlVersion_p", CTc_Opengl2_OpenGlVersion_p, CTs_opengl_startup, CTs_opengl_cleanup},
    {"CTc_Opengl2_OpenGlContextVersion_p", CTc_Opengl2_OpenGlContextVersion_p, CTs_opengl_startup, CTs_opengl_cleanup},
    {nullptr, nullptr, nullptr, nullptr},
};
