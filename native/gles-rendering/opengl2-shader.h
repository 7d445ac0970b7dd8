// The renderer record and the shader routines of the OpenGL ES module. Every GL call goes through
// the GL view's function table held in the record.
#pragma once

#include <Evas_GL.h>

extern "C" {

struct gl2_renderer_st {
  Evas_GL_API* glApi;  // the GL view's function table
  GLuint glunProgram;
  GLuint glunVertexShader;    // 0 when its compilation failed
  GLuint glunFragmentShader;  // likewise
  GLuint glunVertexBuffer;    // the 36 cube positions
  GLuint glunColorBuffer;     // the 36 cube colours
  GLint glunPositionLoc;      // attribute "vPosition"
  GLint glunColorLoc;         // attribute "color"
  GLint glunMvpLoc;           // uniform "Modelview"
};

// The module's two shader sources.
extern const char* const g_pszOpenGl2VertexShader;
extern const char* const g_pszOpenGl2FragmentShader;

// Creates and compiles one shader of the given type; its GL name, or 0 after logging the failure.
GLuint OpenGl2LoadShader(gl2_renderer_st* renderer, GLenum type, const char* source);

// Compiles both shaders and links them into the program, storing the three names in the record.
// True when the program linked.
bool OpenGl2InitShader(gl2_renderer_st* renderer);

}  // extern "C"
