#pragma once

#include <QtGlobal>

#include <sys/types.h>

// A loopback listener of another user of the machine (nobody), in a child
// process: what any local user can set up on a port the client uses. It
// counts the connections it accepts. Needs root; Start() fails otherwise.
class OtherUserListener
{
public:
    OtherUserListener() = default;
    ~OtherUserListener();
    OtherUserListener(const OtherUserListener&) = delete;
    OtherUserListener& operator=(const OtherUserListener&) = delete;

    // Listens on 127.0.0.1, on `port` or on a free one; false when it cannot.
    bool Start(quint16 port = 0);
    quint16 Port() const { return m_port; }
    uint Uid() const { return m_uid; }
    // Connections accepted so far.
    int Connections();

private:
    pid_t m_child = -1;
    int m_reports = -1; // one byte per accepted connection
    quint16 m_port = 0;
    uint m_uid = 0;
    int m_connections = 0;
};
