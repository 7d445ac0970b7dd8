// The shader routines against a scripted GL function table: what they call, what they return and
// the exact lines they leave in the held log.
#include <gtest/gtest.h>

#include <veyra/tclog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "opengl2-shader.h"

namespace {

constexpr GLuint kVertexName = 11;
constexpr GLuint kFragmentName = 12;
constexpr GLuint kProgramName = 21;

// What the scripted GL answers, and what it was asked.
struct Script {
  bool createShaderFails = false;
  bool createProgramFails = false;
  GLenum failingShaderType = 0;  // compile status 0 for shaders of this type
  std::string shaderLog;         // info log of a failed compilation ("" reports length 1)
  std::string programLog;        // info log of a failed link
  bool reportNoLogLength = false;  // GL_INFO_LOG_LENGTH reads 0

  // Calls are kept in order as text, name first and then arguments, so one vector comparison
  // checks order and values together. Enum arguments appear in decimal: GL_VERTEX_SHADER reads
  // 35633 and GL_FRAGMENT_SHADER 35632.
  std::vector<std::string> calls;
  std::vector<std::string> sources;
  std::vector<GLuint> attached;
} script;

GLuint ShaderName(GLenum type) { return type == GL_VERTEX_SHADER ? kVertexName : kFragmentName; }
GLenum ShaderType(GLuint name) { return name == kVertexName ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER; }

// Counts the terminating NUL as GL does: a 28-character log reports 29 and an empty one 1.
GLint LogLength(const std::string& log) {
  return script.reportNoLogLength ? 0 : static_cast<GLint>(log.size() + 1);
}

// Copies a log as GL does: at most size bytes, NUL included.
void CopyLog(const std::string& log, GLsizei size, GLsizei* length, char* out) {
  // size must be at least 1, since the subtraction is unsigned and reserves the byte for the NUL.
  // A 28-character log with size 29 gives n = 28 and puts the NUL in out[28].
  const std::size_t n = std::min<std::size_t>(log.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(out, log.data(), n);
  out[n] = '\0';
  if (length) *length = static_cast<GLsizei>(n);
}

// The lambdas capture nothing, which lets them convert to plain C function pointers, so they reach
// the test's settings through the global script. Entries not assigned here stay null: a shader
// routine that starts calling another GL function needs a scripted entry first.
Evas_GL_API ScriptedApi() {
  Evas_GL_API api{};
  api.glCreateShader = [](GLenum type) -> GLuint {
    script.calls.push_back("glCreateShader " + std::to_string(type));
    return script.createShaderFails ? 0 : ShaderName(type);
  };
  api.glShaderSource = [](GLuint shader, GLsizei count, const char* const* strings, const GLint* lengths) {
    // A null lengths array tells GL that the strings are NUL-terminated, and storing strings[0]
    // below relies on the same.
    script.calls.push_back("glShaderSource " + std::to_string(shader) + " " + std::to_string(count) +
                           (lengths == nullptr ? " null" : " lengths"));
    script.sources.emplace_back(strings[0]);
  };
  api.glCompileShader = [](GLuint shader) { script.calls.push_back("glCompileShader " + std::to_string(shader)); };
  api.glGetShaderiv = [](GLuint shader, GLenum pname, GLint* params) {
    script.calls.push_back("glGetShaderiv " + std::to_string(shader) + " " + std::to_string(pname));
    if (pname == GL_COMPILE_STATUS) *params = ShaderType(shader) == script.failingShaderType ? 0 : 1;
    if (pname == GL_INFO_LOG_LENGTH) *params = LogLength(script.shaderLog);
  };
  api.glGetShaderInfoLog = [](GLuint shader, GLsizei size, GLsizei* length, char* log) {
    script.calls.push_back("glGetShaderInfoLog " + std::to_string(shader) + " " + std::to_string(size));
    CopyLog(script.shaderLog, size, length, log);
  };
  api.glDeleteShader = [](GLuint shader) { script.calls.push_back("glDeleteShader " + std::to_string(shader)); };
  api.glCreateProgram = []() -> GLuint {
    script.calls.push_back("glCreateProgram");
    return script.createProgramFails ? 0 : kProgramName;
  };
  api.glAttachShader = [](GLuint program, GLuint shader) {
    script.calls.push_back("glAttachShader " + std::to_string(program) + " " + std::to_string(shader));
    script.attached.push_back(shader);
  };
  api.glLinkProgram = [](GLuint program) { script.calls.push_back("glLinkProgram " + std::to_string(program)); };
  api.glGetProgramiv = [](GLuint program, GLenum pname, GLint* params) {
    script.calls.push_back("glGetProgramiv " + std::to_string(program) + " " + std::to_string(pname));
    // The link fails when a shader is missing, as GL's would.
    const bool linked = std::count(script.attached.begin(), script.attached.end(), 0u) == 0;
    // One attached 0 is enough to fail: {0, 12} gives status 0, {11, 12} gives 1. The script has
    // no flag for a link failure, so tests provoke one through a failing shader.
    if (pname == GL_LINK_STATUS) *params = linked ? 1 : 0;
    if (pname == GL_INFO_LOG_LENGTH) *params = LogLength(script.programLog);
  };
  api.glGetProgramInfoLog = [](GLuint program, GLsizei size, GLsizei* length, char* log) {
    script.calls.push_back("glGetProgramInfoLog " + std::to_string(program) + " " + std::to_string(size));
    CopyLog(script.programLog, size, length, log);
  };
  api.glDeleteProgram = [](GLuint program) { script.calls.push_back("glDeleteProgram " + std::to_string(program)); };
  return api;
}

const std::string kVertexSource =
    "precision mediump float;uniform mat4 Modelview;attribute vec4 vPosition;attribute vec4 color;varying vec4 "
    "colorvar;void main(){gl_Position = Modelview*vPosition;colorvar = color;}";
const std::string kFragmentSource =
    "precision mediump float;                    \nvarying vec4 colorvar;\nvoid main()                                 \n"
    "{                                           \ngl_FragColor = colorvar;\n}";

// The held log on a memory stream for the length of one test.
class ShaderTest : public ::testing::Test {
 protected:
  // Resets the script, which outlives a test because it is global, and opens an empty log.
  // renderer_ points at api_, so the table must stay in place while the routines run.
  void SetUp() override {
    script = Script{};
    fpLog = open_memstream(&buffer_, &size_);
    ASSERT_NE(fpLog, nullptr);
    api_ = ScriptedApi();
    renderer_.glApi = &api_;
  }
  void TearDown() override {
    // The stream is closed before the buffer is freed, because fclose can still write to it. The
    // null check covers a test that has closed the log itself.
    if (fpLog) std::fclose(fpLog);
    fpLog = nullptr;
    std::free(buffer_);
  }
  std::string Log() {
    // open_memstream brings buffer_ and size_ up to date on a flush or close, so reading without
    // the flush could miss text.
    std::fflush(fpLog);
    return std::string(buffer_, size_);
  }

  Evas_GL_API api_{};
  gl2_renderer_st renderer_{};

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
};

// Builds the expected text of a failed compilation: a block with the info log, left out when log
// is empty, then a block with the source alone. Both blocks open with a backslash and the letter
// n, not a line break. The first ends in == without a break, so the second follows on the same
// line.
std::string CompileFailure(const std::string& log, const std::string& source) {
  std::string text;
  if (!log.empty()) text += "\\n[OPENGL2_CTC] Error compiling Shader:\n" + log + "\n======\n" + source + "\n==";
  return text + "\\n[OPENGL2_CTC] Error compiling Shader:\n" + source + "\n=====";
}

TEST(OpenGl2Shader, SourcesAreTheModulesOwn) {
  EXPECT_EQ(g_pszOpenGl2VertexShader, kVertexSource);
  EXPECT_EQ(std::strlen(g_pszOpenGl2VertexShader), 179u);
  EXPECT_EQ(g_pszOpenGl2FragmentShader, kFragmentSource);
  EXPECT_EQ(std::strlen(g_pszOpenGl2FragmentShader), 184u);
}

// On success the compile status is the last thing asked: the shader is not deleted and stays alive
// for the caller.
TEST_F(ShaderTest, CompiledShaderIsReturnedWithoutLogging) {
  EXPECT_EQ(OpenGl2LoadShader(&renderer_, GL_FRAGMENT_SHADER, "source text"), kFragmentName);
  const std::vector<std::string> want = {"glCreateShader 35632", "glShaderSource 12 1 null", "glCompileShader 12",
                                         "glGetShaderiv 12 35713"};
  EXPECT_EQ(script.calls, want);
  EXPECT_EQ(script.sources, std::vector<std::string>{"source text"});
  EXPECT_EQ(Log(), "");
}

// A 0 from glCreateShader ends the routine at once; the single recorded call shows that no source
// is set on name 0.
TEST_F(ShaderTest, ShaderThatCannotBeCreated) {
  script.createShaderFails = true;
  EXPECT_EQ(OpenGl2LoadShader(&renderer_, GL_VERTEX_SHADER, "source text"), 0u);
  EXPECT_EQ(script.calls, std::vector<std::string>{"glCreateShader 35633"});
  EXPECT_EQ(Log(), "\\n[OPENGL2_CTC] glCreateShader has error in creating an empty shader object.");
}

// fetchesLog is the expected outcome: the log is fetched when its reported length covers more than
// the NUL, so not for 1 or 0.
struct CompileCase {
  const char* label;
  std::string shaderLog;
  bool reportNoLogLength;
  bool fetchesLog;
};

TEST_F(ShaderTest, FailedCompilationLogsDeletesAndYieldsZero) {
  // The first row's 55 characters are reported, and fetched, as 56. The last row has text but
  // reports length 0, which shows that the length decides and not the text.
  const CompileCase cases[] = {
      {"with an info log", "0:1(10): error: syntax error, unexpected NEW_IDENTIFIER", false, true},
      {"with an empty info log (length 1)", "", false, false},
      {"without an info log length", "never fetched", true, false},
  };
  for (const CompileCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Rebuilding the fixture by hand keeps one row's calls and log text out of the next; the
    // framework's own TearDown finishes the last row.
    TearDown();
    SetUp();
    script.failingShaderType = GL_VERTEX_SHADER;
    script.shaderLog = c.shaderLog;
    script.reportNoLogLength = c.reportNoLogLength;
    EXPECT_EQ(OpenGl2LoadShader(&renderer_, GL_VERTEX_SHADER, "bad source"), 0u);
    // 35713 is GL_COMPILE_STATUS and 35716 GL_INFO_LOG_LENGTH. Deletion comes last, after any
    // fetch, because the info log belongs to the shader object.
    std::vector<std::string> want = {"glCreateShader 35633", "glShaderSource 11 1 null", "glCompileShader 11",
                                     "glGetShaderiv 11 35713", "glGetShaderiv 11 35716"};
    if (c.fetchesLog) want.push_back("glGetShaderInfoLog 11 " + std::to_string(c.shaderLog.size() + 1));
    want.push_back("glDeleteShader 11");
    EXPECT_EQ(script.calls, want);
    EXPECT_EQ(Log(), CompileFailure(c.fetchesLog ? c.shaderLog : "", "bad source"));
  }
}

// The link status, 35714, is the last call here, so nothing is deleted after a good link.
TEST_F(ShaderTest, ProgramOfBothShadersLinks) {
  EXPECT_TRUE(OpenGl2InitShader(&renderer_));
  EXPECT_EQ(script.sources, (std::vector<std::string>{kVertexSource, kFragmentSource}));
  EXPECT_EQ(renderer_.glunVertexShader, kVertexName);
  EXPECT_EQ(renderer_.glunFragmentShader, kFragmentName);
  EXPECT_EQ(renderer_.glunProgram, kProgramName);
  EXPECT_EQ(script.attached, (std::vector<GLuint>{kVertexName, kFragmentName}));
  EXPECT_EQ(script.calls.back(), "glGetProgramiv 21 35714");
  EXPECT_EQ(Log(), "");
}

// A failed shader does not stop the routine: its 0 is stored and attached like a name, the
// fragment shader is still loaded, and the link then reports the failure.
TEST_F(ShaderTest, FailedVertexShaderFailsTheLink) {
  script.failingShaderType = GL_VERTEX_SHADER;
  script.shaderLog = "0:1: vertex trouble";
  script.programLog = "error: vertex shader missing";
  EXPECT_FALSE(OpenGl2InitShader(&renderer_));
  EXPECT_EQ(renderer_.glunVertexShader, 0u);
  EXPECT_EQ(renderer_.glunFragmentShader, kFragmentName);
  EXPECT_EQ(renderer_.glunProgram, kProgramName);  // kept, though deleted
  EXPECT_EQ(script.attached, (std::vector<GLuint>{0, kFragmentName}));
  // The 28 characters of programLog plus the NUL give the 29.
  const std::vector<std::string> tail = {"glLinkProgram 21", "glGetProgramiv 21 35714", "glGetProgramiv 21 35716",
                                         "glGetProgramInfoLog 21 29", "glDeleteProgram 21"};
  ASSERT_GE(script.calls.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(script.calls.end() - static_cast<long>(tail.size()), script.calls.end()), tail);
  EXPECT_EQ(Log(), CompileFailure("0:1: vertex trouble", kVertexSource) +
                       "\\n[OPENGL2_CTC] Error linking glunProgram, ProgramInfoLog:\nerror: vertex shader missing\n"
                       "\\n[OPENGL2_CTC] Error linking glunProgram: 0");
}

TEST_F(ShaderTest, FailedLinkWithoutInfoLog) {
  // Now the fragment shader is the missing one, so the link sees a 0 again. reportNoLogLength
  // applies to shader and program alike, which drops both info logs from the expected text.
  script.failingShaderType = GL_FRAGMENT_SHADER;
  script.reportNoLogLength = true;
  EXPECT_FALSE(OpenGl2InitShader(&renderer_));
  EXPECT_EQ(Log(), CompileFailure("", kFragmentSource) + "\\n[OPENGL2_CTC] Error linking glunProgram: 0");
  EXPECT_EQ(script.calls.back(), "glDeleteProgram 21");
}

// After the failed creation nothing is attached, linked or deleted, and the log gets a single
// message.
TEST_F(ShaderTest, ProgramThatCannotBeCreated) {
  script.createProgramFails = true;
  EXPECT_FALSE(OpenGl2InitShader(&renderer_));
  EXPECT_TRUE(script.attached.empty());
  EXPECT_EQ(script.calls.back(), "glCreateProgram");
  EXPECT_EQ(Log(), "\\n[OPENGL2_CTC] glCreateProgram is failed to create an empty program object \n");
}

// The failure paths must tolerate a null fpLog. The result is all that is checked, as Log() needs
// an open stream.
TEST_F(ShaderTest, NoHeldLogNoMessages) {
  std::fclose(fpLog);
  fpLog = nullptr;
  script.createShaderFails = true;
  script.createProgramFails = true;
  EXPECT_FALSE(OpenGl2InitShader(&renderer_));
}

}  // namespace
