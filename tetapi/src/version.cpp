// The library's version record, alone in its object so that a program can link its own.
#include "tet_lib.h"

const char *tet_apilib_version[] = {"Single-threaded", "3.7-lite", nullptr};
