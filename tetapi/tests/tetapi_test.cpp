// In-process tests of the API library: journal lines, result codes, configuration, helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "tet_lib.h"

extern "C" {
// Exercises the library inside the test process and checks what comes out of it: journal lines,
// binary result codes, stderr text, error reports and return values. The Journal fixture points
// the library's global results stream at a temporary file, which the tests read back as lines. The
// ConfigFiles fixture writes configuration files, has tet_config read them through the TET_CONFIG
// variable and collects the reports that reach the tet_liberror hook. Library state is global, so
// the fixtures set and reset the parts they use around each test.
sigset_t tet_blockable_sigs;
}

namespace {

std::string slurp(FILE *fp) {
    // Pushes buffered writes into the file before it is read back from the start.
    fflush(fp);
    std::string out;
    rewind(fp);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) out.append(buf, n);
    return out;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    // A final newline adds no empty line, while an empty line in the middle is kept: "a\n\nb\n"
    // gives "a", "" and "b".
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        lines.push_back(text.substr(pos, nl - pos));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return lines;
}

// The text part of a journal line (after the second bar).
std::string text_of(const std::string &line) {
    const size_t a = line.find('|');
    // Searches only for the second bar, so bars inside the text itself are kept.
    return line.substr(line.find('|', a + 1) + 1);
}

// Captures what the library writes to the results file.
class Journal : public ::testing::Test {
  protected:
    // Fixes every value that shows up in a line prefix, and clears the error hook that an earlier
    // test may have left set.
    void SetUp() override {
        tet_resfp = tmpfile();
        ASSERT_NE(tet_resfp, nullptr);
        tet_activity = 0;
        tet_thistest = 3;
        tet_block = 1;
        tet_sequence = 1;
        tet_combined_ok = 1;
        tet_liberror = nullptr;
    }
    // Closes whichever stream is current, so a test may put its own in place of the temporary file
    // if it closes the first one.
    void TearDown() override {
        fclose(tet_resfp);
        tet_resfp = nullptr;
        tet_combined_ok = 0;
        tet_thistest = 0;
    }
    std::vector<std::string> lines() { return lines_of(slurp(tet_resfp)); }
    std::string prefix(long seq) {
        // The 0, 3 and 1 are the activity, test and block values from SetUp; only the process ID
        // and the sequence number vary.
        return "520|0 3 " + std::to_string(getpid()) + " 1 " + std::to_string(seq) + "|";
    }
};

TEST_F(Journal, InfolineSplitsAtNewlinesAndNumbersTheLines) {
    // The newline at the end starts no fifth line, but the empty text and the null pointer below
    // each produce one empty line, numbered 5 and 6.
    tet_infoline("first\nsecond\n\nfourth\n");
    tet_infoline("");
    tet_infoline(nullptr);
    const std::vector<std::string> want{prefix(1) + "first", prefix(2) + "second", prefix(3), prefix(4) + "fourth",
                                        prefix(5), prefix(6)};
    EXPECT_EQ(lines(), want);
}

TEST_F(Journal, PrintfFormatsAndSplits) {
    // The newline comes from an argument, not from the format, so splitting has to happen after
    // formatting.
    tet_printf("[TET_PASS]:: %s[%d] : Test has passed..%s", "uitest_x", 17, "\nmore");
    const std::vector<std::string> want{prefix(1) + "[TET_PASS]:: uitest_x[17] : Test has passed..", prefix(2) + "more"};
    EXPECT_EQ(lines(), want);
}

TEST_F(Journal, LongTextBecomesSeveralLinesThatFitAndKeepEveryByte) {
    std::string text;
    // 700 characters of two bytes plus "end" make 1403 bytes, so the text must be spread over
    // several lines.
    for (int i = 0; i < 700; ++i) text += "\xc3\xa9";  // two-byte characters
    text += "end";
    tet_infoline(text.c_str());
    const auto got = lines();
    ASSERT_GT(got.size(), 2u);
    std::string joined;
    for (const auto &l : got) {
        // Counts the newline that lines_of removed: a line with its newline may take up to
        // TET_JNL_LINE bytes.
        EXPECT_LT(l.size() + 1, static_cast<size_t>(TET_JNL_LINE + 1));
        const std::string part = text_of(l);
        ASSERT_FALSE(part.empty());
        // UTF-8 continuation bytes have the form 10xxxxxx, so a part that starts with one would
        // begin in the middle of a character.
        EXPECT_NE(static_cast<unsigned char>(part[0]) & 0xC0, 0x80) << "split inside a character";
        joined += part;
    }
    EXPECT_EQ(joined, text);
}

TEST_F(Journal, PrintfOutputIsBounded) {
    const std::string big(20000, 'x');
    tet_printf("%s", big.c_str());
    size_t total = 0;
    for (const auto &l : lines()) total += text_of(l).size();
    // The exact limit is left open: more than 4000 of the 20000 bytes must arrive, but not all of
    // them.
    EXPECT_GT(total, 4000u);
    EXPECT_LT(total, big.size());
}

TEST_F(Journal, MsgformCutsToOneLineWithoutNewlines) {
    char buffer[TET_JNL_LINE];
    const std::string text = "a\nb" + std::string(1000, 'c');
    tet_msgform("510|0|", text.c_str(), buffer);
    const std::string got(buffer);
    // One byte of the buffer is left for the terminating null.
    EXPECT_EQ(got.size(), static_cast<size_t>(TET_JNL_LINE - 1));
    // The newline between a and b has become a space, which keeps the message on one line.
    EXPECT_EQ(got.substr(0, 9), "510|0|a b");
}

TEST_F(Journal, ErrorsGoToTheJournalWhileItTakesThem) {
    tet_activity = 4;
    // Error number 0 adds no system text; 2 is ENOENT, whose description follows the message.
    tet_error(0, "plain");
    tet_error(2, "with errno");
    const std::vector<std::string> want{"510|4|plain", "510|4|with errno: No such file or directory"};
    EXPECT_EQ(lines(), want);
}

TEST_F(Journal, ResultCodesReachTheTemporaryFileInOrder) {
    tet_tmpresfp = tmpfile();
    ASSERT_NE(tet_tmpresfp, nullptr);
    tet_result(TET_PASS);
    tet_result(TET_FAIL);
    // A code without a predefined name must be stored unchanged as well.
    tet_result(-5);
    const std::string bytes = slurp(tet_tmpresfp);
    fclose(tet_tmpresfp);
    tet_tmpresfp = nullptr;
    // Each code takes four bytes, with no separator between them.
    ASSERT_EQ(bytes.size(), 3 * sizeof(std::int32_t));
    std::int32_t codes[3];
    std::memcpy(codes, bytes.data(), bytes.size());
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 1);
    EXPECT_EQ(codes[2], -5);
}

TEST_F(Journal, ResultOutsideATestPurposeIsReported) {
    unsetenv("TET_TMPRESFILE");
    // Static because a lambda used as a plain function pointer can't capture a local variable.
    static std::string reported;
    tet_liberror = [](int, const char *, int, const char *text, const char *) { reported = text; };
    tet_result(TET_PASS);
    EXPECT_EQ(reported, "tet_result() called outside a test purpose");
}

// Runs f with stderr going to a temporary file; returns what it wrote there.
template <typename F>
std::vector<std::string> stderr_of(F f) {
    FILE *capture = tmpfile();
    // Redirects the descriptor rather than the stdio stream, so direct writes to STDERR_FILENO are
    // caught too. The saved copy lets stderr be put back before the capture is read.
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    f();
    dup2(saved, STDERR_FILENO);
    close(saved);
    const auto lines = lines_of(slurp(capture));
    fclose(capture);
    return lines;
}

TEST_F(Journal, LinesAndCodesThatCannotBeWrittenAreSaidOnStderr) {
    fclose(tet_resfp);
    // On Linux each write to /dev/full fails with ENOSPC, while opening it succeeds.
    tet_resfp = fopen("/dev/full", "a");
    tet_tmpresfp = fopen("/dev/full", "a");
    ASSERT_NE(tet_resfp, nullptr);
    ASSERT_NE(tet_tmpresfp, nullptr);
    // Needs a process in which no earlier test has already caused a write failure.
    ASSERT_EQ(tet_write_failed(), 0);
    const auto got = stderr_of([] {
        tet_infoline("lost");
        tet_result(TET_FAIL);
    });
    fclose(tet_tmpresfp);
    tet_tmpresfp = nullptr;
    const std::string full = "No space left on device";
    const std::string code = "can't write result code 1 to temporary result file";
    // Two calls give three messages: the lost result code is also reported as a journal error, and
    // that journal line can't be written either.
    const std::vector<std::string> want{
        "TCM: can't write to results file: " + full + ": " + prefix(1) + "lost",
        "TCM: " + code + ": " + full,
        "TCM: can't write to results file: " + full + ": 510|0|(journal.cpp, L) " + code + ": " + full,
    };
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        std::string line = got[i];
        const size_t at = line.find("(journal.cpp, ");
        // Replaces the source line number with "L", so edits to journal.cpp don't break the
        // comparison; 14 is the length of "(journal.cpp, ".
        if (at != std::string::npos) line.replace(at + 14, line.find(')', at) - at - 14, "L");
        EXPECT_EQ(line, want[i]);
    }
    EXPECT_EQ(tet_write_failed(), 1);
}

TEST(Results, CombinationKeepsTheWeightierCode) {
    struct Row {
        int a, b, want;
    };
    // Weight does not follow the numeric value. The rows give PASS < UNRESOLVED < FAIL and
    // UNTESTED < NOTINUSE < UNSUPPORTED < unknown codes < NORESULT < UNINITIATED. Of two unknown
    // codes, 42 and 43, the first is kept.
    const Row rows[] = {
        {TET_PASS, TET_FAIL, TET_FAIL},          {TET_FAIL, TET_PASS, TET_FAIL},
        {TET_PASS, TET_UNRESOLVED, TET_UNRESOLVED}, {TET_UNRESOLVED, TET_FAIL, TET_FAIL},
        {TET_NORESULT, TET_UNINITIATED, TET_UNINITIATED}, {TET_UNTESTED, TET_NOTINUSE, TET_NOTINUSE},
        {TET_NOTINUSE, TET_UNSUPPORTED, TET_UNSUPPORTED}, {TET_UNSUPPORTED, 42, 42},
        {42, TET_NORESULT, TET_NORESULT},         {42, 43, 42},
        {TET_PASS, TET_PASS, TET_PASS},
    };
    for (const auto &r : rows) EXPECT_EQ(tet_addresult(r.a, r.b), r.want) << r.a << " + " << r.b;
}

TEST(Results, NamesAndActions) {
    const char *names[] = {"PASS", "FAIL", "UNRESOLVED", "NOTINUSE", "UNSUPPORTED", "UNTESTED", "UNINITIATED", "NORESULT"};
    for (int code = 0; code < 8; ++code) {
        // Starts at 1 so that the 0 expected below proves that the call wrote the flag.
        int abort_flag = 1;
        EXPECT_STREQ(tet_get_code(code, &abort_flag), names[code]);
        EXPECT_EQ(abort_flag, 0);
    }
    // 8 is the first code past the predefined names; the null flag pointer must be accepted.
    EXPECT_EQ(tet_get_code(8, nullptr), nullptr);
}

TEST(Config, VariablesAndResultCodesFromFiles) {
    char dir[] = "/tmp/tetapi-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string codes = std::string(dir) + "/codes";
    const std::string config = std::string(dir) + "/config";
    FILE *f = fopen(codes.c_str(), "w");
    // Code 34 has no action and must not abort. "bad line" and the action "Maybe" are the two
    // entries to be reported.
    fputs("# comment\n33 \"ABORTME\" Abort\n  34 \"GOON\"\n1 \"FAILED\" Continue\nbad line\n35 \"X\" Maybe\n", f);
    fclose(f);
    f = fopen(config.c_str(), "w");
    // The config names the codes file, so a single tet_config call loads both. It also covers a
    // repeated name, an empty value, a second equals sign and a carriage return.
    fprintf(f, "# comment\nTET_SIG_IGN=40, 41\nEMPTY=\nWITH_EQ=a=b\r\nTET_SIG_IGN=42\nTET_RESCODES_FILE=%s\nnovalue\n",
            codes.c_str());
    fclose(f);
    static std::vector<std::string> reported;
    tet_liberror = [](int, const char *, int, const char *text, const char *) { reported.emplace_back(text); };
    setenv("TET_CONFIG", config.c_str(), 1);
    tet_config();
    unsetenv("TET_CONFIG");
    tet_liberror = nullptr;

    // The later of the two lines with this name wins, replacing "40, 41".
    EXPECT_STREQ(tet_getvar("TET_SIG_IGN"), "42");
    EXPECT_STREQ(tet_getvar("EMPTY"), "");
    EXPECT_STREQ(tet_getvar("WITH_EQ"), "a=b");
    EXPECT_EQ(tet_getvar("novalue"), nullptr);
    EXPECT_EQ(tet_getvar("UNSET"), nullptr);
    int abort_flag = 0;
    EXPECT_STREQ(tet_get_code(33, &abort_flag), "ABORTME");
    EXPECT_EQ(abort_flag, 1);
    EXPECT_STREQ(tet_get_code(34, &abort_flag), "GOON");
    EXPECT_EQ(abort_flag, 0);
    // An entry in the file replaces a predefined name: code 1 is otherwise "FAIL".
    EXPECT_STREQ(tet_get_code(1, &abort_flag), "FAILED");
    EXPECT_EQ(tet_get_code(35, nullptr), nullptr);
    EXPECT_EQ(reported.size(), 3u);  // novalue, bad line, bad action
    remove(codes.c_str());
    remove(config.c_str());
    rmdir(dir);
}

// A folder of files for the configuration tests, removed at the end.
class ConfigFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(mkdtemp(dir_), nullptr);
        reported.clear();
        tet_liberror = [](int errnum, const char *, int, const char *text, const char *text2) {
            reported.push_back({errnum, text, text2 ? text2 : ""});
        };
    }
    void TearDown() override {
        tet_liberror = nullptr;
        for (const auto &f : files_) remove(f.c_str());
        rmdir(dir_);
    }
    std::string file(const std::string &name, const std::string &content) {
        const std::string path = std::string(dir_) + "/" + name;
        FILE *f = fopen(path.c_str(), "w");
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
        files_.push_back(path);
        return path;
    }
    std::string fifo(const std::string &name) {
        const std::string path = std::string(dir_) + "/" + name;
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        files_.push_back(path);
        return path;
    }
    // A listening socket, closed at once: the name stays.
    std::string socket_file(const std::string &name) {
        const std::string path = std::string(dir_) + "/" + name;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0);
        close(fd);
        files_.push_back(path);
        return path;
    }
    static void read(const std::string &path) {
        setenv("TET_CONFIG", path.c_str(), 1);
        tet_config();
        unsetenv("TET_CONFIG");
    }
    struct Report {
        int errnum;
        std::string text, text2;
    };
    static inline std::vector<Report> reported;
    char dir_[32] = "/tmp/tetapi-test-XXXXXX";
    std::vector<std::string> files_;
};

TEST_F(ConfigFiles, LinesOverTheBoundAreReportedAndSkipped) {
    // Lines of 8192 bytes fit; longer ones, also across read blocks and at the end, do not.
    std::string text = "A=1\nB=" + std::string(8190, 'b') + "\nC=" + std::string(8191, 'c') + "\nD=4\n";
    while (text.size() < 65536 - 3) text += "#" + std::string(std::min<size_t>(8000, 65536 - 4 - text.size()), 'p') + "\n";
    // The padding takes the text from 16395 to 65534 bytes, in six lines of 8002 and one of 1127.
    // "E=" then fills the last two bytes before offset 65536 and its value starts right after it.
    text += "E=straddles a read block\nF=" + std::string(100000, 'f') + "\nG=7\nH=" + std::string(9000, 'h');
    const std::string path = file("config", text);
    read(path);
    EXPECT_STREQ(tet_getvar("A"), "1");
    ASSERT_NE(tet_getvar("B"), nullptr);
    // "B=" and 8190 bytes make exactly 8192, which is accepted; C is one byte longer and is
    // dropped.
    EXPECT_EQ(std::strlen(tet_getvar("B")), 8190u);
    EXPECT_EQ(tet_getvar("C"), nullptr);
    EXPECT_STREQ(tet_getvar("D"), "4");
    EXPECT_STREQ(tet_getvar("E"), "straddles a read block");
    EXPECT_EQ(tet_getvar("F"), nullptr);
    EXPECT_STREQ(tet_getvar("G"), "7");
    EXPECT_EQ(tet_getvar("H"), nullptr);
    std::vector<std::string> texts;
    for (const auto &r : reported) {
        EXPECT_EQ(r.text2, path);
        texts.push_back(r.text);
    }
    const std::string past = " of configuration file longer than 8192 bytes, ignored:";
    const size_t f_line = static_cast<size_t>(std::count(text.begin(), text.begin() + text.find("\nF="), '\n')) + 2;
    const std::vector<std::string> want{"line 3" + past, "line " + std::to_string(f_line) + past,
                                        "line " + std::to_string(f_line + 2) + past};
    EXPECT_EQ(texts, want);
}

TEST_F(ConfigFiles, FilesThatCannotBeReadAreReportedAndChangeNothing) {
    read(file("config", "KEPT=yes\n"));
    struct Row {
        std::string path;
        int errnum;
        std::string text2;  // empty: the path
    };
    const std::string fifo_path = fifo("fifo"), socket_path = socket_file("socket");
    // Neither a FIFO without a writer nor a device is waited on or read.
    const Row rows[] = {
        {dir_, EISDIR, ""},
        {std::string(dir_) + "/missing", ENOENT, ""},
        {fifo_path, 0, fifo_path + ": not a regular file"},
        {socket_path, ENXIO, ""},
        {"/dev/zero", 0, "/dev/zero: not a regular file"},
    };
    for (const auto &r : rows) {
        reported.clear();
        read(r.path);
        ASSERT_EQ(reported.size(), 1u) << r.path;
        EXPECT_EQ(reported[0].errnum, r.errnum) << r.path;
        EXPECT_EQ(reported[0].text, "can't open configuration file");
        EXPECT_EQ(reported[0].text2, r.text2.empty() ? r.path : r.text2);
        EXPECT_STREQ(tet_getvar("KEPT"), "yes") << r.path;
    }
}

TEST_F(ConfigFiles, ResultCodesFileThatIsNoRegularFileIsReported) {
    const std::string codes = fifo("codes");
    const std::string fail_name = tet_get_code(TET_FAIL, nullptr);
    read(file("config", "TET_RESCODES_FILE=" + codes + "\n"));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].text, "can't open result codes file");
    EXPECT_EQ(reported[0].text2, codes + ": not a regular file");
    EXPECT_EQ(tet_get_code(TET_FAIL, nullptr), fail_name);
}

TEST(Helpers, GetargsSplitsInPlaceUpToTheCount) {
    char text[] = "  -Ttcm=3\t-Tbuf  x  y ";
    char *v[3];
    // The limit of 3 is reached before "y", which is left out without an error.
    ASSERT_EQ(tet_getargs(text, v, 3), 3);
    EXPECT_STREQ(v[0], "-Ttcm=3");
    EXPECT_STREQ(v[1], "-Tbuf");
    EXPECT_STREQ(v[2], "x");
    char blank[] = " \t ";
    EXPECT_EQ(tet_getargs(blank, v, 3), 0);
}

TEST(Helpers, TraceFlags) {
    char a0[] = "ignored", a1[] = "-Ttcm=7", a2[] = "-Tbuf", a3[] = "other";
    char *argv[] = {a0, a1, a2, a3};
    tet_tfclear();
    // The first element is skipped as the program name, and "other" is ignored because it lacks
    // the "-T" prefix.
    tet_traceinit(4, argv);
    EXPECT_EQ(tet_Ttcm, 7);
    EXPECT_EQ(tet_Tbuf, 10);
    char b1[] = "-Tall=2";
    char *argv2[] = {a0, b1};
    tet_traceinit(2, argv2);
    EXPECT_EQ(tet_Ttcm, 2);
    EXPECT_EQ(tet_Tbuf, 2);
    tet_tfclear();
    EXPECT_EQ(tet_Ttcm, 0);
    EXPECT_EQ(tet_Tbuf, 0);
}

TEST(Helpers, SignalNames) {
    EXPECT_STREQ(tet_signame(SIGUSR1), "SIGUSR1");
    EXPECT_STREQ(tet_signame(SIGSEGV), "SIGSEGV");
    EXPECT_STREQ(tet_signame(SIGTERM), "SIGTERM");
    // On Linux 40 is a real-time signal, which has no entry in the table of names.
    EXPECT_STREQ(tet_signame(40), "unknown signal");
    EXPECT_STREQ(tet_signame(0), "unknown signal");
}

TEST(Helpers, NumbersAsText) {
    const char *a = tet_l2a(-12);
    const char *b = tet_l2a(34);
    // Checked only after the second call, to show that it did not overwrite the first result.
    EXPECT_STREQ(a, "-12");
    EXPECT_STREQ(b, "34");
    EXPECT_STREQ(tet_l2x(reinterpret_cast<void *>(0x1f)), "0x1f");
    EXPECT_STREQ(tet_basename("/a/b/c.cpp"), "c.cpp");
    EXPECT_STREQ(tet_basename("c.cpp"), "c.cpp");
}

TEST(Helpers, DeletedTestPurposes) {
    EXPECT_EQ(tet_reason(4), nullptr);
    tet_delete(4, "no display");
    tet_delete(5, "other");
    EXPECT_STREQ(tet_reason(4), "no display");
    // A second reason for the same number replaces the first, and a null reason removes the entry
    // without touching number 5.
    tet_delete(4, "changed");
    EXPECT_STREQ(tet_reason(4), "changed");
    tet_delete(4, nullptr);
    EXPECT_EQ(tet_reason(4), nullptr);
    EXPECT_STREQ(tet_reason(5), "other");
}

TEST(Helpers, BufferGrowsAndKeepsItsContent) {
    void *buf = nullptr;
    int size = 0;
    // Starting from a null buffer of size 0 is allowed, since realloc then allocates a new block.
    ASSERT_EQ(tet_buftrace(&buf, &size, 8, __FILE__, __LINE__), 0);
    EXPECT_EQ(size, 8);
    std::memcpy(buf, "abcdefg", 8);
    ASSERT_EQ(tet_buftrace(&buf, &size, 64, __FILE__, __LINE__), 0);
    EXPECT_EQ(size, 64);
    EXPECT_STREQ(static_cast<char *>(buf), "abcdefg");
    // A request for 16 bytes is already met by the 64 available, so the size must not drop.
    ASSERT_EQ(tet_buftrace(&buf, &size, 16, __FILE__, __LINE__), 0);
    EXPECT_EQ(size, 64);
    free(buf);
}

TEST(Helpers, PutenvKeepsTheString) {
    // Static because the environment keeps pointing at this array after the test has returned.
    static char s[] = "TETAPI_TEST_VAR=one";
    ASSERT_EQ(tet_putenv(s), 0);
    EXPECT_STREQ(getenv("TETAPI_TEST_VAR"), "one");
    static char bad[] = "NOEQUALS";
    EXPECT_EQ(tet_putenv(bad), -1);
}

TEST(Helpers, KillwEndsAChild) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // With SIGTERM ignored and a timeout of 0, the child has to be ended by SIGKILL.
        signal(SIGTERM, SIG_IGN);
        for (;;) pause();
    }
    EXPECT_EQ(tet_killw(pid, 0), 0);
    // Signal 0 only tests whether the process exists. An unreaped child would still be found, so
    // the failure shows that it was waited for.
    EXPECT_EQ(kill(pid, 0), -1);
}

}  // namespace
