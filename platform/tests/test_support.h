// Shared helpers of the stand-in tests: a private directory, settings and captured output.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "standin.h"

namespace veyra::test {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test starts without settings, trace or log file and gets its own directory.
class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/veyra-standin-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    ::unsetenv("VEYRA_STANDIN");
    ::unsetenv("VEYRA_DLOG_FILE");
    trace_path = dir / "trace";
    ::setenv("VEYRA_STANDIN_TRACE", trace_path.c_str(), 1);
    veyra::standin::reset();
  }
  void TearDown() override {
    ::unsetenv("VEYRA_STANDIN");
    ::unsetenv("VEYRA_STANDIN_TRACE");
    ::unsetenv("VEYRA_DLOG_FILE");
    std::filesystem::remove_all(dir);
  }
  static void settings(const std::string& text) {
    ::setenv("VEYRA_STANDIN", text.c_str(), 1);
    veyra::standin::reset();
  }
  std::string trace() const { return read_file(trace_path); }

  std::filesystem::path dir;
  std::filesystem::path trace_path;
};

// Runs f with standard output and error captured; fails the test if either was written.
template <class F>
void expect_silent(F&& f) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  f();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace veyra::test
