// lumo-service: the local index service for the Lumo client.
#include "service/database.h"
#include "service/exit_status.h"
#include "service/http_server.h"
#include "service/index_service.h"
#include "service/listen_socket.h"
#include "service/skin_store.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>

namespace {

// Printed to standard output for --help, and to standard error after an unknown option.
const char* usage = "Usage: lumo-service [options]\n"
                    "  --host ADDR     address to listen on (default 127.0.0.1)\n"
                    "  --port N        port to listen on, 0 for any free port (default 8990);\n"
                    "                  both are ignored when the service manager hands over\n"
                    "                  the listening socket\n"
                    "  --data DIR      data folder (default $XDG_DATA_HOME/lumo-service or\n"
                    "                  ~/.local/share/lumo-service); the catalogue is created\n"
                    "                  there on first start\n"
                    "  --skins DIR     folder of the skin catalogue (<id>.skn, <id>.jpg;\n"
                    "                  default DATA/skins)\n"
                    "  --records N     files in a newly created catalogue (default 50000)\n"
                    "  --idle-exit S   when the socket comes from the service manager (socket\n"
                    "                  activation), end after S seconds without a connection;\n"
                    "                  0 never (default 600)\n"
                    "  --access-log    print one line per request on standard output\n"
                    "  --help          show this text\n";

// Empty data and skins mean "derive later": main fills them in after parsing.
struct Options
{
    std::string host = "127.0.0.1";
    int port = 8990;
    std::string data;
    std::string skins;
    long long records = 50000;
    long long idleExitSeconds = 600;
    bool accessLog = false;
};

bool parseNumber(const char* text, long long low, long long high, long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    // end != text rejects an empty value, errno rejects overflow, and the bounds check the range;
    // for example, "70000" fails for --port because its upper bound is 65535.
    return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

std::string defaultDataFolder()
{
    // XDG_DATA_HOME wins, then HOME; with neither set, the folder is relative to the working
    // directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/lumo-service";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/lumo-service";
    return "lumo-service-data";
}

// Returns 0 to go on, else the exit code.
int parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        // Takes the next argument by advancing i, so the loop does not read it again as an option;
        // at the end of argv it returns null.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "lumo-service: %s needs a value\n", option.c_str());
                return nullptr;
            }
            return argv[++i];
        };
        long long number = 0;
        if (option == "--help" || option == "-h") {
            std::fputs(usage, stdout);
            // -1 means a clean exit; main turns it into 0. Arguments after --help are not looked
            // at.
            return -1;
        } else if (option == "--access-log") {
            options.accessLog = true;
        } else if (option == "--host") {
            const char* text = value();
            if (!text)
                return ExitStatus::Usage;
            options.host = text;
        } else if (option == "--port") {
            const char* text = value();
            if (!text || !parseNumber(text, 0, 65535, number)) {
                std::fprintf(stderr, "lumo-service: --port needs a number from 0 to 65535\n");
                return ExitStatus::Usage;
            }
            options.port = static_cast<int>(number);
        } else if (option == "--idle-exit") {
            const char* text = value();
            if (!text || !parseNumber(text, 0, 86400, number)) {
                std::fprintf(stderr, "lumo-service: --idle-exit needs seconds from 0 to 86400\n");
                return ExitStatus::Usage;
            }
            options.idleExitSeconds = number;
        } else if (option == "--records") {
            const char* text = value();
            if (!text || !parseNumber(text, 1, 10000000, number)) {
                std::fprintf(stderr, "lumo-service: --records needs a number from 1 to 10000000\n");
                return ExitStatus::Usage;
            }
            options.records = number;
        } else if (option == "--data" || option == "--skins") {
            const char* text = value();
            if (!text || !*text) {
                std::fprintf(stderr, "lumo-service: %s needs a folder\n", option.c_str());
                return ExitStatus::Usage;
            }
            (option == "--data" ? options.data : options.skins) = text;
        } else {
            std::fprintf(stderr, "lumo-service: unknown option %s\n%s", option.c_str(), usage);
            return ExitStatus::Usage;
        }
    }
    return 0;
}

// Waits for SIGINT or SIGTERM; with an idle time, returns also once no
// connection has been open for that long.
void waitForTheEnd(const sigset_t& stopSignals, const HttpServer& server,
                   std::chrono::seconds idleTime)
{
    // The one-second tick bounds how late an idle timeout is noticed.
    const timespec tick{1, 0};
    for (;;) {
        // With no idle limit there is nothing to poll, so it blocks until a stop signal arrives.
        if (idleTime.count() == 0) {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            return;
        }
        // sigtimedwait returns the signal number when one arrives, and -1 on timeout or
        // interruption; either way the idle check runs before looping.
        if (sigtimedwait(&stopSignals, nullptr, &tick) > 0 || server.quietFor() >= idleTime)
            return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    // parseOptions returns 0 to go on, a negative value after --help, or a positive exit code.
    if (int rc = parseOptions(argc, argv, options))
        return rc < 0 ? 0 : rc;
    if (options.data.empty())
        options.data = defaultDataFolder();
    // The skins default is derived after the data default, so --data alone moves the skins folder
    // too.
    if (options.skins.empty())
        options.skins = options.data + "/skins";

    // SIGINT and SIGTERM end the service cleanly; they are taken here with
    // sigwait, so the server threads never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask is set before any thread exists; threads inherit it, so only the sigwait in
    // waitForTheEnd receives these signals.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a client that has gone away then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    namespace fs = std::filesystem;
    // Listen first: a port that is taken is reported before the catalogue
    // is built. Each failure of the start has its own exit code.
    std::unique_ptr<ListenSocket> socket;
    bool handedOver = false;
    try {
        // A handover takes precedence, and --host and --port are then ignored.
        socket = ListenSocket::handedOver();
        handedOver = socket != nullptr;
        if (!socket)
            socket = std::make_unique<ListenSocket>(options.host, options.port);
    } catch (const ListenError& error) {
        std::fprintf(stderr, "lumo-service: %s\n", error.what());
        switch (error.reason()) {
        case ListenError::Reason::PortTaken:
            return ExitStatus::PortTaken;
        case ListenError::Reason::BadHandover:
            return ExitStatus::SocketGiven;
        case ListenError::Reason::Other:
            break;
        }
        // Reason::Other breaks out of the switch and ends here.
        return ExitStatus::Failed;
    }
    try {
        // Existing folders are fine; failure throws a filesystem_error.
        fs::create_directories(options.data);
        fs::create_directories(options.skins);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumo-service: %s\n", error.what());
        return ExitStatus::DataFolder;
    }
    std::unique_ptr<Database> database;
    try {
        // Per the usage text, options.records only matters when the catalogue file is created.
        database = std::make_unique<Database>((fs::path(options.data) / "catalogue.db").string(),
                                              options.records);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumo-service: %s\n", error.what());
        return ExitStatus::Catalogue;
    }

    try {
        // skins, service, logMutex and server are destroyed in reverse order, so the server goes
        // first, before the objects its handler and logger refer to.
        SkinStore skins(options.skins);
        IndexService service(*database, skins);
        // Worker threads may log at once, and the mutex keeps each line whole.
        std::mutex logMutex;
        HttpServer::Logger logger;
        if (options.accessLog) {
            // Captures logMutex by reference; the mutex is declared before the server, so it
            // outlives every call.
            logger = [&logMutex](const HttpRequest& request, const HttpResponse& response) {
                std::lock_guard<std::mutex> lock(logMutex);
                std::printf("%s %s %d\n", request.method.c_str(), request.target.c_str(),
                            response.status);
                std::fflush(stdout);
            };
        }
        HttpServer server(
            *socket, IndexService::maxBodySize,
            [&service](const HttpRequest& request, HttpResponse& response) {
                service.handle(request, response);
            },
            &IndexService::errorPage, logger);
        // Prints the address read back from the socket, so with --port 0 the real port is shown.
        std::printf("lumo-service: %lld files, listening on http://%s:%d/\n",
                    static_cast<long long>(database->recordCount()), socket->host().c_str(),
                    socket->port());
        std::fflush(stdout);

        // Only a service that the service manager starts on demand may end
        // when quiet: the next connection waits in its socket meanwhile.
        waitForTheEnd(stopSignals, server,
                      std::chrono::seconds(handedOver ? options.idleExitSeconds : 0));
        return ExitStatus::Stopped;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumo-service: %s\n", error.what());
        return ExitStatus::Failed;
    }
}
