// The application that the quick-launch test programs hand to the toolkit as "./module.so".
#include <cstdio>

extern "C" int elm_main() {
    std::puts("module func");
    return 0;
}
