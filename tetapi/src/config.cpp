// Configuration variables, result codes and deleted test purposes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "internal.h"
#include "tet_lib.h"

namespace {

struct Variable {
    std::string name;
    std::string value;
};

struct ResultCode {
    int code;
    std::string name;
    bool abort;
};

std::vector<Variable> &variables() {
    static std::vector<Variable> v;
    return v;
}

std::vector<ResultCode> &result_codes() {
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

void read_config(const char *path) {
    std::ifstream in(path);
    if (!in) {
        tetapi::lib_error(errno, __FILE__, __LINE__, "can't open configuration file", path);
        return;
    }
    auto &vars = variables();
    vars.clear();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            tetapi::lib_error(0, __FILE__, __LINE__, "bad format in configuration file, line ignored:", line.c_str());
            continue;
        }
        std::string name = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        bool replaced = false;
        for (auto &v : vars)
            if (v.name == name) {
                v.value = value;
                replaced = true;
            }
        if (!replaced) vars.push_back({std::move(name), std::move(value)});
    }
}

// Result codes file lines: <code> "<name>" [Continue|Abort]; '#' starts a comment line.
void read_result_codes(const char *path) {
    std::ifstream in(path);
    if (!in) {
        tetapi::lib_error(errno, __FILE__, __LINE__, "can't open result codes file", path);
        return;
    }
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        char *end = nullptr;
        const long code = std::strtol(line.c_str() + first, &end, 10);
        const auto open = line.find('"', static_cast<std::size_t>(end - line.c_str()));
        const auto close = open == std::string::npos ? open : line.find('"', open + 1);
        if (end == line.c_str() + first || close == std::string::npos || close == open + 1 || code < INT32_MIN ||
            code > INT32_MAX) {
            tetapi::lib_error(0, __FILE__, __LINE__, "bad format in result codes file, line ignored:", line.c_str());
            continue;
        }
        std::string name = line.substr(open + 1, close - open - 1);
        const auto act = line.find_first_not_of(" \t\r", close + 1);
        const std::string action = act == std::string::npos ? "" : line.substr(act, line.find_first_of(" \t\r", act) - act);
        if (!action.empty() && action != "Continue" && action != "Abort") {
            tetapi::lib_error(0, __FILE__, __LINE__, "bad action in result codes file, line ignored:", line.c_str());
            continue;
        }
        const ResultCode entry{static_cast<int>(code), std::move(name), action == "Abort"};
        bool replaced = false;
        for (auto &c : result_codes())
            if (c.code == entry.code) {
                c = entry;
                replaced = true;
            }
        if (!replaced) result_codes().push_back(entry);
    }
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
        default: return 4;
    }
}

}  // namespace

extern "C" void tet_config(void) {
    const char *path = getenv("TET_CONFIG");
    if (path && *path) read_config(path);
    if (const char *codes = tet_getvar("TET_RESCODES_FILE"); codes && *codes) read_result_codes(codes);
}

extern "C" const char *tet_getvar(const char *name) {
    if (!name) return nullptr;
    for (const auto &v : variables())
        if (v.name == name) return v.value.c_str();
    return nullptr;
}

extern "C" int tet_addresult(int result, int code) {
    return rank(code) > rank(result) ? code : result;
}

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
