// Test-case table of the launcher fixture: rows with and without startup and cleanup, bodies
// returning 0, 1, -1 and 7, and one that never returns. Every call is recorded in /tmp/fixture.calls as "<phase> <row>".
#include <veyra/tc_entry.h>

#include <unistd.h>

#include <cstdio>

namespace {

void record(const char* phase, const char* row) {
  if (FILE* calls = std::fopen("/tmp/fixture.calls", "a")) {
    std::fprintf(calls, "%s %s\n", phase, row);
    std::fclose(calls);
  }
}

template <const char* Row>
void startup() { record("startup", Row); }
template <const char* Row>
void cleanup() { record("cleanup", Row); }
template <const char* Row, int Result>
int body() {
  record("body", Row);
  return Result;
}

int hang() {
  record("body", "fixture_hang");
  for (;;) ::pause();
}

constexpr char pass[] = "fixture_pass";
constexpr char fail[] = "fixture_fail";
constexpr char minus[] = "fixture_minus";
constexpr char seven[] = "fixture_seven";
constexpr char bare[] = "fixture_bare";

}  // namespace

tc_entry tc_array[] = {
    {pass, body<pass, 0>, startup<pass>, cleanup<pass>},
    {fail, body<fail, 1>, startup<fail>, cleanup<fail>},
    {minus, body<minus, -1>, nullptr, cleanup<minus>},
    {seven, body<seven, 7>, startup<seven>, nullptr},
    {bare, body<bare, 0>, nullptr, nullptr},
    {"fixture_hang", hang, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
