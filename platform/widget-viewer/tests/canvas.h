// A real Evas canvas without a display (the buffer engine), for in-process widget tests.
#pragma once

#include <Ecore_Evas.h>

namespace veyra::test {

class Canvas {
 public:
  Canvas() : ee_(ecore_evas_buffer_new(800, 800)) {}
  ~Canvas() {
    if (ee_ != nullptr) ecore_evas_free(ee_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  Evas* evas() const { return ecore_evas_get(ee_); }
  // An object standing for the toolkit window that hosts the viewer.
  Evas_Object* window() {
    if (window_ == nullptr) window_ = evas_object_rectangle_add(evas());
    return window_;
  }

 private:
  Ecore_Evas* ee_;
  Evas_Object* window_ = nullptr;
};

// ecore_evas_init() once for the whole test program.
class CanvasEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ecore_evas_init(); }
  void TearDown() override { ecore_evas_shutdown(); }
};

}  // namespace veyra::test
