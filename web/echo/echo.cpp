// The echo plug-in: answers every WebSocket frame the server hands it with one unmasked frame.
//
// A data frame comes back with the received FIN bit and opcode and the whole payload. A close
// frame is answered with a close frame carrying its payload (at most 125 bytes, the limit of a
// control frame), and a frame whose payload begins with ".close" with a close frame carrying
// status 1000; both return 0 so that the server drops the connection.
//
// A reply with a payload of up to 4 KiB is built whole in a local buffer and written with one call,
// so that it leaves as one segment; a larger payload is written straight from the server's buffer
// after its header. Nothing is allocated, and nothing is kept between calls.

#include "echo.h"

#include <civetweb.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr unsigned kFin = 0x80;
constexpr unsigned kOpcodeMask = 0x0F;
constexpr unsigned kOpcodeClose = 0x8;
constexpr std::size_t kMaxControlPayload = 125;
constexpr std::string_view kCloseRequest = ".close";
constexpr std::array<unsigned char, 2> kStatusNormal = {0x03, 0xE8};  // 1000, network order
constexpr std::size_t kMaxHeader = 10;
constexpr std::size_t kMaxCopied = 4096;  // larger payloads are not copied

// Two bytes, four with a 16-bit length, ten with a 64-bit length (RFC 6455, 5.2).
struct FrameHeader {
    std::array<unsigned char, kMaxHeader> bytes;
    std::size_t size;
};

FrameHeader frame_header(unsigned first_byte, std::uint64_t length) {
    FrameHeader h{};
    h.bytes[0] = static_cast<unsigned char>(first_byte);
    if (length <= 125) {
        h.bytes[1] = static_cast<unsigned char>(length);
        h.size = 2;
    } else if (length <= 0xFFFF) {
        h.bytes[1] = 126;
        h.bytes[2] = static_cast<unsigned char>(length >> 8);
        h.bytes[3] = static_cast<unsigned char>(length);
        h.size = 4;
    } else {
        h.bytes[1] = 127;
        for (std::size_t i = 0; i < 8; ++i) {
            h.bytes[2 + i] = static_cast<unsigned char>(length >> (8 * (7 - i)));
        }
        h.size = 10;
    }
    return h;
}

bool begins_with_close_request(const char* data, std::size_t len) {
    return len >= kCloseRequest.size() && std::memcmp(data, kCloseRequest.data(), kCloseRequest.size()) == 0;
}

void send_frame(mg_connection* conn, unsigned first_byte, const void* payload, std::size_t len) {
    const FrameHeader h = frame_header(first_byte, len);
    if (len <= kMaxCopied) {
        std::array<unsigned char, kMaxHeader + kMaxCopied> frame;
        std::memcpy(frame.data(), h.bytes.data(), h.size);
        if (len != 0) {
            std::memcpy(frame.data() + h.size, payload, len);
        }
        mg_write(conn, frame.data(), h.size + len);
        return;
    }
    mg_write(conn, h.bytes.data(), h.size);
    mg_write(conn, payload, len);
}

// "data_len=N\n", formatted before the stream is locked and written with one call.
void print_length(std::size_t len) {
    constexpr std::string_view kPrefix = "data_len=";
    std::array<char, kPrefix.size() + 21> line;
    std::memcpy(line.data(), kPrefix.data(), kPrefix.size());
    char* const end = std::to_chars(line.data() + kPrefix.size(), line.data() + line.size() - 1, len).ptr;
    *end = '\n';
    std::fwrite(line.data(), 1, static_cast<std::size_t>(end + 1 - line.data()), stdout);
}

}  // namespace

extern "C" int websocket_data(mg_connection* conn, int bits, char* data, size_t data_len) {
    print_length(data_len);
    const unsigned opcode = static_cast<unsigned>(bits) & kOpcodeMask;
    if (opcode == kOpcodeClose) {
        send_frame(conn, kFin | kOpcodeClose, data, data_len < kMaxControlPayload ? data_len : kMaxControlPayload);
        return 0;
    }
    if (begins_with_close_request(data, data_len)) {
        send_frame(conn, kFin | kOpcodeClose, kStatusNormal.data(), kStatusNormal.size());
        return 0;
    }
    send_frame(conn, (static_cast<unsigned>(bits) & kFin) | opcode, data, data_len);
    return 1;
}
