// Assertion reports of the unit module: three lines on standard error naming the test source
// (its path without extension) and the line of the assertion.
#pragma once

#include <cstdio>
#include <source_location>

namespace utc {

// Expression assertion. Returns whether the check passed.
inline bool assert_expression(const char* source, bool passed, const char* expression,
                              std::source_location where = std::source_location::current()) {
  if (passed) return true;
  std::fprintf(stderr, "Assert fail in %s:%d\n", source, static_cast<int>(where.line()));
  std::fprintf(stderr, "Following expression is not true:\n%s\n", expression);
  return false;
}

// Equality assertion of a received code against an expected one. Returns whether they are equal.
inline bool assert_equal(const char* source, int error, int expected, const char* expected_name,
                         std::source_location where = std::source_location::current()) {
  if (error == expected) return true;
  std::fprintf(stderr, "Assert fail in %s:%d\n", source, static_cast<int>(where.line()));
  std::fprintf(stderr, "Values \"%s\" and \"%s\" are not equal:\n%s == %d, %s == %d\n", "error", expected_name,
               "error", error, expected_name, expected);
  return false;
}

}  // namespace utc
