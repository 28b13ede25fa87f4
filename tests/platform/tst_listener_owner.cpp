// Who listens on a loopback port: the system's socket tables read as the
// kernel prints them, real listeners of the test's own user and of another
// user, and the connection layer that sends nothing to the latter.
#include "platform/listener_owner.h"
#include "platform/wsocket.h"
#include "tests/support/other_user_listener.h"

#include <QSignalSpy>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <unistd.h>

namespace {

// Bounds both the direct connect and the wait for the listener to count it.
constexpr int kNetTimeout = 10000;

// Tables as a little-endian machine prints them, for port 8990 (0x231E).
const QByteArray kHeader4 = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when"
                            " retrnsmt   uid  timeout inode\n";
// Header lines are kept in every table, so the parser must pass over them.
const QByteArray kHeader6 = "  sl  local_address                         remote_address"
                            "                        st tx_queue rx_queue tr tm->when retrnsmt"
                            "   uid  timeout inode\n";

QByteArray Line4(const char* local, const char* state, uint uid)
{
    return QByteArray("   0: ") + local + " 00000000:0000 " + state +
           " 00000000:00000000 00:00000000 00000000  " + QByteArray::number(uid) +
           "        0 1260 1 000000001f7e6b8f 100 0 0 10 0\n";
}

QByteArray Line6(const char* local, const char* state, uint uid)
{
    return QByteArray("   0: ") + local + " 00000000000000000000000000000000:0000 " + state +
           " 00000000:00000000 00:00000000 00000000  " + QByteArray::number(uid) +
           "        0 1261 1 0000000000000000 100 0 0 10 0\n";
}

} // namespace

class TestListenerOwner : public QObject
{
    Q_OBJECT

private slots:
    void tableRowsThatTakeTheConnection_data();
    void tableRowsThatTakeTheConnection();
    void loopbackAddressesOfAHost_data();
    void loopbackAddressesOfAHost();
    void ownListenersAndFreePorts_data();
    void ownListenersAndFreePorts();
    void anotherUsersListenerIsNamed();
    void connectionLayerSendsNothingToAnotherUsersPort();
};

// Each row gives a table, whether it is the tcp6 one, the address asked about for port 8990, and
// the uids expected in table order. Rows use state 0A for a listener and 01 for a connection, as
// their names show.
void TestListenerOwner::tableRowsThatTakeTheConnection_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QList<uint>>("uids");

    QTest::newRow("the address itself") << kHeader4 + Line4("0100007F:231E", "0A", 1000) << false
                                        << "127.0.0.1" << QList<uint>{1000};
    QTest::newRow("the IPv4 wildcard")
        << kHeader4 + Line4("00000000:231E", "0A", 0) << false << "127.0.0.1" << QList<uint>{0};
    QTest::newRow("another loopback address")
        << kHeader4 + Line4("0200007F:231E", "0A", 1000) << false << "127.0.0.1" << QList<uint>{};
    QTest::newRow("another port") << kHeader4 + Line4("0100007F:231F", "0A", 1000) << false
                                  << "127.0.0.1" << QList<uint>{};
    QTest::newRow("a connection, not a listener")
        << kHeader4 + Line4("0100007F:231E", "01", 1000) << false << "127.0.0.1" << QList<uint>{};
    QTest::newRow("two listeners")
        << kHeader4 + Line4("0100007F:231E", "0A", 1000) + Line4("00000000:231E", "0A", 65534)
        << false << "127.0.0.1" << QList<uint>{1000, 65534};
    QTest::newRow("IPv4-mapped in tcp6")
        << kHeader6 + Line6("0000000000000000FFFF00000100007F:231E", "0A", 1001) << true
        << "127.0.0.1" << QList<uint>{1001};
    QTest::newRow("the IPv6 wildcard takes IPv4 too")
        << kHeader6 + Line6("00000000000000000000000000000000:231E", "0A", 1001) << true
        << "127.0.0.1" << QList<uint>{1001};
    QTest::newRow("::1 does not take 127.0.0.1")
        << kHeader6 + Line6("00000000000000000000000001000000:231E", "0A", 1001) << true
        << "127.0.0.1" << QList<uint>{};
    QTest::newRow("::1 itself") << kHeader6 +
                                       Line6("00000000000000000000000001000000:231E", "0A", 1001)
                                << true << "::1" << QList<uint>{1001};
    QTest::newRow("the IPv4 wildcard does not take ::1")
        << kHeader4 + Line4("00000000:231E", "0A", 0) << false << "::1" << QList<uint>{};
    // The first line has no port and few fields, the second a local address that is not hex; both
    // are skipped and the valid line after them is still read.
    QTest::newRow("damaged lines are passed over")
        << kHeader4 + "   0: 0100007F 00000000:0000 0A\n" + "   1: zz00007F:231E x 0A a b c 5\n" +
               Line4("0100007F:231E", "0A", 7)
        << false << "127.0.0.1" << QList<uint>{7};
}

void TestListenerOwner::tableRowsThatTakeTheConnection()
{
    QFETCH(QByteArray, table);
    QFETCH(bool, ipv6);
    QFETCH(QString, address);
    QFETCH(QList<uint>, uids);
    // The hex fields depend on byte order, so the rows hold only on little-endian machines.
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        QSKIP("the tables are written as a little-endian machine prints them");
    QCOMPARE(TListenerOwner::ListenerUids(table, ipv6, QHostAddress(address), 8990), uids);
}

void TestListenerOwner::loopbackAddressesOfAHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("addresses");

    const QStringList both{"127.0.0.1", "::1"};
    QTest::newRow("127.0.0.1") << "127.0.0.1" << QStringList{"127.0.0.1"};
    QTest::newRow("elsewhere in 127/8") << "127.9.8.7" << QStringList{"127.9.8.7"};
    QTest::newRow("::1") << "::1" << QStringList{"::1"};
    QTest::newRow("IPv4-mapped") << "::ffff:127.0.0.1" << QStringList{"127.0.0.1"};
    // 7f00:2 holds the bytes 127, 0, 0 and 2, so the expected address is 127.0.0.2.
    QTest::newRow("IPv4-mapped in hex") << "::ffff:7f00:2" << QStringList{"127.0.0.2"};
    QTest::newRow("0.0.0.0 lands here") << "0.0.0.0" << both;
    QTest::newRow(":: lands here") << "::" << both;
    QTest::newRow("localhost") << "localhost" << both;
    QTest::newRow("localhost, upper case, final dot") << "LocalHost." << both;
    QTest::newRow("a name under localhost") << "api.service.localhost" << both;
    // A name counts only if it is localhost or ends in .localhost, so a bare suffix match is not
    // enough.
    QTest::newRow("a name that only ends like it") << "notlocalhost" << QStringList();
    QTest::newRow("another machine") << "10.0.0.1" << QStringList();
    QTest::newRow("another IPv6 machine") << "2001:db8::1" << QStringList();
    QTest::newRow("a name") << "pan.example.com" << QStringList();
    QTest::newRow("no host") << "" << QStringList();
}

void TestListenerOwner::loopbackAddressesOfAHost()
{
    QFETCH(QString, host);
    QFETCH(QStringList, addresses);
    QStringList found;
    for (const QHostAddress& address : TListenerOwner::LoopbackAddresses(host))
        found << address.toString();
    // Compared as strings, so the order of the returned addresses matters.
    QCOMPARE(found, addresses);
}

void TestListenerOwner::ownListenersAndFreePorts_data()
{
    QTest::addColumn<QString>("bound"); // empty: nothing listens
    // The kind is carried as int, so the column needs no metatype registration for the enum.
    QTest::addColumn<int>("kind");

    QTest::newRow("127.0.0.1") << "127.0.0.1" << int(TListenerOwner::ThisUser);
    QTest::newRow("any address") << "any" << int(TListenerOwner::ThisUser);
    QTest::newRow("nothing listens") << QString() << int(TListenerOwner::None);
}

void TestListenerOwner::ownListenersAndFreePorts()
{
    QFETCH(QString, bound);
    QFETCH(int, kind);
    QTcpServer server;
    QVERIFY(server.listen(bound == "any" ? QHostAddress(QHostAddress::Any)
                                         : QHostAddress(QHostAddress::LocalHost)));
    const quint16 port = server.serverPort();
    if (bound.isEmpty())
        server.close();
    const TListenerOwner owner = TListenerOwner::Find(QHostAddress(QHostAddress::LocalHost), port);
    QCOMPARE(int(owner.kind), kind);
    if (!bound.isEmpty())
        QCOMPARE(owner.uid, uint(getuid()));
}

void TestListenerOwner::anotherUsersListenerIsNamed()
{
    OtherUserListener other;
    // Listening as another user needs root; without it the test is skipped, not failed.
    if (!other.Start())
        QSKIP("needs root to listen as another user");
    const TListenerOwner owner =
        TListenerOwner::Find(QHostAddress(QHostAddress::LocalHost), other.Port());
    QCOMPARE(int(owner.kind), int(TListenerOwner::OtherUser));
    QVERIFY(!owner.Trusted());
    QCOMPARE(owner.uid, other.Uid());
    // The listener is expected to run as the user named nobody.
    QCOMPARE(owner.userName, QStringLiteral("nobody"));
}

void TestListenerOwner::connectionLayerSendsNothingToAnotherUsersPort()
{
    OtherUserListener other;
    if (!other.Start())
        QSKIP("needs root to listen as another user");
    TWSocket socket;
    // Connect refuses before anything is sent and leaves the socket closed.
    QCOMPARE(socket.Connect(QStringLiteral("127.0.0.1"), other.Port(), QString()),
             WSocketError::OtherUsersListener);
    QCOMPARE(socket.State(), TWSocket::wsClosed);

    // The listener does count what reaches it: a connection of our own.
    QTcpSocket direct;
    direct.connectToHost(QHostAddress::LocalHost, other.Port());
    QVERIFY(direct.waitForConnected(kNetTimeout));
    // The count is awaited because the listener may record a connection later. One, not two, shows
    // that TWSocket never connected.
    QTRY_COMPARE_WITH_TIMEOUT(other.Connections(), 1, kNetTimeout);
}

// Creates a core application without a GUI; QTRY_COMPARE_WITH_TIMEOUT processes events while it
// waits.
QTEST_GUILESS_MAIN(TestListenerOwner)
#include "tst_listener_owner.moc"
