#pragma once

#include <memory>
#include <stdexcept>
#include <string>

// Raised when the service cannot listen; the message names the address and
// the port and says why.
class ListenError : public std::runtime_error
{
public:
    enum class Reason
    {
        PortTaken,   // another socket listens there
        BadHandover, // the socket the system handed over is not one to listen on
        Other
    };

    ListenError(Reason reason, const std::string& message)
        : std::runtime_error(message), reason_(reason)
    {
    }

    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// A TCP socket listening on host:port with the system's largest backlog.
// The address is reused (a restart binds at once while the old connections
// linger), the port never: a port another process listens on is refused.
class ListenSocket
{
public:
    // Port 0 picks a free port. Throws ListenError.
    ListenSocket(const std::string& host, int port);
    ~ListenSocket();
    ListenSocket(const ListenSocket&) = delete;
    ListenSocket& operator=(const ListenSocket&) = delete;

    // The listening socket the service manager handed over, as sd_listen_fds
    // defines it ($LISTEN_PID is this process, $LISTEN_FDS sockets from
    // descriptor 3 on), or null when none was. The variables are removed,
    // so that no child takes them for its own. Throws ListenError when the
    // handover is not exactly one listening TCP socket.
    static std::unique_ptr<ListenSocket> handedOver();

    int fd() const { return fd_; }
    int port() const { return port_; }
    // The address it listens on, as text.
    const std::string& host() const { return host_; }

private:
    explicit ListenSocket(int fd);
    void readAddress();

    int fd_ = -1;
    int port_ = 0;
    std::string host_;
};
