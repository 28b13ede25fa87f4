/*
 * Forks a child that drops to the "nobody" account and listens on a loopback TCP port, so tests
 * can meet a port held by another user. Start needs root and that account. The child reports its
 * bound port as two bytes over a pipe, then writes one 'c' for each connection it accepts and
 * closes. Connections drains those bytes without blocking and keeps a running total, and the
 * destructor kills and reaps the child.
 */
#include "tests/support/other_user_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The child: nothing but system calls between fork and _exit.
[[noreturn]] void Listen(uid_t uid, gid_t gid, quint16 port, int reports)
{
    // The child is killed when its parent dies, so it cannot outlive the test.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Groups are set before the user ID because after setuid the process can no longer change
    // them.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
        _exit(1);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname reads back the actual port when port 0 asked the system to choose.
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        _exit(1);
    const quint16 bound = ntohs(address.sin_port);
    if (write(reports, &bound, sizeof bound) != sizeof bound)
        _exit(1);
    for (;;) {
        const int peer = accept(fd, nullptr, nullptr);
        if (peer < 0)
            continue;
        const char seen = 'c';
        if (write(reports, &seen, 1) != 1)
            _exit(1);
        close(peer);
    }
}

} // namespace

OtherUserListener::~OtherUserListener()
{
    if (m_child > 0) {
        kill(m_child, SIGKILL);
        waitpid(m_child, nullptr, 0);
    }
    if (m_reports >= 0)
        close(m_reports);
}

bool OtherUserListener::Start(quint16 port)
{
    const passwd* user = getpwnam("nobody");
    // Only root can switch the child to another user.
    if (geteuid() != 0 || !user)
        return false;
    m_uid = user->pw_uid;
    const gid_t gid = user->pw_gid;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    m_child = fork();
    if (m_child == 0)
        Listen(m_uid, gid, port, pipeEnds[1]);
    // The parent keeps only the read end.
    close(pipeEnds[1]);
    m_reports = pipeEnds[0];
    if (m_child < 0)
        return false;
    pollfd ready{m_reports, POLLIN, 0};
    quint16 bound = 0;
    // The parent waits up to 10 seconds for the port before giving up.
    if (poll(&ready, 1, 10000) != 1 || read(m_reports, &bound, sizeof bound) != sizeof bound)
        return false;
    m_port = bound;
    // Non-blocking reads let Connections return as soon as no new bytes are waiting.
    fcntl(m_reports, F_SETFL, O_NONBLOCK);
    return true;
}

int OtherUserListener::Connections()
{
    char seen[64];
    ssize_t n;
    // Each byte is one accepted connection.
    while ((n = read(m_reports, seen, sizeof seen)) > 0)
        m_connections += int(n);
    return m_connections;
}
