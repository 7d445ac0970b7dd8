// The reference: writes and flushes the given number of journal-like lines to a file.
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s LINES FILE\n", argv[0]);
        return 2;
    }
    const long lines = strtol(argv[1], nullptr, 10);
    FILE *out = fopen(argv[2], "a");
    if (!out) return 1;
    for (long i = 0; i < lines; ++i) {
        fprintf(out, "520|0 %ld 12345 1 1|[TET_PASS]:: tcm_bench_plain[12] : Test has passed..\n", i);
        fflush(out);
    }
    return fclose(out) == 0 ? 0 : 1;
}
