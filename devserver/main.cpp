// The project's local backend: the configuration and lookup calls, the sample media and the
// fault routes, on a loopback port.
#include <httplib.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>

#include "app/backend/auth/AuthTables.h"
#include "devserver/BackendRoutes.h"
#include "devserver/FaultRoutes.h"
#include "devserver/Fixtures.h"
#include "devserver/Options.h"

namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr const char* kUsage = "usage: devserver [--port N] [--config FILE] [--fixtures DIR]   (--port 0 picks a free port)";
// Slow and dropped bodies hold a thread each, and clients keep idle connections open.
constexpr std::size_t kThreads = 32;

}  // namespace

int main(int argc, char** argv) {
    // A client that hangs up mid-body must not end the server.
    ::signal(SIGPIPE, SIG_IGN);

    std::string error;
    const auto options = devserver::Options::parse({argv + 1, argv + argc}, error);
    if (!options) {
        std::cerr << "devserver: " << error << "\n" << kUsage << std::endl;
        return 64;
    }
    if (!std::ifstream(options->configFile)) {
        std::cerr << "devserver: cannot read the configuration " << options->configFile << std::endl;
        return 66;
    }
    // Read the shared tables now, so that a broken setting stops the server at once.
    auth::keyTable();
    auth::tokenTables();
    if (const auto failure = devserver::prepareFixtures(options->fixturesDirectory)) {
        std::cerr << "devserver: " << *failure << std::endl;
        return 1;
    }

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    const int port = options->port == 0 ? server.bind_to_any_port(kHost)
                                        : (server.bind_to_port(kHost, options->port) ? options->port : -1);
    if (port <= 0) {
        std::cerr << "devserver: cannot listen on " << kHost << ":" << options->port << std::endl;
        return 1;
    }
    const std::string baseUrl = "http://" + std::string(kHost) + ":" + std::to_string(port);
    devserver::addBackendRoutes(server, options->configFile, options->fixturesDirectory, baseUrl);
    devserver::addFaultRoutes(server);
    server.set_post_routing_handler(devserver::removeUnwantedContentType);

    std::printf("Keepsake devserver listening on %s\n", baseUrl.c_str());
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
