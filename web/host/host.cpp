// web-host: a civetweb server that loads a WebSocket plug-in and serves it.
//
//   web-host [--threads N] [--idle-limit SECONDS] PLUGIN [PORT [ADDRESS]]
//
// PLUGIN is a shared object exporting websocket_data; every frame received on /echo is handed to
// it. /reference echoes with civetweb's own mg_websocket_write, for comparison, and answers close
// requests as the plug-in does. The server listens on ADDRESS (one IPv4 or IPv6 address literal,
// 127.0.0.1 by default) and PORT (0 by default: a free port); once it listens it prints "port=N" on
// standard output. Each open connection holds one of N worker threads (512 by default); a request
// whose header is not complete within 10 s is refused, and a WebSocket that sends nothing for
// SECONDS (30 by default) is closed. When not all of the workers and the listening thread start,
// it exits with status 1 instead of printing the port. SIGTERM or SIGINT stops it with exit status
// 0 within a few seconds, even when a worker is blocked writing to a standard output that nobody
// reads.

#include "echo.h"

#include <veyra/standard_descriptors.h>

#include <arpa/inet.h>
#include <civetweb.h>
#include <dirent.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

using Handler = decltype(&websocket_data);

constexpr const char* kEchoPath = "/echo";
constexpr const char* kReferencePath = "/reference";
constexpr const char* kUsage = "usage: web-host [--threads N] [--idle-limit SECONDS] PLUGIN [PORT [ADDRESS]]\n";
constexpr int kDefaultThreads = 512;
constexpr int kMaxThreads = 4096;
constexpr const char* kRequestLimitMs = "10000";  // for the whole request header, however it trickles in
constexpr int kDefaultIdleSeconds = 30;
constexpr int kMaxIdleSeconds = 3600;
constexpr unsigned kStopGraceSeconds = 3;
constexpr auto kThreadStartLimit = std::chrono::seconds(10);
constexpr int kListeningThread = 0;  // civetweb's thread types, as init_thread gets them
constexpr int kWorkerThread = 1;

void fail(const std::string& message) { std::fprintf(stderr, "web-host: %s\n", message.c_str()); }

// Reads TEXT as a whole decimal number from LOW to HIGH.
bool parse_number(std::string_view text, int low, int high, int& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

struct DlCloser {
    void operator()(void* handle) const { dlclose(handle); }
};
using Library = std::unique_ptr<void, DlCloser>;

struct ContextStopper {
    void operator()(mg_context* ctx) const { mg_stop(ctx); }
};
using Server = std::unique_ptr<mg_context, ContextStopper>;

struct Plugin {
    Library library;
    Handler handler = nullptr;
};

// Loads PATH and finds its websocket_data; reports why not and returns an empty Plugin on failure.
Plugin load_plugin(const char* path) {
    Plugin plugin;
    plugin.library.reset(dlopen(path, RTLD_NOW | RTLD_LOCAL));
    if (!plugin.library) {
        fail(std::string("cannot load plug-in: ") + dlerror());
        return plugin;
    }
    dlerror();
    void* symbol = dlsym(plugin.library.get(), "websocket_data");
    if (symbol == nullptr) {
        const char* why = dlerror();
        fail(std::string("plug-in ") + path + " has no websocket_data" + (why != nullptr ? std::string(": ") + why : ""));
        plugin.library.reset();
        return plugin;
    }
    plugin.handler = reinterpret_cast<Handler>(symbol);
    return plugin;
}

// The server's threads as they report in: the listening thread and the workers.
class ThreadCensus {
public:
    void started(int thread_type) {
        {
            const std::lock_guard lock(mutex_);
            if (thread_type == kListeningThread) {
                listening_ = true;
            } else if (thread_type == kWorkerThread) {
                ++workers_;
            }
        }
        changed_.notify_all();
    }

    // Waits up to LIMIT for the listening thread and WORKERS workers; says which are missing, or "".
    std::string missing(int workers, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return listening_ && workers_ == workers; });
        if (workers_ != workers) {
            return "only " + std::to_string(workers_) + " of " + std::to_string(workers) + " worker threads started";
        }
        return listening_ ? "" : "the listening thread did not start";
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool listening_ = false;
    int workers_ = 0;
};

// The port of ADDRESS, an IPv4 or IPv6 socket address; -1 for any other.
int port_of(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    return address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port) : -1;
}

// Whether ADDRESS is the address literal TEXT and PORT.
bool same_endpoint(const sockaddr_storage& address, const char* text, int port) {
    if (port_of(address) != port) {
        return false;
    }
    if (address.ss_family == AF_INET) {
        in_addr parsed{};
        return inet_pton(AF_INET, text, &parsed) == 1 &&
               parsed.s_addr == reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr;
    }
    in6_addr parsed{};
    return inet_pton(AF_INET6, text, &parsed) == 1 &&
           std::memcmp(&parsed, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, sizeof parsed) == 0;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The socket of CONN among the process's descriptors, found by its two ends; -1 when none is (a
// client that has reset the connection leaves its socket without a peer).
int connection_socket(const mg_connection* conn) {
    const std::unique_ptr<DIR, DirCloser> fds(opendir("/proc/self/fd"));
    if (!fds) {
        fail(std::string("cannot list /proc/self/fd: ") + std::strerror(errno) + "; idle WebSockets are not closed");
        return -1;
    }
    const mg_request_info* info = mg_get_request_info(conn);
    if (info == nullptr) {
        return -1;
    }
    while (const dirent* entry = readdir(fds.get())) {
        int fd = -1;
        if (!parse_number(entry->d_name, 0, std::numeric_limits<int>::max(), fd)) {
            continue;
        }
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t local_size = sizeof local;
        socklen_t peer_size = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) == 0 &&
            port_of(local) == info->server_port &&
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0 &&
            same_endpoint(peer, info->remote_addr, info->remote_port)) {
            return fd;
        }
    }
    return -1;
}

// Time since SOCKET last received data from its peer; zero when the kernel does not say.
std::chrono::milliseconds since_last_data(int socket) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) {
        return std::chrono::milliseconds(0);
    }
    return std::chrono::milliseconds(info.tcpi_last_data_recv);
}

// The open WebSockets, from their handshake to their close handler, and the closing of those whose
// client has sent nothing for the limit: civetweb waits for such a client for ever, holding its
// worker. A socket is shut down, which civetweb takes for the client's close; civetweb's close
// handler runs before it closes the descriptor, so a descriptor here is never another's yet.
class IdleWatch {
public:
    explicit IdleWatch(std::chrono::milliseconds limit) : limit_(limit) {}

    void opened(const mg_connection* conn) {
        const int fd = connection_socket(conn);
        if (fd < 0) {
            return;
        }
        const std::lock_guard lock(mutex_);
        sockets_[conn] = Watched{fd, Clock::now()};
    }

    void closed(const mg_connection* conn) {
        const std::lock_guard lock(mutex_);
        sockets_.erase(conn);
    }

    // Shuts down every WebSocket idle for the limit since its last data or its handshake, the later;
    // returns the time until the next of the others may be.
    std::chrono::milliseconds close_idle() {
        const std::lock_guard lock(mutex_);
        const Clock::time_point now = Clock::now();
        std::chrono::milliseconds next = limit_;
        for (auto it = sockets_.begin(); it != sockets_.end();) {
            const auto since_handshake = std::chrono::duration_cast<std::chrono::milliseconds>(now - it->second.ready);
            const std::chrono::milliseconds idle = std::min(since_last_data(it->second.fd), since_handshake);
            if (idle >= limit_) {
                shutdown(it->second.fd, SHUT_RDWR);
                it = sockets_.erase(it);
                continue;
            }
            next = std::min(next, limit_ - idle);
            ++it;
        }
        return next;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Watched {
        int fd;
        Clock::time_point ready;
    };
    const std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::unordered_map<const mg_connection*, Watched> sockets_;  // civetweb reuses a connection only after its close
};

// What civetweb's callbacks reach through the context's user data.
struct ServerState {
    ThreadCensus census;
    IdleWatch watch;
};

ServerState& server_state(const mg_connection* conn) {
    return *static_cast<ServerState*>(mg_get_user_data(mg_get_context(conn)));
}

// civetweb's init_thread callback, run first by every thread it starts.
void* thread_started(const mg_context* ctx, int thread_type) {
    static_cast<ServerState*>(mg_get_user_data(ctx))->census.started(thread_type);
    return nullptr;
}

void websocket_ready(mg_connection* conn, void*) { server_state(conn).watch.opened(conn); }

void websocket_closed(const mg_connection* conn, void*) { server_state(conn).watch.closed(conn); }

// SIGALRM after a stop: mg_stop waits for every worker, and a worker may be blocked for good
// writing to a standard output that nobody reads.
void end_stopped_host(int) { _exit(0); }

int plugin_adapter(mg_connection* conn, int bits, char* data, size_t len, void* cbdata) {
    return static_cast<const Plugin*>(cbdata)->handler(conn, bits, data, len);
}

// The plug-in's echo, written with mg_websocket_write; the same close requests and close replies.
int reference_echo(mg_connection* conn, int bits, char* data, size_t len, void*) {
    constexpr size_t kMaxControlPayload = 125;
    constexpr std::string_view kCloseRequest = ".close";
    constexpr std::array<char, 2> kStatusNormal = {0x03, static_cast<char>(0xE8)};  // 1000, network order
    const int opcode = bits & 0x0F;
    if (opcode == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE) {
        mg_websocket_write(conn, MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE, data, std::min(len, kMaxControlPayload));
        return 0;
    }
    if (std::string_view(data, len).starts_with(kCloseRequest)) {
        mg_websocket_write(conn, MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE, kStatusNormal.data(), kStatusNormal.size());
        return 0;
    }
    return mg_websocket_write(conn, opcode, data, len) > 0 ? 1 : 0;
}

int log_message(const mg_connection*, const char* message) {
    std::fprintf(stderr, "web-host: %s\n", message);
    return 1;
}

// AF_INET or AF_INET6 when TEXT is exactly one address literal of that family, else AF_UNSPEC.
int address_family(const char* text) {
    in6_addr address{};
    for (const int family : {AF_INET, AF_INET6}) {
        if (inet_pton(family, text, &address) == 1) {
            return family;
        }
    }
    return AF_UNSPEC;
}

struct Arguments {
    const char* plugin = nullptr;
    int port = 0;
    std::string address = "127.0.0.1";
    int family = AF_INET;
    int threads = kDefaultThreads;
    int idle_seconds = kDefaultIdleSeconds;
};

// The options before PLUGIN, each given at most once, in any order.
struct NumberOption {
    std::string_view name;
    int low;
    int high;
    int Arguments::*value;
};
constexpr std::array kOptions = {
    NumberOption{"--threads", 1, kMaxThreads, &Arguments::threads},
    NumberOption{"--idle-limit", 1, kMaxIdleSeconds, &Arguments::idle_seconds},
};

// Fills ARGS from the command line; false when it does not fit the usage line.
bool parse_arguments(int argc, char** argv, Arguments& args) {
    int next = 1;
    std::array<bool, kOptions.size()> given{};
    while (next < argc) {
        const auto option = std::find_if(kOptions.begin(), kOptions.end(),
                                         [&](const NumberOption& o) { return o.name == argv[next]; });
        if (option == kOptions.end()) {
            break;
        }
        bool& seen = given[static_cast<std::size_t>(option - kOptions.begin())];
        if (seen || next + 1 >= argc || !parse_number(argv[next + 1], option->low, option->high, args.*option->value)) {
            return false;
        }
        seen = true;
        next += 2;
    }
    const int positional = argc - next;
    if (positional < 1 || positional > 3) {
        return false;
    }
    args.plugin = argv[next];
    if (positional >= 2 && !parse_number(argv[next + 1], 0, 65535, args.port)) {
        return false;
    }
    if (positional == 3) {
        args.address = argv[next + 2];
        args.family = address_family(argv[next + 2]);
    }
    return args.family != AF_UNSPEC;
}

// civetweb's listening_ports entry for one address and port.
std::string listening_port(const Arguments& args) {
    const std::string address = args.family == AF_INET6 ? "[" + args.address + "]" : args.address;
    return address + ":" + std::to_string(args.port);
}

// Serves PLUGIN as ARGS say until one of STOP_SIGNALS arrives; returns the exit status.
int serve(Plugin& plugin, const Arguments& args, const sigset_t& stop_signals) {
    const std::string listen = listening_port(args);
    const std::string threads = std::to_string(args.threads);
    const char* options[] = {
        "listening_ports", listen.c_str(),
        "tcp_nodelay", "1",  // a reply leaves at once, not after the peer's delayed acknowledgement
        "num_threads", threads.c_str(),
        "request_timeout_ms", kRequestLimitMs,
        nullptr,
    };
    mg_callbacks callbacks{};
    callbacks.log_message = log_message;
    callbacks.init_thread = thread_started;
    // Static: a thread that reports in late must not find it gone.
    static ServerState state{{}, IdleWatch(std::chrono::seconds(args.idle_seconds))};
    mg_init_data init{&callbacks, &state, options};
    std::array<char, 256> error_text{};
    unsigned error_code = 0;
    mg_error_data error{&error_code, error_text.data(), error_text.size()};
    const Server server(mg_start2(&init, &error));
    if (!server) {
        fail(std::string("cannot start the server: ") + error_text.data());
        return 1;
    }
    // civetweb goes on with fewer workers than asked, or with no listening thread at all, when the
    // system refuses a thread (a process limit).
    if (const std::string missing = state.census.missing(args.threads, kThreadStartLimit); !missing.empty()) {
        fail("cannot start the server: " + missing);
        return 1;
    }
    mg_set_websocket_handler(server.get(), kEchoPath, nullptr, websocket_ready, plugin_adapter, websocket_closed,
                             &plugin);
    mg_set_websocket_handler(server.get(), kReferencePath, nullptr, websocket_ready, reference_echo, websocket_closed,
                             nullptr);
    mg_server_port bound{};
    if (mg_get_server_ports(server.get(), 1, &bound) != 1) {
        fail("cannot read the listening port");
        return 1;
    }
    std::printf("port=%d\n", bound.port);
    std::fflush(stdout);
    // The main thread closes the idle WebSockets until a stop signal comes.
    for (;;) {
        const long long wait_ms = state.watch.close_idle().count();
        const timespec wait{static_cast<time_t>(wait_ms / 1000), static_cast<long>(wait_ms % 1000) * 1000000};
        if (sigtimedwait(&stop_signals, nullptr, &wait) > 0) {
            break;
        }
    }
    alarm(kStopGraceSeconds);  // a clean stop if it takes no longer; no thread is left to start one
    std::fflush(stdout);  // the lines of the frames answered so far, before the workers are stopped
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a descriptor, so that no socket becomes standard input, output or error.
    if (!veyra::ensure_standard_descriptors()) {
        fail("cannot open /dev/null in place of a closed standard descriptor");
        return 1;
    }
    Arguments args;
    if (!parse_arguments(argc, argv, args)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // The plug-in prints a line per frame; when nobody reads them live, write them in large blocks.
    static std::array<char, 1 << 16> out_buffer;
    if (isatty(STDOUT_FILENO) == 0) {
        std::setvbuf(stdout, out_buffer.data(), _IOFBF, out_buffer.size());
    }
    Plugin plugin = load_plugin(args.plugin);
    if (plugin.handler == nullptr) {
        return 1;
    }
    if (args.family == AF_INET6 && mg_check_feature(MG_FEATURES_IPV6) == 0) {
        fail("cannot listen on " + args.address + ": this civetweb is built without IPv6");
        return 1;
    }

    // Blocked before any server thread exists, so that only sigwait takes them. Reset first: POSIX
    // leaves open whether sigwait sees a signal ignored by inheritance (a background job's SIGINT).
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    for (const int signum : {SIGTERM, SIGINT}) {
        std::signal(signum, SIG_DFL);
        sigaddset(&stop_signals, signum);
    }
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGALRM, end_stopped_host);
    sigset_t alarm_signal;
    sigemptyset(&alarm_signal);
    sigaddset(&alarm_signal, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm_signal, nullptr);  // the mask is inherited from the parent

    mg_init_library(MG_FEATURES_WEBSOCKET);
    const int status = serve(plugin, args, stop_signals);
    mg_exit_library();
    std::fflush(stdout);
    return status;
}
