// Test-only preload library for gles-rendering-suite: makes chosen toolkit or GL calls of the
// module fail, scales its waits, and closes its window after a number of frames.
//
//   VEYRA_GLES_FAULT=<call>[,<call>...]   each named call fails when the module makes it:
//       elm_init (-1), elm_policy_set (false), elm_win_util_standard_add, elm_box_add,
//       elm_glview_add, elm_glview_gl_api_get, ecore_animator_add,
//       elm_glview_version_add:<version> (null);
//       through the GL view's function table: glCreateShader (0), glCreateProgram (0),
//       glShaderSource:vertex (the vertex shader gets a source that does not compile, so GL
//       reports a real compile error), glAttachShader:fragment (the fragment shader is not
//       attached, so the link fails);
//       malloc:<size> and calloc:<count>x<size> (null for allocations of exactly that size)
//   VEYRA_GLES_CLOSE_AFTER=<n>      after frame n the window gets a delete request from X, as when
//                                   it is closed in the window manager
//   VEYRA_GLES_TIME_DIVISOR=<n>     the module's sleep() calls last 1/n of the time asked for
//   VEYRA_GLES_TRACE=<path>         appends "sleep <seconds> frames <n>", "close frames <n>" and
//                                   "fault <call>" lines, n being the frames drawn so far, and
//                                   "autodel <0|1>" (whether the window deletes itself on a delete
//                                   request) when the module calls elm_win_resize_object_del
//   VEYRA_GLES_GL_TRACE=<path>      appends what the module hands to GL: every glBufferData
//                                   (size, then the floats), the first glUniformMatrix4fv (count,
//                                   transpose, the 16 floats) and the first glDrawArrays; the
//                                   masks of the glClear calls of every frame ("frame <n> clears
//                                   <mask>...", written at the frame's glDrawArrays); and the GL
//                                   objects it makes and deletes ("glCreateShader <name>", ...)
//
// Only calls from the module's own code are affected (the return address lies in the main
// program); the toolkit's internal calls of the same functions reach the real ones.
#include <Ecore_X.h>
#include <Elementary.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

namespace {

int g_frames = 0;
Evas_Object* g_window = nullptr;
link_map* g_program = nullptr;  // the main program, found before anything else runs

__attribute__((constructor)) void FindProgram() {
  if (void* self = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD)) dlinfo(self, RTLD_DI_LINKMAP, &g_program);
}

// Allocates nothing, so that the allocation wrappers can ask too.
bool FromProgram(const void* return_address) {
  Dl_info info;
  link_map* map = nullptr;
  return g_program != nullptr &&
         dladdr1(return_address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 && map == g_program;
}

void Append(const char* variable, const std::string& line) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
  ::close(fd);
}

void Trace(const std::string& line) { Append("VEYRA_GLES_TRACE", line); }
void GlTrace(const std::string& line) { Append("VEYRA_GLES_GL_TRACE", line); }

std::string Floats(const GLfloat* values, std::size_t count) {
  std::string text;
  char number[32];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(number, sizeof number, " %.9g", static_cast<double>(values[i]));
    text += number;
  }
  return text;
}

// Allocates nothing.
bool Named(std::string_view call) {
  const char* value = std::getenv("VEYRA_GLES_FAULT");
  std::string_view rest = value ? value : "";
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    if (rest.substr(0, comma) == call) return true;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return false;
}

// True when the call is named and made by the module itself; the fault is traced.
bool Fault(std::string_view call, const void* return_address) {
  if (!Named(call) || !FromProgram(return_address)) return false;
  Trace("fault " + std::string(call));
  return true;
}

long Setting(const char* name, long fallback) {
  const char* text = std::getenv(name);
  const long value = text ? std::strtol(text, nullptr, 10) : fallback;
  return value > 0 ? value : fallback;
}

template <typename Fn>
Fn Real(Fn, const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The GL view's function table as the module sees it: the real one with the named faults.
Evas_GL_API* g_real_api = nullptr;
Evas_GL_API g_api;
std::string g_clears;  // the masks cleared since the last frame was drawn
GLuint g_vertex_shaders[16];
int g_vertex_count = 0;

bool IsVertexShader(GLuint shader) {
  for (int i = 0; i < g_vertex_count; ++i)
    if (g_vertex_shaders[i] == shader) return true;
  return false;
}

Evas_GL_API* FaultyApi(Evas_GL_API* real) {
  if (real == nullptr) return nullptr;
  if (g_real_api == real) return &g_api;
  g_real_api = real;
  g_api = *real;
  g_api.glCreateShader = [](GLenum type) -> GLuint {
    if (Named("glCreateShader")) {
      Trace("fault glCreateShader");
      return 0;
    }
    const GLuint shader = g_real_api->glCreateShader(type);
    if (type == GL_VERTEX_SHADER && g_vertex_count < 16) g_vertex_shaders[g_vertex_count++] = shader;
    GlTrace("glCreateShader " + std::to_string(shader));
    return shader;
  };
  g_api.glShaderSource = [](GLuint shader, GLsizei count, const char* const* strings, const GLint* lengths) {
    if (IsVertexShader(shader) && Named("glShaderSource:vertex")) {
      Trace("fault glShaderSource:vertex");
      const char* const broken = "void main() { gl_Position = undeclared_in_this_shader; }";
      g_real_api->glShaderSource(shader, 1, &broken, nullptr);
      return;
    }
    g_real_api->glShaderSource(shader, count, strings, lengths);
  };
  g_api.glCreateProgram = []() -> GLuint {
    if (Named("glCreateProgram")) {
      Trace("fault glCreateProgram");
      return 0;
    }
    const GLuint program = g_real_api->glCreateProgram();
    GlTrace("glCreateProgram " + std::to_string(program));
    return program;
  };
  g_api.glGenBuffers = [](GLsizei n, GLuint* buffers) {
    g_real_api->glGenBuffers(n, buffers);
    for (GLsizei i = 0; i < n; ++i) GlTrace("glGenBuffers " + std::to_string(buffers[i]));
  };
  g_api.glDeleteShader = [](GLuint shader) {
    GlTrace("glDeleteShader " + std::to_string(shader));
    g_real_api->glDeleteShader(shader);
  };
  g_api.glDeleteProgram = [](GLuint program) {
    GlTrace("glDeleteProgram " + std::to_string(program));
    g_real_api->glDeleteProgram(program);
  };
  g_api.glDeleteBuffers = [](GLsizei n, const GLuint* buffers) {
    for (GLsizei i = 0; i < n; ++i) GlTrace("glDeleteBuffers " + std::to_string(buffers[i]));
    g_real_api->glDeleteBuffers(n, buffers);
  };
  g_api.glAttachShader = [](GLuint program, GLuint shader) {
    if (!IsVertexShader(shader) && Named("glAttachShader:fragment")) {
      Trace("fault glAttachShader:fragment");
      return;
    }
    g_real_api->glAttachShader(program, shader);
  };
  g_api.glBufferData = [](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    GlTrace("glBufferData " + std::to_string(target) + " " + std::to_string(size) + " " +
                                      std::to_string(usage) +
                                      Floats(static_cast<const GLfloat*>(data), static_cast<std::size_t>(size) / 4));
    g_real_api->glBufferData(target, size, data, usage);
  };
  g_api.glUniformMatrix4fv = [](GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {
    if (g_frames == 0)
      GlTrace("glUniformMatrix4fv " + std::to_string(count) + " " + std::to_string(transpose) +
                                        Floats(value, 16));
    g_real_api->glUniformMatrix4fv(location, count, transpose, value);
  };
  g_api.glClear = [](GLbitfield mask) {
    g_clears += " " + std::to_string(mask);
    g_real_api->glClear(mask);
  };
  g_api.glDrawArrays = [](GLenum mode, GLint first, GLsizei count) {
    if (g_frames == 0)
      GlTrace("glDrawArrays " + std::to_string(mode) + " " + std::to_string(first) + " " + std::to_string(count));
    g_real_api->glDrawArrays(mode, first, count);
    ++g_frames;
    GlTrace("frame " + std::to_string(g_frames) + " clears" + g_clears);
    g_clears.clear();
    if (g_frames == Setting("VEYRA_GLES_CLOSE_AFTER", 0) && g_window != nullptr) {
      Trace("close frames " + std::to_string(g_frames));
      ecore_x_icccm_delete_window_send(elm_win_xwindow_get(g_window), 0);
      ecore_x_flush();
    }
  };
  return &g_api;
}

// "malloc:<size>" or "calloc:<count>x<size>" without allocating.
template <std::size_t N>
std::string_view AllocationName(char (&buffer)[N], const char* kind, std::size_t count, std::size_t size) {
  const int n = count == 0 ? std::snprintf(buffer, N, "%s:%zu", kind, size)
                           : std::snprintf(buffer, N, "%s:%zux%zu", kind, count, size);
  return {buffer, static_cast<std::size_t>(n > 0 && static_cast<std::size_t>(n) < N ? n : 0)};
}

bool AllocationFault(const char* kind, std::size_t count, std::size_t size, const void* return_address) {
  if (g_program == nullptr) return false;
  char buffer[64];
  const std::string_view call = AllocationName(buffer, kind, count, size);
  return !call.empty() && Fault(call, return_address);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  if (AllocationFault("malloc", 0, size, __builtin_return_address(0))) return nullptr;
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (AllocationFault("calloc", count, size, __builtin_return_address(0))) return nullptr;
  return __libc_calloc(count, size);
}

unsigned int sleep(unsigned int seconds) {
  static const auto next = Real(&sleep, "sleep");
  if (!FromProgram(__builtin_return_address(0))) return next(seconds);
  Trace("sleep " + std::to_string(seconds) + " frames " + std::to_string(g_frames));
  const long divisor = Setting("VEYRA_GLES_TIME_DIVISOR", 1);
  if (divisor == 1) return next(seconds);
  ::usleep(static_cast<useconds_t>(seconds * 1000000L / divisor));
  return 0;
}

int elm_init(int argc, char** argv) {
  static const auto next = Real(&elm_init, "elm_init");
  if (Fault("elm_init", __builtin_return_address(0))) return -1;
  return next(argc, argv);
}

Eina_Bool elm_policy_set(unsigned int policy, int value) {
  static const auto next = Real(&elm_policy_set, "elm_policy_set");
  if (Fault("elm_policy_set", __builtin_return_address(0))) return EINA_FALSE;
  return next(policy, value);
}

Evas_Object* elm_win_util_standard_add(const char* name, const char* title) {
  static const auto next = Real(&elm_win_util_standard_add, "elm_win_util_standard_add");
  const void* caller = __builtin_return_address(0);
  if (Fault("elm_win_util_standard_add", caller)) return nullptr;
  Evas_Object* const window = next(name, title);
  if (FromProgram(caller)) g_window = window;
  return window;
}

void elm_win_resize_object_del(Evas_Object* obj, Evas_Object* subobj) {
  static const auto next = Real(&elm_win_resize_object_del, "elm_win_resize_object_del");
  if (FromProgram(__builtin_return_address(0)) && g_window != nullptr)
    Trace(std::string("autodel ") + (elm_win_autodel_get(g_window) ? "1" : "0"));
  next(obj, subobj);
}

Evas_Object* elm_box_add(Evas_Object* parent) {
  static const auto next = Real(&elm_box_add, "elm_box_add");
  if (Fault("elm_box_add", __builtin_return_address(0))) return nullptr;
  return next(parent);
}

Evas_Object* elm_glview_add(Evas_Object* parent) {
  static const auto next = Real(&elm_glview_add, "elm_glview_add");
  if (Fault("elm_glview_add", __builtin_return_address(0))) return nullptr;
  return next(parent);
}

Evas_Object* elm_glview_version_add(Evas_Object* parent, Evas_GL_Context_Version version) {
  static const auto next = Real(&elm_glview_version_add, "elm_glview_version_add");
  if (Fault("elm_glview_version_add:" + std::to_string(version), __builtin_return_address(0))) return nullptr;
  return next(parent, version);
}

Evas_GL_API* elm_glview_gl_api_get(const Evas_Object* obj) {
  static const auto next = Real(&elm_glview_gl_api_get, "elm_glview_gl_api_get");
  const void* caller = __builtin_return_address(0);
  if (!FromProgram(caller)) return next(obj);
  if (Fault("elm_glview_gl_api_get", caller)) return nullptr;
  return FaultyApi(next(obj));
}

Ecore_Animator* ecore_animator_add(Ecore_Task_Cb func, const void* data) {
  static const auto next = Real(&ecore_animator_add, "ecore_animator_add");
  if (Fault("ecore_animator_add", __builtin_return_address(0))) return nullptr;
  return next(func, data);
}

}  // extern "C"
