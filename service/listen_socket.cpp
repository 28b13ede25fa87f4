/*
 * Opens the service's listening TCP socket in one of two ways. The first resolves the host and
 * port and binds the first address that accepts. The second takes the single descriptor a service
 * manager handed over, after checking that it listens and is TCP over IPv4 or IPv6. Both paths end
 * in readAddress, which records the port and host text actually bound. Every failure becomes a
 * ListenError whose Reason main turns into its own exit code.
 */
#include "service/listen_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The first descriptor of a handover (SD_LISTEN_FDS_START).
constexpr int firstHandedOver = 3;

// listen() cuts any larger backlog to this, so it is the most we can have.
int systemBacklog()
{
    // A missing or unreadable file, or a value of zero or less, falls back to SOMAXCONN.
    std::ifstream in("/proc/sys/net/core/somaxconn");
    int value = 0;
    return (in >> value) && value > 0 ? value : SOMAXCONN;
}

std::string where(const std::string& host, int port)
{
    return host + ":" + std::to_string(port);
}

bool isNumber(const char* text, long& value)
{
    // An unset variable (null) or an empty one counts as no number, so a start without handover
    // variables is not a handover.
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    // The errno check rejects out-of-range values, and the end check rejects trailing text such as
    // "3x".
    return errno == 0 && *end == '\0';
}

} // namespace

ListenSocket::ListenSocket(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is always digits here, so AI_NUMERICSERV skips any service-name lookup.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found))
        throw ListenError(ListenError::Reason::Other,
                          "cannot listen on " + where(host, port) + ": " + gai_strerror(rc));

    int error = 0;
    // Candidates are tried in order until one binds and listens; setting fd_ ends the loop. error
    // keeps the errno of the last failed candidate, and that is what gets reported.
    for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        // SO_REUSEADDR lets a restart bind while old connections linger; on Linux it does not
        // allow binding a port another socket listens on, so that still fails with EADDRINUSE.
        int on = 1;
        if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, systemBacklog()) == 0) {
            fd_ = fd;
        } else {
            error = errno;
            close(fd);
        }
    }
    freeaddrinfo(found);
    if (fd_ < 0) {
        // The port is reported as taken only when the last failure was EADDRINUSE.
        if (error == EADDRINUSE)
            throw ListenError(ListenError::Reason::PortTaken,
                              "port " + std::to_string(port) + " on " + host +
                                  " is taken by another process; stop it or choose another port"
                                  " with --port");
        throw ListenError(ListenError::Reason::Other,
                          "cannot listen on " + where(host, port) + ": " + std::strerror(error));
    }
    // For port 0, this is where the port the system picked becomes known.
    readAddress();
}

ListenSocket::ListenSocket(int fd) : fd_(fd)
{
    readAddress();
}

std::unique_ptr<ListenSocket> ListenSocket::handedOver()
{
    long pid = 0;
    long count = 0;
    // LISTEN_PID must name this process; variables inherited from a parent that received them are
    // ignored.
    const bool forUs = isNumber(std::getenv("LISTEN_PID"), pid) && pid == getpid();
    const bool counted = isNumber(std::getenv("LISTEN_FDS"), count);
    // They are removed whether or not they were meant for this process.
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_FDNAMES");
    if (!forUs || !counted)
        return nullptr;
    // Zero sockets also lands here.
    if (count != 1)
        throw ListenError(ListenError::Reason::BadHandover, "the service manager handed over " +
                                                                std::to_string(count) +
                                                                " sockets; one is needed");
    int listening = 0;
    int type = 0;
    sockaddr_storage address{};
    socklen_t length = sizeof listening;
    socklen_t typeLength = sizeof type;
    socklen_t addressLength = sizeof address;
    // Rejects sockets that do not listen, are not stream sockets, or are not IPv4 or IPv6, for
    // example a Unix socket.
    if (getsockopt(firstHandedOver, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 ||
        !listening || getsockopt(firstHandedOver, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 ||
        type != SOCK_STREAM ||
        getsockname(firstHandedOver, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0 ||
        (address.ss_family != AF_INET && address.ss_family != AF_INET6))
        throw ListenError(ListenError::Reason::BadHandover,
                          "the socket the service manager handed over is not a listening TCP"
                          " socket");
    // Matches the SOCK_CLOEXEC used for sockets opened here, so a child process does not keep the
    // listening socket.
    fcntl(firstHandedOver, F_SETFD, FD_CLOEXEC);
    return std::unique_ptr<ListenSocket>(new ListenSocket(firstHandedOver));
}

ListenSocket::~ListenSocket()
{
    if (fd_ >= 0)
        close(fd_);
}

void ListenSocket::readAddress()
{
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
    char text[INET6_ADDRSTRLEN] = "";
    if (bound.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&bound);
        port_ = ntohs(in6->sin6_port);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        // IPv6 text goes in brackets so that host:port reads unambiguously, as in the URL main
        // prints.
        host_ = std::string("[") + text + "]";
    } else {
        const auto* in4 = reinterpret_cast<const sockaddr_in*>(&bound);
        port_ = ntohs(in4->sin_port);
        inet_ntop(AF_INET, &in4->sin_addr, text, sizeof text);
        host_ = text;
    }
}
