// Program entry of every toolkit test program.
#include "tcm.h"

int main(int argc, char **argv) {
    tet_tcm_main(argc, argv);
    return 1;
}
