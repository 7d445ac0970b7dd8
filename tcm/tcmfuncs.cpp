// Environment set-up and the error hook handed to the API library.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tcm.h"

// Returns early when TET_TIARGS is unset or empty, so tet_tfclear and tet_traceinit run only when
// there are arguments to hand on.
extern "C" void tet_tcminit(void) {
    const char *root = getenv("TET_ROOT");
    if (!root || !*root) tet_libfatal(0, __FILE__, __LINE__, "TET_ROOT", "null or not set");
    std::strncpy(tet_root, root, sizeof tet_root - 1);
    tet_root[sizeof tet_root - 1] = '\0';

    const char *tiargs = getenv("TET_TIARGS");
    if (!tiargs || !*tiargs) return;
    // Split a copy: the environment's own string stays as it is.
    std::string words(tiargs);
    // One more than the number of whitespace characters is an upper bound on the words: "a b  c",
    // with two spaces before the c, gives 4 for 3 words.
    int count = 1;
    for (const char c : words) count += std::isspace(static_cast<unsigned char>(c)) ? 1 : 0;
    errno = 0;
    std::unique_ptr<char *[]> vector(new (std::nothrow) char *[static_cast<std::size_t>(count) + 1]);
    if (!vector) tet_libfatal(errno, __FILE__, __LINE__, "can't get memory for arg list", nullptr);
    if (tet_Tbuf > 5) tet_trace("allocate ti env args = %s", tet_l2x(vector.get()));
    // Filling starts at slot 1 because slot 0 holds the null set next, hence n + 1 entries for
    // tet_traceinit.
    const int n = tet_getargs(words.data(), vector.get() + 1, count);
    vector[0] = nullptr;
    tet_tfclear();
    tet_traceinit(n + 1, vector.get());
    if (tet_Tbuf > 5) tet_trace("free ti env args = %s", tet_l2x(vector.get()));
}

namespace {
int hook_depth = 0;
// Longest message: file name and line stop at 1149 characters, the texts at 1151.
constexpr std::size_t max_message = 1151;
// Two less than max_message, so the closing ") " fits even after a file name that was cut.
constexpr std::size_t max_location = 1149;

}  // namespace

extern "C" void tet_dtcmerror(int errnum, const char *file, int line, const char *text, const char *text2) {
    char number[16];
    snprintf(number, sizeof number, "%d", line);
    char message[max_message + 1];
    std::size_t len = 0;
    auto put = [&](const char *s, std::size_t limit) {
        while (s && *s && len < limit) message[len++] = *s++;
    };
    put("(", max_location);
    put(tet_basename(file), max_location);
    put(", ", max_location);
    put(number, max_location);
    put(") ", max_message);
    put(text, max_message);
    if (text2 && *text2) {
        put(" ", max_message);
        put(text2, max_message);
    }
    message[len] = '\0';

    const int saved = tet_combined_ok;
    // A call made while another is still reporting runs with the flag at 0 and puts the old value
    // back afterwards; the outermost call leaves the flag alone.
    if (hook_depth++ > 0) tet_combined_ok = 0;
    tet_error(errnum, message);
    if (--hook_depth > 0) tet_combined_ok = saved;
    errno = 0;
}
