// The echo plug-in as the server sees it: loaded with dlopen, its mg_write calls recorded here.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

// Runs a plug-in's websocket_data on a table of frames and checks the bytes it sends, what it
// prints and the value it returns. The handler comes from dlopen, and its calls to mg_write land
// in the recorder defined here, which appends to a shared list. Each table entry becomes one test:
// clear the list, capture standard output, call the handler, end the capture, then compare. No
// server or socket takes part, so the connection pointer is a mere token.
struct mg_connection;

namespace {

struct Write {
    // buf serves only for comparing addresses; the content is copied into bytes during the call,
    // so it outlasts whatever buffer the plug-in used.
    const mg_connection* conn;
    const void* buf;
    std::string bytes;
};
std::vector<Write> g_writes;

}  // namespace

// Bound by the plug-in in place of civetweb's, since the executable comes first in the lookup order.
extern "C" int mg_write(mg_connection* conn, const void* buf, size_t len) {
    g_writes.push_back({conn, buf, std::string(static_cast<const char*>(buf), len)});
    // Reports every write as complete, so these tests exercise no short or failed write.
    return static_cast<int>(len);
}

namespace {

using Handler = int (*)(mg_connection*, int, char*, size_t);

Handler load_handler() {
    // The library is never closed, which keeps the returned function pointer valid until the
    // process ends.
    void* lib = dlopen(ECHO_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        ADD_FAILURE() << dlerror();
        return nullptr;
    }
    return reinterpret_cast<Handler>(dlsym(lib, "websocket_data"));
}

// Standard output redirected to a temporary file for as long as it lives.
class StdoutCapture {
public:
    StdoutCapture() : file_(std::tmpfile()), saved_(dup(STDOUT_FILENO)) {
        // Flushed before the switch, or text already buffered would end up in the temporary file
        // and be taken for the plug-in's output.
        std::fflush(stdout);
        dup2(fileno(file_), STDOUT_FILENO);
    }
    ~StdoutCapture() {
        restore();
        std::fclose(file_);
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Ends the capture as well as reading it: output printed after this call goes to the original
    // standard output.
    std::string text() {
        restore();
        std::string out;
        std::rewind(file_);
        // c is an int so that a 0xFF byte stays distinct from EOF.
        for (int c; (c = std::fgetc(file_)) != EOF;) {
            out.push_back(static_cast<char>(c));
        }
        return out;
    }

private:
    // Runs from both text() and the destructor; saved_ = -1 makes the second call do nothing. The
    // flush must precede dup2, since the captured text may still sit in stdout's buffer.
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stdout);
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }
    std::FILE* file_;
    int saved_;
};

// The i / 251 term keeps the sequence from repeating every 256 bytes, so shifted or swapped blocks
// show up: byte 0 is 0, but byte 256 is (33536 + 1) & 0xFF = 1.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    }
    return s;
}

// Built byte by byte because headers contain zeros, at which a C string would end.
std::string bytes(std::initializer_list<unsigned> list) {
    std::string s;
    for (unsigned b : list) {
        s.push_back(static_cast<char>(b));
    }
    return s;
}

constexpr std::size_t kMiB = 1 << 20;
constexpr std::size_t kLarge = 32 * 1024;

struct Case {
    const char* name;
    int bits;
    std::string payload;
    std::string header;  // the reply's bytes: header, then body
    std::string body;
    int result;
    std::size_t writes;  // mg_write calls: one for a payload of up to 4 KiB, header and payload apart above
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"empty text", 0x81, "", bytes({0x81, 0x00}), "", 1, 1},
        {"hello", 0x81, "hello", bytes({0x81, 0x05}), "hello", 1, 1},
        {"binary 125", 0x82, pattern(125), bytes({0x82, 0x7D}), pattern(125), 1, 1},
        {"binary 126", 0x82, pattern(126), bytes({0x82, 0x7E, 0x00, 0x7E}), pattern(126), 1, 1},
        {"binary 300", 0x82, pattern(300), bytes({0x82, 0x7E, 0x01, 0x2C}), pattern(300), 1, 1},
        {"binary 4096", 0x82, pattern(4096), bytes({0x82, 0x7E, 0x10, 0x00}), pattern(4096), 1, 1},
        {"binary 4097", 0x82, pattern(4097), bytes({0x82, 0x7E, 0x10, 0x01}), pattern(4097), 1, 2},
        {"binary 32 KiB", 0x82, pattern(kLarge), bytes({0x82, 0x7E, 0x80, 0x00}), pattern(kLarge), 1, 2},
        {"binary 65535", 0x82, pattern(65535), bytes({0x82, 0x7E, 0xFF, 0xFF}), pattern(65535), 1, 2},
        {"binary 65536", 0x82, pattern(65536), bytes({0x82, 0x7F, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00}), pattern(65536), 1, 2},
        {"binary 1 MiB", 0x82, pattern(kMiB), bytes({0x82, 0x7F, 0, 0, 0, 0, 0, 0x10, 0x00, 0x00}), pattern(kMiB), 1, 2},
        {"text 70000", 0x81, std::string(70000, 'a'), bytes({0x81, 0x7F, 0, 0, 0, 0, 0, 0x01, 0x11, 0x70}),
         std::string(70000, 'a'), 1, 2},
        {"close with status", 0x88, bytes({0x03, 0xE8}), bytes({0x88, 0x02}), bytes({0x03, 0xE8}), 0, 1},
        {"close with reason", 0x88, bytes({0x03, 0xE9}) + "bye", bytes({0x88, 0x05}), bytes({0x03, 0xE9}) + "bye", 0, 1},
        {"empty close", 0x88, "", bytes({0x88, 0x00}), "", 0, 1},
        {"close of 200 bytes", 0x88, pattern(200), bytes({0x88, 0x7D}), pattern(125), 0, 1},
        {"close without FIN", 0x08, bytes({0x03, 0xE8}), bytes({0x88, 0x02}), bytes({0x03, 0xE8}), 0, 1},
        {".clos", 0x81, ".clos", bytes({0x81, 0x05}), ".clos", 1, 1},
        {".close", 0x81, ".close", bytes({0x88, 0x02}), bytes({0x03, 0xE8}), 0, 1},
        {".closeXYZ", 0x81, ".closeXYZ", bytes({0x88, 0x02}), bytes({0x03, 0xE8}), 0, 1},
        {".close in 200 binary bytes", 0x82, ".close" + pattern(194), bytes({0x88, 0x02}), bytes({0x03, 0xE8}), 0, 1},
        {"x.close", 0x81, "x.close", bytes({0x81, 0x07}), "x.close", 1, 1},
        {"ping", 0x89, "abc", bytes({0x89, 0x03}), "abc", 1, 1},
        {"pong", 0x8A, "abc", bytes({0x8A, 0x03}), "abc", 1, 1},
        {"first fragment", 0x01, "frag", bytes({0x01, 0x04}), "frag", 1, 1},
        {"middle fragment", 0x00, "men", bytes({0x00, 0x03}), "men", 1, 1},
        {"last fragment", 0x80, "ts", bytes({0x80, 0x02}), "ts", 1, 1},
        {"long first fragment", 0x02, pattern(70000), bytes({0x02, 0x7F, 0, 0, 0, 0, 0, 0x01, 0x11, 0x70}),
         pattern(70000), 1, 2},
        {"RSV bits dropped", 0xF1, "r", bytes({0x81, 0x01}), "r", 1, 1},
        {"RSV bits dropped, no FIN", 0x70, "r", bytes({0x00, 0x01}), "r", 1, 1},
    };
    return table;
}

// GoogleTest calls this to describe a parameter, keeping payloads of up to 1 MiB out of its
// messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EchoFrames : public testing::TestWithParam<Case> {};

TEST_P(EchoFrames, WritesTheReplyAndPrintsTheLength) {
    static const Handler handler = load_handler();
    ASSERT_NE(handler, nullptr);
    const Case& c = GetParam();
    std::string payload = c.payload;
    auto* conn = reinterpret_cast<mg_connection*>(0x1234);

    g_writes.clear();
    StdoutCapture capture;
    const int result = handler(conn, c.bits, payload.data(), payload.size());
    const std::string out = capture.text();

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out, "data_len=" + std::to_string(c.payload.size()) + "\n");
    std::string written;
    for (const Write& w : g_writes) {
        EXPECT_EQ(w.conn, conn);
        written += w.bytes;
    }
    EXPECT_EQ(g_writes.size(), c.writes);
    EXPECT_EQ(written.substr(0, c.header.size()), c.header);
    EXPECT_TRUE(written.substr(c.header.size()) == c.body)
        << "body differs (" << written.size() - c.header.size() << " bytes, " << c.body.size() << " expected)";
    if (c.writes == 2) {
        ASSERT_FALSE(g_writes.empty());
        EXPECT_EQ(g_writes.back().buf, payload.data()) << "a large payload must be written from the received buffer";
        EXPECT_EQ(g_writes.back().bytes.size(), c.body.size());
    }
    EXPECT_EQ(payload, c.payload) << "the received payload must stay unchanged";
}

// Test names allow only letters, digits and underscores, so "binary 32 KiB" becomes binary_32_KiB.
// Case names must remain unique after this replacement.
INSTANTIATE_TEST_SUITE_P(Table, EchoFrames, testing::ValuesIn(cases()), [](const auto& info) {
    std::string name;
    for (const char ch : std::string(info.param.name)) {
        name.push_back(std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
    }
    return name;
});

}  // namespace
