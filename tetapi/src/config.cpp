// Configuration variables, result codes and deleted test purposes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "internal.h"
#include "tet_lib.h"

namespace {

// Keeps three tables for a test program: configuration variables, result codes with their names
// and abort flags, and deleted test purposes. The first two are loaded from text files through one
// shared line reader that hands each line to a callback; malformed lines are reported and skipped.
// Variables are loaded first, because one of them names the result codes file. The tables are
// process-wide and have no locks, and lookups return pointers into them that last only until the
// table changes.
struct ResultCode {
    int code;
    std::string name;
    bool abort;
};

// Configuration variables by name; a name given again takes the later value.
std::unordered_map<std::string, std::string> &variables() {
    static std::unordered_map<std::string, std::string> v;
    return v;
}

std::vector<ResultCode> &result_codes() {
    // Seeded on first use, so the standard codes resolve even when no result codes file is read; a
    // file can add entries or replace these.
    static std::vector<ResultCode> codes{
        {TET_PASS, "PASS", false},           {TET_FAIL, "FAIL", false},
        {TET_UNRESOLVED, "UNRESOLVED", false}, {TET_NOTINUSE, "NOTINUSE", false},
        {TET_UNSUPPORTED, "UNSUPPORTED", false}, {TET_UNTESTED, "UNTESTED", false},
        {TET_UNINITIATED, "UNINITIATED", false}, {TET_NORESULT, "NORESULT", false},
    };
    return codes;
}

struct Deletion {
    int testnum;
    std::string reason;
};

std::vector<Deletion> &deletions() {
    static std::vector<Deletion> d;
    return d;
}

// Longest line of a configuration or result codes file, without its newline, and the most of
// such a file that is read.
constexpr std::size_t max_line = 8192;
constexpr std::size_t max_file = 16 * 1024 * 1024;

struct Fd {
    int fd;
    // Closes the descriptor on every way out of each_line, early returns included; a failed open
    // leaves a negative value, which is skipped.
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// Calls take(line) for every line of the file at path, without its newline (a last line
// without one included). A line longer than max_line is reported and skipped; reading stops
// after max_file bytes. A file that cannot be opened, or is not a regular file (a directory, a
// FIFO, a socket, a device), is reported as "can't open <what>" and false returned; the open
// does not block.
template <typename Take>
bool each_line(const char *path, const char *what, Take take) {
    char text[128];
    const Fd in{open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    struct stat st {};
    const bool opened = in.fd >= 0 && fstat(in.fd, &st) == 0;
    if (!opened || !S_ISREG(st.st_mode)) {
        snprintf(text, sizeof text, "can't open %s", what);
        if (!opened)
            tetapi::lib_error(errno, __FILE__, __LINE__, text, path);
        else if (S_ISDIR(st.st_mode))
            tetapi::lib_error(EISDIR, __FILE__, __LINE__, text, path);
        else
            tetapi::lib_error(0, __FILE__, __LINE__, text, (std::string(path) + ": not a regular file").c_str());
        return false;
    }
    std::string line;
    bool skipping = false;
    long number = 1;
    std::size_t total = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(in.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            snprintf(text, sizeof text, "read error on %s", what);
            tetapi::lib_error(errno, __FILE__, __LINE__, text, path);
            return true;
        }
        if (got == 0) break;
        auto size = static_cast<std::size_t>(got);
        const bool over = size > max_file - total;
        if (over) size = max_file - total;
        total += size;
        for (std::string_view rest(buffer, size); !rest.empty();) {
            const std::size_t nl = rest.find('\n');
            const std::string_view part = rest.substr(0, nl);
            if (!skipping && line.size() + part.size() > max_line) {
                snprintf(text, sizeof text, "line %ld of %s longer than %zu bytes, ignored:", number, what, max_line);
                tetapi::lib_error(0, __FILE__, __LINE__, text, path);
                skipping = true;
                line.clear();
            }
            if (!skipping) line.append(part);
            if (nl == std::string_view::npos) break;
            if (!skipping) take(line);
            line.clear();
            skipping = false;
            ++number;
            rest.remove_prefix(nl + 1);
        }
        if (over) {
            snprintf(text, sizeof text, "%s longer than %zu bytes, the rest ignored:", what, max_file);
            tetapi::lib_error(0, __FILE__, __LINE__, text, path);
            return true;
        }
    }
    if (!skipping && !line.empty()) take(line);
    return true;
}

// The variables of the file replace those read before, unless it cannot be opened.
void read_config(const char *path) {
    std::unordered_map<std::string, std::string> vars;
    const bool opened = each_line(path, "configuration file", [&](std::string &line) {
        // Drops the carriage return of a CRLF ending, which would otherwise become part of the
        // value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') return;
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            tetapi::lib_error(0, __FILE__, __LINE__, "bad format in configuration file, line ignored:", line.c_str());
            return;
        }
        // Splits at the first '=', so "A=b=c" gives A the value "b=c" and "A=" gives it an empty
        // one. Spaces on either side are kept.
        vars.insert_or_assign(line.substr(0, eq), line.substr(eq + 1));
    });
    // The new table is built apart and swapped in only after a successful open. Pointers that
    // tet_getvar returned earlier are invalid after the swap.
    if (opened) variables().swap(vars);
}

// Result codes file lines: <code> "<name>" [Continue|Abort]; '#' starts a comment line.
void read_result_codes(const char *path) {
    each_line(path, "result codes file", [](const std::string &line) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') return;
        char *end = nullptr;
        const long code = std::strtol(line.c_str() + first, &end, 10);
        const auto open = line.find('"', static_cast<std::size_t>(end - line.c_str()));
        const auto close = open == std::string::npos ? open : line.find('"', open + 1);
        // If end has not moved, there was no number. The range is tested on the long, before the
        // cast to int below could change the value.
        if (end == line.c_str() + first || close == std::string::npos || close == open + 1 || code < INT32_MIN ||
            code > INT32_MAX) {
            tetapi::lib_error(0, __FILE__, __LINE__, "bad format in result codes file, line ignored:", line.c_str());
            return;
        }
        std::string name = line.substr(open + 1, close - open - 1);
        const auto act = line.find_first_not_of(" \t\r", close + 1);
        // When nothing follows the action, find_first_of gives npos; npos - act still covers the
        // rest of the line, so substr runs to its end.
        const std::string action = act == std::string::npos ? "" : line.substr(act, line.find_first_of(" \t\r", act) - act);
        if (!action.empty() && action != "Continue" && action != "Abort") {
            tetapi::lib_error(0, __FILE__, __LINE__, "bad action in result codes file, line ignored:", line.c_str());
            return;
        }
        const ResultCode entry{static_cast<int>(code), std::move(name), action == "Abort"};
        bool replaced = false;
        // A known code is overwritten in place, which keeps codes unique and lets a file rename a
        // standard one.
        for (auto &c : result_codes())
            if (c.code == entry.code) {
                c = entry;
                replaced = true;
            }
        if (!replaced) result_codes().push_back(entry);
    });
}

// Precedence of standard codes when results are combined; other codes rank between.
int rank(int code) {
    switch (code) {
        case TET_FAIL: return 8;
        case TET_UNRESOLVED: return 7;
        case TET_UNINITIATED: return 6;
        case TET_NORESULT: return 5;
        case TET_UNSUPPORTED: return 3;
        case TET_NOTINUSE: return 2;
        case TET_UNTESTED: return 1;
        case TET_PASS: return 0;
        // Codes outside the standard set land here: they override UNSUPPORTED and lower, and yield
        // to NORESULT and higher.
        default: return 4;
    }
}

}  // namespace

extern "C" void tet_config(void) {
    const char *path = getenv("TET_CONFIG");
    if (path && *path) read_config(path);
    // The path points into the variables table, which read_result_codes leaves alone, so it stays
    // valid throughout the call.
    if (const char *codes = tet_getvar("TET_RESCODES_FILE"); codes && *codes) read_result_codes(codes);
}

// Null means the name is not set, while a variable with an empty value gives "".
extern "C" const char *tet_getvar(const char *name) {
    if (!name) return nullptr;
    const auto &vars = variables();
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
}

// Keeps the higher-ranked code, and the earlier one on a tie. Folding PASS, 33 and 34 gives 33:
// rank 4 beats 0, then 4 does not beat 4.
extern "C" int tet_addresult(int result, int code) {
    return rank(code) > rank(result) ? code : result;
}

// An unlisted code gives null and clears the flag, so the caller need not preset it; abort_flag
// may itself be null.
extern "C" const char *tet_get_code(int code, int *abort_flag) {
    for (const auto &c : result_codes())
        if (c.code == code) {
            if (abort_flag) *abort_flag = c.abort ? 1 : 0;
            return c.name.c_str();
        }
    if (abort_flag) *abort_flag = 0;
    return nullptr;
}

extern "C" void tet_delete(int testnum, const char *reason) {
    auto &d = deletions();
    // Removing the old entry first keeps at most one per test number, so a new reason replaces the
    // former one. The loop must stop after erase, which invalidates the iterator.
    for (auto it = d.begin(); it != d.end(); ++it)
        if (it->testnum == testnum) {
            d.erase(it);
            break;
        }
    if (reason) d.push_back({testnum, reason});
}

extern "C" const char *tet_reason(int testnum) {
    for (const auto &d : deletions())
        if (d.testnum == testnum) return d.reason.c_str();
    return nullptr;
}
