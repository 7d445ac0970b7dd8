// web-bench: a small WebSocket client that compares echo paths of a running web-host.
//
//   web-bench PORT throughput SIZE CONNECTIONS SECONDS PATH...  -> "PATH messages_per_second=N" per path
//   web-bench PORT latency    SIZE CONNECTIONS SECONDS PATH...  -> "PATH median_us=N p99_us=N count=N"
//
// Throughput keeps a window of messages in flight on each of CONNECTIONS connections per path;
// latency keeps exactly one message in flight in all, going round the CONNECTIONS connections of
// each path so that no single connection's placement decides. Each path gets about SECONDS.
// Every echo is compared with what was sent; a difference ends the run with status 1.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWindow = 8;            // messages in flight per connection (throughput)
constexpr double kSliceSeconds = 0.1;  // one turn of a path (throughput)

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "web-bench: %s\n", why.c_str());
    std::exit(1);
}

class Socket {
public:
    Socket(int port, const std::string& path) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        if (fd_ < 0) die("socket");
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) die("connect");
        send_all("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            fill();
            head.append(buffer_.data() + start_, end_ - start_);
            start_ = end_;
        }
        if (head.rfind("HTTP/1.1 101", 0) != 0) die("handshake refused on " + path);
        const std::size_t body = head.find("\r\n\r\n") + 4;
        if (body != head.size()) die("data before the first frame");
    }
    ~Socket() { close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    void send_all(std::string_view data) const {
        while (!data.empty()) {
            const ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) die("send");
            data.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // Reads one server frame and checks that it is a final binary frame holding `expected`.
    void expect_echo(std::string_view expected) {
        const unsigned char b0 = byte();
        const unsigned char b1 = byte();
        std::uint64_t len = b1 & 0x7F;
        const int extra = len == 126 ? 2 : len == 127 ? 8 : 0;
        if (extra != 0) {
            len = 0;
            for (int i = 0; i < extra; ++i) len = (len << 8) | byte();
        }
        if (b0 != 0x82 || (b1 & 0x80) != 0 || len != expected.size()) die("unexpected frame header");
        std::size_t done = 0;
        while (done < len) {
            if (start_ == end_) fill();
            const std::size_t n = std::min<std::size_t>(end_ - start_, len - done);
            if (std::memcmp(buffer_.data() + start_, expected.data() + done, n) != 0) die("echo differs");
            start_ += n;
            done += n;
        }
    }

private:
    unsigned char byte() {
        if (start_ == end_) fill();
        return static_cast<unsigned char>(buffer_[start_++]);
    }
    void fill() {
        const ssize_t n = recv(fd_, buffer_.data(), buffer_.size(), 0);
        if (n <= 0) die("connection closed");
        start_ = 0;
        end_ = static_cast<std::size_t>(n);
    }

    int fd_;
    std::vector<char> buffer_ = std::vector<char>(1 << 16);
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

// A masked binary frame; the all-zero key leaves the payload as it is.
std::string client_frame(const std::string& payload) {
    std::string f;
    f.push_back(static_cast<char>(0x82));
    const std::size_t n = payload.size();
    if (n <= 125) {
        f.push_back(static_cast<char>(0x80 | n));
    } else if (n <= 0xFFFF) {
        f.push_back(static_cast<char>(0x80 | 126));
        f.push_back(static_cast<char>(n >> 8));
        f.push_back(static_cast<char>(n));
    } else {
        f.push_back(static_cast<char>(0x80 | 127));
        for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>(static_cast<std::uint64_t>(n) >> (8 * i)));
    }
    f.append(4, '\0');
    return f + payload;
}

std::string make_payload(std::size_t n) {
    std::string p(n, '\0');
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return p;
}

// One path's connections, with the messages they echoed and the time they spent.
struct Path {
    std::string name;
    std::vector<std::unique_ptr<Socket>> sockets;
    long long echoes = 0;
    double seconds = 0;
    std::vector<double> rtts;  // latency mode, microseconds
};

// Runs every connection of `path` for one slice with a window of messages in flight.
void throughput_slice(Path& path, const std::string& frame, const std::string& payload, double seconds) {
    std::atomic<long long> total{0};
    const auto started = Clock::now();
    const auto deadline = started + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (const auto& socket : path.sockets) {
        threads.emplace_back([&, s = socket.get()] {
            long long done = 0;
            for (int i = 0; i < kWindow; ++i) s->send_all(frame);
            while (Clock::now() < deadline) {
                s->expect_echo(payload);
                ++done;
                s->send_all(frame);
            }
            for (int i = 0; i < kWindow; ++i) s->expect_echo(payload);
            total += done + kWindow;
        });
    }
    for (std::thread& t : threads) t.join();
    path.echoes += total;
    path.seconds += std::chrono::duration<double>(Clock::now() - started).count();
}

// One message on the path's next connection, the only one in flight.
void one_round_trip(Path& path, std::size_t turn, const std::string& frame, const std::string& payload) {
    Socket& s = *path.sockets[turn % path.sockets.size()];
    const auto sent = Clock::now();
    s.send_all(frame);
    s.expect_echo(payload);
    path.rtts.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
}

double percentile(std::vector<double> v, std::size_t per_cent) {
    std::sort(v.begin(), v.end());
    return v[v.size() * per_cent / 100];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: web-bench PORT throughput|latency SIZE CONNECTIONS SECONDS PATH...\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string mode = argv[2];
    const auto size = static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10));
    const int connections = std::max(1, std::atoi(argv[4]));
    const double seconds = std::strtod(argv[5], nullptr);
    if (mode != "throughput" && mode != "latency") {
        std::fprintf(stderr, "web-bench: unknown mode %s\n", mode.c_str());
        return 2;
    }
    std::vector<Path> paths(static_cast<std::size_t>(argc - 6));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        paths[i].name = argv[6 + i];
        for (int c = 0; c < connections; ++c) paths[i].sockets.push_back(std::make_unique<Socket>(port, paths[i].name));
    }
    const std::string payload = make_payload(size);
    const std::string frame = client_frame(payload);

    // The paths take turns, in slices (throughput) or message by message (latency), starting with
    // each in turn, so that both see the same machine.
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds * static_cast<double>(paths.size()));
    for (std::size_t round = 0; Clock::now() < deadline; ++round) {
        for (std::size_t k = 0; k < paths.size(); ++k) {
            Path& path = paths[(round + k) % paths.size()];
            if (mode == "throughput") {
                throughput_slice(path, frame, payload, kSliceSeconds);
            } else {
                one_round_trip(path, round, frame, payload);
            }
        }
    }
    for (const Path& path : paths) {
        if (mode == "throughput") {
            std::printf("%s messages_per_second=%.0f\n", path.name.c_str(), static_cast<double>(path.echoes) / path.seconds);
        } else {
            std::printf("%s median_us=%.2f p99_us=%.2f count=%zu\n", path.name.c_str(), percentile(path.rtts, 50),
                        percentile(path.rtts, 99), path.rtts.size());
        }
    }
    return 0;
}
