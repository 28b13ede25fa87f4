#include "platform/listener_owner.h"

#include <QFile>
#include <QtEndian>

#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// The socket tables are small, but a busy machine has many connections.
constexpr qint64 kTableLimit = 64 * 1024 * 1024;
constexpr char kListenState[] = "0A";

// An address of the table: 32-bit words in hex, each in the machine's byte
// order, as the kernel prints them.
bool ParseAddress(const QByteArray& hex, bool ipv6, QHostAddress* address)
{
    const int words = ipv6 ? 4 : 1;
    if (hex.size() != words * 8)
        return false;
    quint8 bytes[16];
    for (int i = 0; i < words; ++i) {
        bool ok = false;
        const quint32 word = hex.mid(i * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return false;
        std::memcpy(bytes + i * 4, &word, 4);
    }
    if (ipv6) {
        *address = QHostAddress(bytes);
    } else {
        quint32 network;
        std::memcpy(&network, bytes, 4);
        *address = QHostAddress(qFromBigEndian(network));
    }
    return true;
}

// Whether a listener bound to `bound` takes connections to `target`.
bool Takes(const QHostAddress& bound, const QHostAddress& target)
{
    const bool ipv4Target = target.protocol() == QAbstractSocket::IPv4Protocol;
    if (bound.protocol() == QAbstractSocket::IPv4Protocol)
        return ipv4Target &&
               (bound.toIPv4Address() == 0 || bound.toIPv4Address() == target.toIPv4Address());
    const Q_IPV6ADDR b = bound.toIPv6Address();
    static const quint8 kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static const quint8 kZero[16] = {};
    // The IPv6 wildcard takes IPv4 too unless the socket is IPv6 only,
    // which the table does not tell.
    if (std::memcmp(b.c, kZero, 16) == 0)
        return true;
    if (ipv4Target) {
        const quint32 v4 = qToBigEndian(target.toIPv4Address());
        return std::memcmp(b.c, kMappedPrefix, 12) == 0 && std::memcmp(b.c + 12, &v4, 4) == 0;
    }
    const Q_IPV6ADDR t = target.toIPv6Address();
    return std::memcmp(b.c, t.c, 16) == 0;
}

// Read in pieces: the kernel makes the text as it is read, and the file
// has no size to go by.
QByteArray ReadTable(QFile& file)
{
    QByteArray table;
    char piece[65536];
    qint64 n;
    while (table.size() < kTableLimit && (n = file.read(piece, sizeof piece)) > 0)
        table.append(piece, n);
    return table;
}

QString UserName(uint uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString();
    return QString::fromLocal8Bit(found->pw_name);
}

} // namespace

QList<QHostAddress> TListenerOwner::LoopbackAddresses(const QString& host)
{
    const QList<QHostAddress> both{QHostAddress(QHostAddress::LocalHost),
                                   QHostAddress(QHostAddress::LocalHostIPv6)};
    QString name = host.toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return both;
    const QHostAddress address(name);
    if (address == QHostAddress(QHostAddress::AnyIPv4) ||
        address == QHostAddress(QHostAddress::AnyIPv6))
        return both;
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    const QHostAddress target = mapped ? QHostAddress(ipv4) : address;
    if (target.isLoopback())
        return {target};
    return {};
}

QList<uint> TListenerOwner::ListenerUids(const QByteArray& table, bool ipv6,
                                         const QHostAddress& address, quint16 port)
{
    QList<uint> uids;
    const QList<QByteArray> lines = table.split('\n');
    // Columns: sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 8 || fields[3] != kListenState)
            continue;
        const QList<QByteArray> local = fields[1].split(':');
        bool portOk = false;
        bool uidOk = false;
        QHostAddress bound;
        if (local.size() != 2 || local[1].toUInt(&portOk, 16) != port || !portOk ||
            !ParseAddress(local[0], ipv6, &bound) || !Takes(bound, address))
            continue;
        const uint uid = fields[7].toUInt(&uidOk);
        if (uidOk)
            uids << uid;
    }
    return uids;
}

TListenerOwner TListenerOwner::Find(const QHostAddress& address, quint16 port)
{
    TListenerOwner owner;
    QList<uint> uids;
    for (const auto& [path, ipv6] : {std::pair{"/proc/net/tcp", false}, {"/proc/net/tcp6", true}}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly)) {
            // A system without IPv6 has no tcp6 table.
            if (!ipv6)
                return owner;
            continue;
        }
        uids << ListenerUids(ReadTable(file), ipv6, address, port);
    }
    owner.kind = None;
    for (const uint uid : uids) {
        owner.uid = uid;
        if (uid == getuid()) {
            owner.kind = ThisUser;
        } else if (uid == 0) {
            owner.kind = System;
        } else {
            owner.kind = OtherUser;
            owner.userName = UserName(uid);
            return owner;
        }
    }
    return owner;
}
