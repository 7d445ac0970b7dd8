// web-host: a civetweb server that loads a WebSocket plug-in and serves it.
//
//   web-host PLUGIN [PORT [ADDRESS]]
//
// PLUGIN is a shared object exporting websocket_data; every frame received on /echo is handed to
// it. /reference echoes with civetweb's own mg_websocket_write, for comparison. The server listens
// on ADDRESS (127.0.0.1 by default) and PORT (0 by default: a free port); once it listens it prints
// "port=N" on standard output. SIGTERM or SIGINT stops it with exit status 0 within a few seconds,
// even when a worker is blocked writing to a standard output that nobody reads.

#include "echo.h"

#include <civetweb.h>
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace {

using Handler = decltype(&websocket_data);

constexpr const char* kEchoPath = "/echo";
constexpr const char* kReferencePath = "/reference";
constexpr auto kStopGrace = std::chrono::seconds(3);

void fail(const std::string& message) { std::fprintf(stderr, "web-host: %s\n", message.c_str()); }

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

int plugin_adapter(mg_connection* conn, int bits, char* data, size_t len, void* cbdata) {
    return static_cast<const Plugin*>(cbdata)->handler(conn, bits, data, len);
}

int reference_echo(mg_connection* conn, int bits, char* data, size_t len, void*) {
    const int opcode = bits & 0x0F;
    if (opcode == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE) {
        mg_websocket_write(conn, MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE, data, len < 125 ? len : 125);
        return 0;
    }
    return mg_websocket_write(conn, opcode, data, len) > 0 ? 1 : 0;
}

int log_message(const mg_connection*, const char* message) {
    std::fprintf(stderr, "web-host: %s\n", message);
    return 1;
}

bool parse_port(std::string_view text, int& port) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    return ec == std::errc() && end == text.data() + text.size() && port >= 0 && port <= 65535;
}

// Serves PLUGIN on LISTEN until one of STOP_SIGNALS arrives; returns the exit status.
int serve(Plugin& plugin, const std::string& listen, const sigset_t& stop_signals) {
    const char* options[] = {
        "listening_ports", listen.c_str(),
        "tcp_nodelay", "1",  // the plug-in writes header and payload separately
        "num_threads", "64",
        nullptr,
    };
    mg_callbacks callbacks{};
    callbacks.log_message = log_message;
    mg_init_data init{&callbacks, nullptr, options};
    std::array<char, 256> error_text{};
    unsigned error_code = 0;
    mg_error_data error{&error_code, error_text.data(), error_text.size()};
    const Server server(mg_start2(&init, &error));
    if (!server) {
        fail(std::string("cannot start the server: ") + error_text.data());
        return 1;
    }
    mg_set_websocket_handler(server.get(), kEchoPath, nullptr, nullptr, plugin_adapter, nullptr, &plugin);
    mg_set_websocket_handler(server.get(), kReferencePath, nullptr, nullptr, reference_echo, nullptr, nullptr);
    mg_server_port bound{};
    if (mg_get_server_ports(server.get(), 1, &bound) != 1) {
        fail("cannot read the listening port");
        return 1;
    }
    std::printf("port=%d\n", bound.port);
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop_signals, &signal);
    // mg_stop waits for every worker, and a worker may be blocked for good writing to a standard
    // output that nobody reads: stop cleanly if that takes no longer than the grace period.
    std::thread([] {
        std::this_thread::sleep_for(kStopGrace);
        std::_Exit(0);
    }).detach();
    std::fflush(stdout);  // the lines of the frames answered so far, before the workers are stopped
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    if (argc < 2 || argc > 4 || (argc >= 3 && !parse_port(argv[2], port))) {
        std::fprintf(stderr, "usage: web-host PLUGIN [PORT [ADDRESS]]\n");
        return 2;
    }
    const std::string address = argc == 4 ? argv[3] : "127.0.0.1";

    // The plug-in prints a line per frame; when nobody reads them live, write them in large blocks.
    static std::array<char, 1 << 16> out_buffer;
    if (isatty(STDOUT_FILENO) == 0) {
        std::setvbuf(stdout, out_buffer.data(), _IOFBF, out_buffer.size());
    }
    Plugin plugin = load_plugin(argv[1]);
    if (plugin.handler == nullptr) {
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

    mg_init_library(MG_FEATURES_WEBSOCKET);
    const int status = serve(plugin, address + ":" + std::to_string(port), stop_signals);
    mg_exit_library();
    std::fflush(stdout);
    return status;
}
