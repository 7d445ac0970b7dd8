// Reference program of the benchmark: only writes a verdict-like file.
#include <cstdio>

int main() {
  if (FILE* f = std::fopen("/tmp/tcresult", "w")) {
    std::fputs("0", f);
    std::fclose(f);
  }
  return 0;
}
