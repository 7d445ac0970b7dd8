// The renderer's module state once its GL view is gone, in-process against the real toolkit.
// Run by gles_test.py in the X session with the fault library preloaded: it shortens the
// module's sleeps and closes the drawing test's window after frame VEYRA_GLES_CLOSE_AFTER.
#include <gtest/gtest.h>

#include "opengl2-renderer.h"

extern "C" {
void CTs_opengl_startup();
void CTs_opengl_cleanup();
int CTc_Opengl2_GlDrawCube_p();
}

namespace {

// Keeps the toolkit up between the tests, so that the cleanup's elm_shutdown does not end it.
class Toolkit : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_GE(elm_init(0, nullptr), 1); }
  void TearDown() override { elm_shutdown(); }
};
[[maybe_unused]] ::testing::Environment* const g_toolkit = ::testing::AddGlobalTestEnvironment(new Toolkit);

void ExpectNoMatrices() {
  EXPECT_EQ(g_pstOpenGl2ProjectionMat, nullptr);
  EXPECT_EQ(g_pstOpenGl2ModelViewMat, nullptr);
  EXPECT_EQ(g_pstOpenGl2MVPMat, nullptr);
}

// Closing the window deletes the GL view, whose delete function alone frees the matrices: no
// tear-down follows to clear the pointers.
TEST(OpenGl2Renderer, ClosedWindowLeavesNoMatrixPointers) {
  CTs_opengl_startup();
  EXPECT_EQ(CTc_Opengl2_GlDrawCube_p(), 0);
  CTs_opengl_cleanup();
  EXPECT_GE(g_nOpenGl2FrameCount, 5) << "no frames drawn with the matrices";
  EXPECT_EQ(g_eOpenGl2State, OPENGL2_STATE_DONE);
  EXPECT_EQ(g_pOpenGl2EOWin, nullptr);
  ExpectNoMatrices();
}

// The tear-down clears the pointers even when no delete function freed them.
TEST(OpenGl2Renderer, TearDownClearsTheMatrixPointers) {
  OpenGl2Mat4 matrices[3];
  g_pOpenGl2EOWin = nullptr;
  g_pstOpenGl2ProjectionMat = &matrices[0];
  g_pstOpenGl2ModelViewMat = &matrices[1];
  g_pstOpenGl2MVPMat = &matrices[2];
  g_nOpenGl2FrameCount = 501;
  g_nOpenGl2Delay = 3;
  OpenGl2ElmShutdown();
  ExpectNoMatrices();
  EXPECT_EQ(g_nOpenGl2FrameCount, 0);
  EXPECT_EQ(g_nOpenGl2Delay, 0);
}

}  // namespace
