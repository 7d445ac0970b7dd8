// Example: one window, asked to be maximised, and the toolkit's main loop until the toolkit ends
// it. Built as a shared object that needs only libc: the toolkit symbols come from the process
// that loads it. Closing the window ends the main loop.
#include <Elementary.h>

#include <cstdio>

extern "C" int elm_main(int, char **) {
    Evas_Object *win = elm_win_add(nullptr, "win-example", ELM_WIN_BASIC);
    elm_policy_set(ELM_POLICY_QUIT, ELM_POLICY_QUIT_LAST_WINDOW_CLOSED);
    elm_win_autodel_set(win, EINA_TRUE);
    elm_win_title_set(win, "Elm_Win Example");
    evas_object_resize(win, 400, 400);
    evas_object_show(win);
    const Eina_Bool maximized = elm_win_maximized_get(win);
    elm_win_maximized_set(win, EINA_TRUE);
    std::printf("%d\n", maximized);
    std::fflush(stdout);
    elm_run();
    elm_shutdown();
    return 0;
}

extern "C" int main(int argc, char **argv) {
    elm_init(argc, argv);
    return elm_main(argc, argv);
}
