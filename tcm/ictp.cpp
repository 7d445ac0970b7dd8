// The results journal: tet_xres lines and the temporary result file of each test purpose.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "tcm.h"

extern "C" {
// Writes the journal of a run and works out the result of each test purpose. tet_openres must come
// first: it creates the journal and builds the two environment strings that the file paths point
// into. tet_tpstart then opens an empty temporary file, result codes gather there while the test
// purpose runs, and tet_tpend merges them into one result, writes it and removes the file. Journal
// lines go through lite_output, which gives them a common header.
char *tet_tmpresfile = nullptr;
}

namespace {

char *resenv = nullptr;
char *resfile = nullptr;
char *tmpresenv = nullptr;
// Installed when a test purpose ends, so that the environment no longer names the removed
// temporary file.
char no_tmpresenv[] = "TET_TMPRESFILE=";
constexpr mode_t journal_mode = 0666;

// Longest data text in a line header.
constexpr int max_data = 64;

void lite_output(int code, const char *data, const char *text) {
    if (!data) data = "";
    char header[128];
    // The blank appears only when there is data. With activity 0, code 15 and data "3.7-lite 2"
    // give "15|0 3.7-lite 2|", while code 510 without data gives "510|0|".
    snprintf(header, sizeof header, "%d|%ld%s%.*s|", code, tet_activity, *data ? " " : "", max_data, data);
    char line[TET_JNL_LINE];
    tet_msgform(header, text ? text : "", line);
    char *lines[] = {line};
    tet_routput(lines, 1);
}

const char *curtime() {
    // One static buffer serves all callers, so the text must be used before the next call
    // overwrites it.
    static char text[16];
    const time_t now = time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// "NAME=dir/file" in a string that lives as long as the process (the environment holds it).
char *make_env(const char *name, const char *dir, const char *file, const char *what) {
    // The 3 extra bytes are for the equals sign, the slash and the terminating null.
    const std::size_t size = std::strlen(name) + std::strlen(dir) + std::strlen(file) + 3;
    errno = 0;
    char *s = static_cast<char *>(std::malloc(size));
    if (!s) tet_libfatal(errno, __FILE__, __LINE__, what, nullptr);
    snprintf(s, size, "%s=%s/%s", name, dir, file);
    return s;
}

}  // namespace

extern "C" void tet_openres(void) {
    char cwd[1024];
    if (!getcwd(cwd, sizeof cwd)) tet_libfatal(errno, __FILE__, __LINE__, "getcwd() failed", nullptr);

    resenv = make_env("TET_RESFILE", cwd, "tet_xres", "can't allocate resenv in tet_openres()");
    if (tet_Tbuf > 5) tet_trace("allocate resenv = %s", tet_l2x(resenv));
    tmpresenv = make_env("TET_TMPRESFILE", cwd, "tet_res.tmp", "can't allocate tmpresenv in tet_openres()");
    if (tet_Tbuf > 5) tet_trace("allocate tmpresenv = %s", tet_l2x(tmpresenv));
    // sizeof counts the terminating null of the literal, which here stands for the equals sign: 11
    // letters plus 1 gives offset 12, the first character of the path. Both paths therefore point
    // into the environment strings, which must not be freed or changed.
    resfile = resenv + sizeof "TET_RESFILE";
    tet_tmpresfile = tmpresenv + sizeof "TET_TMPRESFILE";

    // The journal is opened for appending, so an old file has to go first or its lines would stay
    // in front of the new ones.
    remove(resfile);
    errno = 0;
    tet_resfp = fopen(resfile, "a");
    if (!tet_resfp) tet_libfatal(errno, __FILE__, __LINE__, "cannot create results file:", resfile);
    // The umask may have narrowed the mode that fopen gave the file, so the mode is set again
    // explicitly.
    chmod(resfile, journal_mode);
    if (tet_putenv(resenv) != 0) tet_error(0, "tet_putenv() failed when setting TET_RESFILE");
    tet_combined_ok = 1;
}

extern "C" void tet_tcmstart(const char *version, int count) {
    char data[max_data + 1];
    snprintf(data, sizeof data, "%s %d", version, count);
    lite_output(15, data, "TCM Start");
}

extern "C" int tet_icstart(int icno, int tpcount) {
    if (tet_Ttcm > 6) tet_trace("tet_icstart(): icno = %s, tpcount = %s", tet_l2a(icno), tet_l2a(tpcount));
    char data[max_data + 1];
    snprintf(data, sizeof data, "%d %d %s", icno, tpcount, curtime());
    lite_output(400, data, "IC Start");
    if (tet_Ttcm > 6) tet_trace("tet_icstart() RETURN %s", tet_l2a(0));
    return 0;
}

extern "C" void tet_icend(int icno, int tpcount) {
    if (tet_Ttcm > 6) tet_trace("tet_icend(): icno = %s, tpcount = %s", tet_l2a(icno), tet_l2a(tpcount));
    char data[max_data + 1];
    snprintf(data, sizeof data, "%d %d %s", icno, tpcount, curtime());
    lite_output(410, data, "IC End");
    if (tet_Ttcm > 6) tet_trace("tet_icend() RETURN");
}

extern "C" void tet_tpstart(int icno, int tpno, int testnum) {
    if (tet_Ttcm > 6)
        tet_trace("tet_tpstart(): icno = %s, tpno = %s, testnum = %s", tet_l2a(icno), tet_l2a(tpno), tet_l2a(testnum));
    // Block and sequence numbering start again at 1 for each test purpose.
    tet_block = 1;
    tet_sequence = 1;
    char data[max_data + 1];
    snprintf(data, sizeof data, "%d %s", testnum, curtime());
    lite_output(200, data, "TP Start");

    // Codes left over from an interrupted run would otherwise be merged into this result. Mode
    // "a+b" puts every write at the end and still allows the reading in tet_tpend.
    remove(tet_tmpresfile);
    errno = 0;
    tet_tmpresfp = fopen(tet_tmpresfile, "a+b");
    if (!tet_tmpresfp)
        tet_libfatal(errno, __FILE__, __LINE__, "cannot create temporary result file:", tet_tmpresfile);
    chmod(tet_tmpresfile, journal_mode);
    if (tet_putenv(tmpresenv) != 0) tet_error(0, "tet_putenv() failed setting TET_TMPRESFILE");
    if (tet_Ttcm > 6) tet_trace("tet_tpstart() RETURN");
}

extern "C" int tet_tpend(int icno, int tpno, int testnum) {
    if (tet_Ttcm > 6)
        tet_trace("tet_tpend(): icno = %s, tpno = %s, testnum = %s", tet_l2a(icno), tet_l2a(tpno), tet_l2a(testnum));
    int abort_flag = 0;
    // The position is wherever the last access left it, and C requires a positioning call between
    // writing and reading the same stream.
    if (fseek(tet_tmpresfp, 0L, SEEK_SET) != 0) tet_error(errno, "failed to rewind temporary result file");

    int result = TET_NORESULT;
    bool any = false;
    std::int32_t code;
    while (fread(&code, sizeof code, 1, tet_tmpresfp) == 1) {
        // The first code is taken as it stands, and only later ones are merged, so the starting
        // value NORESULT takes no part. The records are raw 4-byte integers; a shorter rest ends
        // the loop.
        result = any ? tet_addresult(result, code) : code;
        any = true;
    }
    const char *name = nullptr;
    // Both the error state and errno are saved before the calls below can change them or close the
    // stream.
    const bool read_error = ferror(tet_tmpresfp) != 0;
    const int read_errno = errno;
    if (read_error) tet_error(read_errno, "read error on temporary results file");
    fclose(tet_tmpresfp);
    tet_tmpresfp = nullptr;
    remove(tet_tmpresfile);
    tet_putenv(no_tmpresenv);
    // An empty file and a read error both end as NORESULT; after a read error even the codes
    // already read are dropped. The abort flag stays 0 on this path.
    if (read_error || !any) {
        result = TET_NORESULT;
        name = "NORESULT";
    } else {
        name = tet_get_code(result, &abort_flag);
        if (!name) name = "(NO RESULT NAME)";
    }

    char data[max_data + 1];
    snprintf(data, sizeof data, "%d %d %s", testnum, result, curtime());
    lite_output(220, data, name);

    int rc = 0;
    if (abort_flag) {
        char text[TET_JNL_LINE];
        snprintf(text, sizeof text, "ABORT on result code %d \"%s\"", result, name);
        lite_output(510, "", text);
        // A negative return makes call_1tp run the cleanup and end the whole run with status 1.
        rc = -1;
    }
    if (tet_Ttcm > 6) tet_trace("tet_tpend(): RETURN %s", tet_l2a(rc));
    return rc;
}
