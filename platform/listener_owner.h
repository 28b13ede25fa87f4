#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

// Who holds the TCP socket that would take a connection to a local address
// and port. Another user of the machine can listen on a loopback port as
// well as we can; a client that trusts what answers there must know whose
// it is first.
struct TListenerOwner
{
    enum TKind
    {
        None,      // nothing listens there
        ThisUser,  // the user this process runs as
        System,    // the superuser, such as the system's service manager
        OtherUser, // anyone else: `uid` and `userName` say who
        Unknown    // the system's socket table cannot be read
    };

    TKind kind = Unknown;
    uint uid = 0;
    QString userName;

    // A listener of this user or of the system is ours to use.
    bool Trusted() const { return kind == ThisUser || kind == System; }

    // Looks the listener up (on Linux in /proc/net/tcp and tcp6). With more
    // than one that could take the connection, one of another user wins.
    static TListenerOwner Find(const QHostAddress& address, quint16 port);

    // The loopback addresses a connection to `host` (an address or a name,
    // as in a URL) lands on: a loopback address itself (an IPv4-mapped one
    // as IPv4), both loopback addresses for the unspecified ones, which
    // the system takes as this machine, and for "localhost" and names
    // under it, which resolve to this machine without asking any server.
    // Empty for any other host.
    static QList<QHostAddress> LoopbackAddresses(const QString& host);

    // The user ids of the sockets in one table of /proc/net/tcp or tcp6
    // (`ipv6`) that listen where a connection to `address`:`port` can land:
    // on that address, its IPv4-mapped form or the wildcard address.
    static QList<uint> ListenerUids(const QByteArray& table, bool ipv6, const QHostAddress& address,
                                    quint16 port);
};
