/*
 * Compiles the cube's vertex and fragment shaders and links them into one program, making its GL
 * calls through the function table in the renderer record. OpenGl2InitShader calls
 * OpenGl2LoadShader once for each stage, stores the two names, then creates the program, attaches
 * both shaders and links. The table must be set and the GL context current before either function
 * runs. A failure is logged and shows in the return value.
 */
#include "opengl2-shader.h"

#include <veyra/tclog.h>

#include <cstdlib>
#include <memory>

using veyra::tclog::gles;

// The record's locations belong to the names vPosition, color and Modelview, so a rename here must
// be made there too. colorvar needs the same type in both sources, or the program does not link.
const char* const g_pszOpenGl2VertexShader =
    "precision mediump float;"
    "uniform mat4 Modelview;"
    "attribute vec4 vPosition;"
    "attribute vec4 color;"
    "varying vec4 colorvar;"
    "void main(){gl_Position = Modelview*vPosition;colorvar = color;}";

const char* const g_pszOpenGl2FragmentShader =
    "precision mediump float;                    \n"
    "varying vec4 colorvar;\n"
    "void main()                                 \n"
    "{                                           \n"
    "gl_FragColor = colorvar;\n"
    "}";

namespace {

using InfoLog = std::unique_ptr<char, decltype(&std::free)>;

// A buffer of the length GL reports for an info log, or null when there is no log to fetch
// (length 1 or less) or it cannot be allocated.
InfoLog InfoLogBuffer(GLint length) {
  // GL counts the terminating null in this length, so 1 means an empty log.
  if (length <= 1) return {nullptr, &std::free};
  return {static_cast<char*>(std::malloc(static_cast<std::size_t>(length))), &std::free};
}

}  // namespace

GLuint OpenGl2LoadShader(gl2_renderer_st* renderer, GLenum type, const char* source) {
  Evas_GL_API* const gl = renderer->glApi;
  const GLuint shader = gl->glCreateShader(type);
  if (shader == 0) {
    gles("\\n[%s] glCreateShader has error in creating an empty shader object.");
    return 0;
  }
  // With null for the lengths, GL reads the source up to its terminating null.
  gl->glShaderSource(shader, 1, &source, nullptr);
  gl->glCompileShader(shader);

  GLint compiled = 0;
  gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled != 0) return shader;

  GLint length = 0;
  gl->glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  if (const InfoLog log = InfoLogBuffer(length)) {
    GLsizei written = 0;
    gl->glGetShaderInfoLog(shader, length, &written, log.get());
    gles("\\n[%s] Error compiling Shader:\n%s\n======\n%s\n==", log.get(), source);
  }
  gles("\\n[%s] Error compiling Shader:\n%s\n=====", source);
  // The caller gets 0 instead of this name, so the shader object has to be deleted here.
  gl->glDeleteShader(shader);
  return 0;
}

bool OpenGl2InitShader(gl2_renderer_st* renderer) {
  Evas_GL_API* const gl = renderer->glApi;
  renderer->glunVertexShader = OpenGl2LoadShader(renderer, GL_VERTEX_SHADER, g_pszOpenGl2VertexShader);
  renderer->glunFragmentShader = OpenGl2LoadShader(renderer, GL_FRAGMENT_SHADER, g_pszOpenGl2FragmentShader);

  renderer->glunProgram = gl->glCreateProgram();
  if (renderer->glunProgram == 0) {
    gles("\\n[%s] glCreateProgram is failed to create an empty program object \n");
    return false;
  }
  // A stage that failed to compile has the name 0, which attaches nothing. The link then fails,
  // because an ES 2 program needs both stages.
  gl->glAttachShader(renderer->glunProgram, renderer->glunVertexShader);
  gl->glAttachShader(renderer->glunProgram, renderer->glunFragmentShader);
  gl->glLinkProgram(renderer->glunProgram);

  GLint linked = 0;
  gl->glGetProgramiv(renderer->glunProgram, GL_LINK_STATUS, &linked);
  if (linked != 0) return true;

  GLint length = 0;
  gl->glGetProgramiv(renderer->glunProgram, GL_INFO_LOG_LENGTH, &length);
  if (const InfoLog log = InfoLogBuffer(length)) {
    GLsizei written = 0;
    gl->glGetProgramInfoLog(renderer->glunProgram, length, &written, log.get());
    gles("\\n[%s] Error linking glunProgram, ProgramInfoLog:\n%s\n", log.get());
  }
  gles("\\n[%s] Error linking glunProgram: %d", linked);
  gl->glDeleteProgram(renderer->glunProgram);
  return false;
}
